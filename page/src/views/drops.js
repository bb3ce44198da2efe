// Clips dragged from the desktop into slots, which the host reports as its own drag events with a
// pointer position.
import { listen } from "../bridge.js";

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
function onDragEnter() {}

function onDragOver({ payload }) {
  clearDragHighlight();
  cardAt(payload?.position)?.classList.add("drag-over");
}

function onDragLeave() {
  clearDragHighlight();
}

// Only the first dropped file is used: a slot holds one clip. Files are not filtered by name;
// loadFile reports whatever it cannot decode.
function dropOn(board, { payload }) {
  clearDragHighlight();
  const paths = payload?.paths;
  if (!Array.isArray(paths) || paths.length === 0) return;
  if (board.showMode) {
    board.notify("Show mode: the board takes no clips. Leave show mode to load one.", { kind: "info" });
    return;
  }
  const card = cardAt(payload.position);
  if (!card) return;
  if (card.classList.contains("add-slot-card")) {
    board.addSlot()?.loadFile(paths[0]);
    return;
  }
  const id = Number.parseInt(card.id.slice(CARD_ID_PREFIX.length), 10);
  if (Number.isInteger(id) && board.slots[id]) board.slots[id].loadFile(paths[0]);
}

// Subscribes to the host's drag events; settles once all are subscribed.
export async function watchHostDrags(board) {
  await listen("drag-enter", onDragEnter);
  await listen("drag-over", onDragOver);
  await listen("drag-leave", onDragLeave);
  await listen("drag-drop", (event) => dropOn(board, event));
}
