// The show panel above the board, in view whatever the board's scroll: the standby cue's notes
// (its number and name are the status line's, see cue-controls.js), the cue after it, and each
// cue playing with its time left in large type, newest first. A cue leaves the list once its
// sound has ended, a fade's included.
import { formatTime } from "../engine/time-format.js";
import { byId, setText } from "./dom.js";
import { cueLabel } from "./labels.js";

export function showShowPanel(board) {
  const panel = byId("show-panel");
  const notes = byId("show-notes");
  const next = byId("show-next");
  const list = byId("show-playing");
  if (!panel || !list) return;
  // The cards scroll to below the header and the panel, however tall they are.
  const top = byId("show-top") ?? panel;
  new ResizeObserver(() => document.documentElement.style.setProperty("--show-panel-height", `${top.offsetHeight}px`))
    .observe(top);

  const drawStandby = () => {
    const { standby, next: after } = board.cueList;
    setText(notes, typeof standby?.settings.notes === "string" ? standby.settings.notes.trim() : "");
    setText(next, after ? `Next: ${cueLabel(after)}` : "");
  };
  board.addEventListener("standby-changed", drawStandby);
  board.addEventListener("revised", drawStandby);
  drawStandby();

  // The playing cues' rows, by slot.
  const rows = new Map();
  const stop = (slot) => {
    rows.get(slot)?.row.remove();
    rows.delete(slot);
  };
  const start = (slot) => {
    stop(slot);
    const row = document.createElement("li");
    row.className = "show-playing-cue";
    row.dataset.slot = String(slot.id);
    const name = document.createElement("span");
    name.className = "show-playing-name";
    name.textContent = cueLabel(slot);
    const left = document.createElement("span");
    left.className = "show-playing-left";
    row.append(name, left);
    list.prepend(row);
    rows.set(slot, { row, left });
  };
  // A removed slot is dropped with its listeners; one that comes back is a new slot.
  const watch = (slot) => {
    slot.addEventListener("started", () => start(slot));
    slot.addEventListener("stopped", () => stop(slot));
    slot.addEventListener("progress", ({ detail }) => {
      const shown = rows.get(slot);
      if (!shown) return;
      const timeLeft = Math.max(0, detail.length - detail.elapsed);
      setText(shown.left, `-${formatTime(timeLeft)}`);
      // The next frame that changes the label: the next whole second left.
      detail.redrawIn = Math.min(detail.redrawIn, timeLeft % 1 || 1);
    });
  };
  board.slots.forEach(watch);
  board.addEventListener("slot-added", ({ detail: { slot } }) => watch(slot));
  board.addEventListener("slots-removed", ({ detail: { count } }) => {
    for (const slot of [...rows.keys()]) if (slot.id >= count) stop(slot);
  });
}
