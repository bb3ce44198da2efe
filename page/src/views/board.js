// The board: a grid of slot cards ending in the add-slot card. Every card carries both views of
// its slot, the full view and the mini view; the card's `minimized` class picks the visible one,
// so whatever is written to a card reaches both and a view switch never shows stale text.
import { listen } from "../bridge.js";
import { SoundSlot } from "../engine/sound-slot.js";
import { startMeterLoop } from "../engine/meter-loop.js";
import { formatTime } from "../engine/time-format.js";
import { state } from "../state.js";
import {
  loadFileForSlot,
  onCardDragLeave,
  onCardDragOver,
  onCardDrop,
  onDragDrop,
  onDragEnter,
  onDragLeave,
  onDragOver,
} from "./drops.js";
import { handleKeydown, startKeyRecording } from "./keys.js";
import { volumeLabel } from "./labels.js";
import { openSettings } from "../dialog/settings-dialog.js";

const INITIAL_SLOT_COUNT = 8;
const ADD_SLOT_COLUMN_ID = "add-slot-col";

let board = null;

// The card's markup. Ids end in the slot id; texts are fixed, so nothing user-made is parsed.
function cardMarkup(i) {
  return `
    <div class="slot-content-mini">
      <div class="d-flex align-items-center flex-grow-1 overflow-hidden">
        <span id="slot-key-mini-${i}" class="badge bg-secondary key-badge key-badge-mini me-2"
          title="Click to bind key">-</span>
        <span id="slot-name-mini-${i}" class="text-truncate fw-bold me-2 slot-name-mini">Empty</span>
      </div>
      <div class="d-flex align-items-center">
        <button type="button" class="btn btn-settings btn-settings-mini me-2" title="Settings"
          ><i class="bi bi-gear-fill"></i></button>
        <button type="button" class="btn-toggle-view" data-action="expand" title="Expand"
          ><i class="bi bi-arrows-angle-expand"></i></button>
      </div>
    </div>
    <div class="slot-content-full p-3">
      <div class="d-flex justify-content-between align-items-center mb-3">
        <span id="slot-key-${i}" class="badge bg-secondary key-badge key-badge-full p-2"
          title="Click to bind key">-</span>
        <div class="d-flex align-items-center">
          <button type="button" class="btn btn-primary btn-settings btn-settings-full me-2" title="Settings"
            ><i class="bi bi-gear-fill"></i></button>
          <button type="button" class="btn-toggle-view" data-action="minimize" title="Minimize"
            ><i class="bi bi-arrows-angle-contract"></i></button>
        </div>
      </div>
      <div id="slot-name-${i}" class="text-truncate fw-bold mb-3 text-center fs-5">Empty</div>
      <div id="slot-empty-controls-${i}" class="text-center mb-3">
        <button type="button" class="btn btn-success btn-lg btn-load-quick w-100"
          ><i class="bi bi-folder-plus"></i> Load</button>
      </div>
      <div class="d-flex justify-content-between text-muted px-1" style="font-size: 0.75rem">
        <span id="slot-time-elapsed-${i}">0:00</span>
        <span id="slot-time-total-${i}">0:00</span>
      </div>
      <input type="range" id="slot-seek-${i}" class="form-range mb-3" min="0" value="0" step="0.1" disabled />
      <div class="mb-1 d-flex justify-content-between">
        <small class="text-muted">Volume</small>
        <small id="slot-vol-val-${i}" class="text-muted">0.0 dB</small>
      </div>
      <input type="range" id="slot-vol-${i}" class="form-range mb-3" min="0" max="1" step="0.01" value="1" />
      <div class="mb-1 d-flex justify-content-between align-items-center">
        <small class="text-muted">Gain Reduction<span id="slot-gr-val-${i}" class="fw-normal"
          style="margin-left: 5px">0.0 dB</span></small>
        <div class="form-check form-switch" title="Toggle Compressor">
          <input type="checkbox" id="slot-comp-toggle-${i}" class="form-check-input" />
        </div>
      </div>
      <div class="meter-container" title="Gain Reduction">
        <div id="slot-meter-${i}" class="meter-bar" style="width: 0%"></div>
      </div>
    </div>`;
}

