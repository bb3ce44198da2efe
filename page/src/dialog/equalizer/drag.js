// Handle drags on the equalizer graph: a press on a handle picks its filter, moves anywhere in the
// window set its frequency (and a band's gain), a release anywhere ends the drag.
import { pointerIn } from "../canvas.js";
import { generateEqControls } from "./controls.js";
import { draggedValues, eqTargetAt } from "./mapping.js";

// The filter whose handle is under canvas position (x, y); only while the equalizer is on.
function targetAt(dialog, x, y) {
  const { slot } = dialog;
  if (!slot || !slot.settings.eqEnabled) return null;
  const { width, height } = dialog.els.eq;
  return eqTargetAt(slot.settings.eq, x, y, width, height);
}

// Moves the dragged filter to canvas position (x, y). The handle jumps to the pointer.
function dragTo(dialog, target, x, y) {
  const { slot } = dialog;
  if (!slot) return;
  const { freq, gain } = draggedValues(x, y, dialog.els.eq.width, dialog.els.eq.height);
  if (target.type === "band") {
    const bands = [];
    bands[target.index] = { freq, gain };
    slot.update({ eq: { bands } });
  } else {
    slot.update({ eq: { [target.type]: { freq } } });
  }
  // The number fields show the new values.
  generateEqControls(dialog);
}

export function setupEqEditor(dialog) {
  const canvas = dialog.els.eq;
  if (!canvas) return;
  let target = null;
  canvas.addEventListener("mousedown", (event) => {
    const { x, y } = pointerIn(canvas, event);
    target = targetAt(dialog, x, y);
  });
  window.addEventListener("mousemove", (event) => {
    if (!target) return;
    const { x, y } = pointerIn(canvas, event);
    dragTo(dialog, target, x, y);
  });
  window.addEventListener("mouseup", () => {
    target = null;
  });
}
