// The board: a grid of slot cards ending in the add-slot card. Every slot is appended through
// appendSlot, whether it comes from the add-slot card, a drop on it or a restored project.
import { startMeterLoop } from "../engine/meter-loop.js";
import { SoundSlot } from "../engine/sound-slot.js";
import { state } from "../state.js";
import { createCardElement, showSlotOnCard } from "./card.js";
import { pickClip } from "./clip-picker.js";
import { byId } from "./dom.js";
import { handleKeydown, startKeyRecording } from "./keys.js";

const INITIAL_SLOT_COUNT = 8;
const ADD_SLOT_COLUMN_ID = "add-slot-col";

let board = null;
// Opens the settings dialog on a slot id; handed in at start, so the board knows no dialog.
let openSettings = () => {};
// Looks for the board's missing clips in a folder the user picks; handed in at start as well.
let locateMissingClips = () => {};

// What a card starts beyond its own slot. Each finds its slot by id when it acts, as the dialog
// and the key recording do.
function wireCardActions(card, id) {
  for (const button of card.querySelectorAll(".btn-settings")) {
    button.addEventListener("click", () => openSettings(id));
  }
  card.querySelector(".btn-load-quick").addEventListener("click", () => pickClip(() => state.slots[id]));
  card.querySelector(".btn-locate-missing").addEventListener("click", () => locateMissingClips());
  for (const badge of card.querySelectorAll(".key-badge")) {
    badge.addEventListener("click", () => startKeyRecording(id));
  }
}

// Appends the next slot and its card, placed before the add-slot card while that is on the board;
// answers the slot.
export function appendSlot() {
  const slot = new SoundSlot(state.slots.length);
  state.slots.push(slot);
  const card = createCardElement(slot.id);
  showSlotOnCard(slot, card);
  wireCardActions(card, slot.id);
  const column = document.createElement("div");
  column.className = "col";
  column.append(card);
  board.insertBefore(column, byId(ADD_SLOT_COLUMN_ID));
  return slot;
}

// While a restore builds many slots, the board is out of the layout (each turn would lay out
// thousands of cards again) and a line says how far the restore has come; cue keys work on.
export function buildBoardOutOfSight(total) {
  const line = document.createElement("p");
  line.id = "board-progress";
  line.className = "text-secondary";
  line.setAttribute("role", "status");
  board.before(line);
  board.hidden = true;
  return {
    progress(done) {
      line.textContent = `Opening the project: ${done} of ${total} slots`;
    },
    // The cards come into the layout a few at a time, so that no turn lays out thousands.
    async end() {
      const columns = [...board.children];
      for (const column of columns) column.hidden = true;
      board.hidden = false;
      for (let shown = 0; shown < columns.length; shown += CARDS_PER_TURN) {
        line.textContent = `Showing the slots: ${shown} of ${columns.length}`;
        for (const column of columns.slice(shown, shown + CARDS_PER_TURN)) column.hidden = false;
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      line.remove();
    },
  };
}

const CARDS_PER_TURN = 32;

// Takes the add-slot card off the board, so that nothing adds a slot while a restore appends its
// own.
export function removeAddSlotButton() {
  byId(ADD_SLOT_COLUMN_ID)?.remove();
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
  card.addEventListener("click", () => appendSlot());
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

// Builds the initial board and starts everything on it that runs for the life of the page.
// `open` opens the settings dialog on a slot id; `locate` looks for the missing clips.
export function init({ openSettings: open, locateMissingClips: locate }) {
  openSettings = open;
  locateMissingClips = locate;
  board = byId("slots-container");
  board.replaceChildren();
  for (let i = 0; i < INITIAL_SLOT_COUNT; i += 1) appendSlot();
  createAddSlotButton();
  startMeterLoop();
  window.addEventListener("keydown", handleKeydown);
  board.addEventListener("click", dropMouseFocus);
}
