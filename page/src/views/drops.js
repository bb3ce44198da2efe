// Putting clips into slots: files dragged from the desktop, which the host reports as its own
// drag events with a pointer position, and the card's Load button with the host's file picker.
import { invoke } from "../bridge.js";
import { state } from "../state.js";
import { createAddSlotButton, createSlot } from "./board.js";

const CARD_ID_PREFIX = "slot-card-";

// The card (slot card or add-slot card) under a viewport position, or null. Whatever lies
// topmost counts, so an open dialog or its backdrop hides every card from a drag.
function cardAt(position) {
  if (!position || !Number.isFinite(position.x) || !Number.isFinite(position.y)) return null;
  const element = document.elementFromPoint(position.x, position.y);
  return element ? element.closest(".slot-card") : null;
}

function clearDragHighlight() {
  for (const card of document.querySelectorAll(".slot-card")) card.classList.remove("drag-over");
}

// The highlight waits for the first position.
export function onDragEnter() {}

export function onDragOver({ payload }) {
  clearDragHighlight();
  cardAt(payload?.position)?.classList.add("drag-over");
}

export function onDragLeave() {
  clearDragHighlight();
}

// Only the first dropped file is used: a slot holds one clip. Files are not filtered by name;
// loadFile reports whatever it cannot decode.
export function onDragDrop({ payload }) {
  clearDragHighlight();
  const paths = payload?.paths;
  if (!Array.isArray(paths) || paths.length === 0) return;
  const card = cardAt(payload.position);
  if (!card) return;
  if (card.classList.contains("add-slot-card")) {
    const id = state.slots.length;
    createSlot(id);
    state.slots[id].loadFile(paths[0]);
    createAddSlotButton();
    return;
  }
  const id = Number.parseInt(card.id.slice(CARD_ID_PREFIX.length), 10);
  if (Number.isInteger(id) && state.slots[id]) state.slots[id].loadFile(paths[0]);
}

// The web view's own drag events on a card. Files arrive only through the host's drag-drop;
// preventing the defaults keeps the web view from opening a dropped file itself.
export function onCardDragOver(event) {
  event.preventDefault();
  event.currentTarget.classList.add("drag-over");
}

export function onCardDragLeave(event) {
  event.preventDefault();
  event.currentTarget.classList.remove("drag-over");
}

export function onCardDrop(event) {
  event.preventDefault();
  event.currentTarget.classList.remove("drag-over");
}

export async function loadFileForSlot(id) {
  let path;
  try {
    path = await invoke("pick_audio_file");
  } catch (error) {
    // The user saw no dialog and nothing changed, so there is nothing to tell them.
    console.error("Could not open the file picker:", error);
    return;
  }
  if (path) state.slots[id].loadFile(path);
}