function wireCard(card, slot) {
  const i = slot.id;
  const find = (selector) => card.querySelector(selector);

  for (const button of card.querySelectorAll(".btn-settings")) {
    button.addEventListener("click", () => openSettings(i));
  }
  find(".btn-load-quick").addEventListener("click", () => loadFileForSlot(i));
  for (const badge of card.querySelectorAll(".key-badge")) {
    badge.addEventListener("click", () => startKeyRecording(i));
  }
  find('[data-action="minimize"]').addEventListener("click", () => {
    card.classList.add("minimized");
    slot.isMinimized = true;
  });
  find('[data-action="expand"]').addEventListener("click", () => {
    card.classList.remove("minimized");
    slot.isMinimized = false;
  });

  const volume = find(`#slot-vol-${i}`);
  const volumeValue = find(`#slot-vol-val-${i}`);
  volume.addEventListener("input", () => {
    const value = Number(volume.value);
    slot.settings.volume = value;
    // Heard at once, also while the slot plays.
    slot.applySettings();
    volumeValue.textContent = volumeLabel(value);
  });

  const compressor = find(`#slot-comp-toggle-${i}`);
  compressor.addEventListener("change", () => slot.toggleCompressor(compressor.checked));

  card.addEventListener("dragover", onCardDragOver);
  card.addEventListener("dragleave", onCardDragLeave);
  card.addEventListener("drop", onCardDrop);

  // While the slider is held, the meter loop leaves it and the time label alone; the playback
  // moves only when it is let go. A drag that ends where it began fires no `change`, so the
  // release (anywhere in the page) or the loss of focus ends the hold as well.
  const seek = find(`#slot-seek-${i}`);
  const elapsed = find(`#slot-time-elapsed-${i}`);
  const endSeekHold = () => {
    slot.isDraggingSeek = false;
  };
  seek.addEventListener("input", () => {
    slot.isDraggingSeek = true;
    elapsed.textContent = formatTime(Number(seek.value));
  });
  seek.addEventListener("change", () => {
    endSeekHold();
    slot.seek(Number(seek.value));
  });
  seek.addEventListener("blur", endSeekHold);
  for (const type of ["pointerup", "pointercancel"]) document.addEventListener(type, endSeekHold, true);
}

// Appends slot `i` (which must be the next free id) and its card as the last column.
export function createSlot(i) {
  const slot = new SoundSlot(i);
  state.slots.push(slot);

  const column = document.createElement("div");
  column.className = "col";
  const card = document.createElement("div");
  card.className = "card slot-card";
  card.id = `slot-card-${i}`;
  card.innerHTML = cardMarkup(i);
  column.append(card);
  wireCard(card, slot);
  board.append(column);
}

// Takes the add-slot card off the board, so that slots created next are placed before it.
export function removeAddSlotButton() {
  document.getElementById(ADD_SLOT_COLUMN_ID)?.remove();
}

// Puts the add-slot card at the end of the board, replacing the one that is there.
export function createAddSlotButton() {
  removeAddSlotButton();

  const column = document.createElement("div");
  column.className = "col";
  column.id = ADD_SLOT_COLUMN_ID;
  // It carries `slot-card` so a file drag highlights it like any other card.
  const card = document.createElement("div");
  card.className = "card slot-card add-slot-card";
  card.title = "Add New Slot";
  card.innerHTML = '<i class="bi bi-plus add-slot-icon"></i>';
  column.append(card);

  card.addEventListener("click", () => {
    const id = state.slots.length;
    column.remove();
    createSlot(id);
    createAddSlotButton();
  });
  board.append(column);
}

// A button or switch clicked with the mouse keeps no keyboard focus: Space or Enter, keys an
// operator presses often, would otherwise press it again (a file dialog opening mid-show). A
// click from the keyboard (detail 0) leaves the focus where Tab put it.
function dropMouseFocus(event) {
  if (event.detail === 0) return;
  const control = event.target.closest?.('button, input[type="checkbox"]');
  if (control && control === document.activeElement) control.blur();
}

// Builds the initial board and starts everything that runs for the life of the page. The board
// is complete before the first wait, so whatever runs next (a start-up project, host events,
// input) finds it.
export async function init() {
  board = document.getElementById("slots-container");
  board.replaceChildren();
  for (let i = 0; i < INITIAL_SLOT_COUNT; i += 1) createSlot(i);
  createAddSlotButton();
  startMeterLoop();
  window.addEventListener("keydown", handleKeydown);
  board.addEventListener("click", dropMouseFocus);

  await listen("drag-enter", onDragEnter);
  await listen("drag-over", onDragOver);
  await listen("drag-leave", onDragLeave);
  await listen("drag-drop", onDragDrop);
}
