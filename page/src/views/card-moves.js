// A slot moves to another place by dragging its card's number onto the card whose place it
// takes: the cues between shift over by one, as a series of moves one place at a time. A press
// that does not move is a click (which stands the cue by).
const MOVE_AFTER_PX = 6;

const cardIdAt = (x, y) => {
  const card = document.elementFromPoint(x, y)?.closest(".slot-card:not(.add-slot-card)");
  const id = card ? Number.parseInt(card.id.slice("slot-card-".length), 10) : Number.NaN;
  return Number.isInteger(id) ? id : null;
};

export function watchCardMoves(board, grid) {
  let press = null;
  const clearTarget = () => grid.querySelector(".move-target")?.classList.remove("move-target");
  grid.addEventListener("pointerdown", (event) => {
    const number = event.target.closest?.(".slot-number");
    if (!number || event.button !== 0 || board.showMode) return;
    const card = number.closest(".slot-card");
    press = { from: Number.parseInt(card.id.slice("slot-card-".length), 10), x: event.clientX, y: event.clientY, moving: false, card };
  });
  window.addEventListener("pointermove", (event) => {
    if (!press) return;
    if (!press.moving && Math.hypot(event.clientX - press.x, event.clientY - press.y) < MOVE_AFTER_PX) return;
    press.moving = true;
    press.card.classList.add("moving");
    clearTarget();
    const to = cardIdAt(event.clientX, event.clientY);
    if (to !== null && to !== press.from) document.getElementById(`slot-card-${to}`)?.classList.add("move-target");
  });
  window.addEventListener("pointerup", (event) => {
    if (!press) return;
    const { from, moving, card } = press;
    press = null;
    card.classList.remove("moving");
    clearTarget();
    if (!moving) return;
    const to = cardIdAt(event.clientX, event.clientY);
    if (to !== null && to !== from) board.moveSlotTo(board.slots[from], to);
  });
}
