// Handle drags on the equalizer graph: a press on a handle picks its filter, moves anywhere in the
// window set its frequency (and a band's gain), a release anywhere ends the drag.
import { state } from "../../state.js";
import { editedSlot, pointerIn } from "../canvas.js";
import { dialogElements as els } from "../elements.js";
import { generateEqControls } from "./controls.js";
import { draggedValues, eqTargetAt } from "./mapping.js";
import { drawEqCurve } from "./renderer.js";

let isDraggingEq = false;
let eqDragTarget = null;

// The filter whose handle is under canvas position (x, y); only while the equalizer is on.
export function getEqTargetAt(x, y) {
  const slot = editedSlot();
  if (!slot || !slot.settings.eqEnabled) return null;
  const { width, height } = els.eq;
  return eqTargetAt(slot.settings.eq, x, y, width, height);
}

// Moves the dragged filter to canvas position (x, y). The handle jumps to the pointer.
export function handleEqDrag(x, y) {
  const slot = editedSlot();
  if (!slot || !eqDragTarget) return;
  const { eq } = slot.settings;
  const { freq, gain } = draggedValues(x, y, els.eq.width, els.eq.height);
  if (eqDragTarget.type === "band") {
    const band = eq.bands[eqDragTarget.index];
    band.freq = freq;
    band.gain = gain;
  } else {
    eq[eqDragTarget.type].freq = freq;
  }
  slot.applySettings();
  drawEqCurve();
  // The number fields show the new values.
  generateEqControls(slot);
}

export function setupEqEditor() {
  const canvas = els.eq;
  if (!canvas) return;
  canvas.addEventListener("mousedown", (event) => {
    if (state.currentSlotId === null) return;
    const { x, y } = pointerIn(canvas, event);
    const target = getEqTargetAt(x, y);
    if (!target) return;
    isDraggingEq = true;
    eqDragTarget = target;
  });
  window.addEventListener("mousemove", (event) => {
    if (!isDraggingEq || state.currentSlotId === null || !eqDragTarget) return;
    const { x, y } = pointerIn(canvas, event);
    handleEqDrag(x, y);
  });
  window.addEventListener("mouseup", () => {
    isDraggingEq = false;
    eqDragTarget = null;
  });
}
