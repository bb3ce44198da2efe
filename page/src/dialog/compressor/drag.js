// The threshold drag on the compressor graph: a press and every move while held set the threshold
// from the pointer's horizontal position; the vertical position plays no part.
import { pointerIn } from "../canvas.js";
import { setControl } from "../controls.js";
import { thresholdAt } from "./mapping.js";

// Sets the threshold from `x`, the position in pixels from the canvas's left edge.
function dragTo(dialog, x) {
  const { slot } = dialog;
  if (!slot) return;
  const level = thresholdAt(x, dialog.els.compressor.width);
  // A canvas never laid out has no width to map onto.
  if (!Number.isFinite(level)) return;
  slot.update({ compressor: { threshold: level } });
  setControl("threshold", level);
}

export function setupCompressorEditor(dialog) {
  const canvas = dialog.els.compressor;
  if (!canvas) return;
  let dragging = false;
  canvas.addEventListener("mousedown", (event) => {
    dragging = true;
    dragTo(dialog, pointerIn(canvas, event).x);
  });
  window.addEventListener("mousemove", (event) => {
    if (dragging) dragTo(dialog, pointerIn(canvas, event).x);
  });
  window.addEventListener("mouseup", () => {
    dragging = false;
  });
}
