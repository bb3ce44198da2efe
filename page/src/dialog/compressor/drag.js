// The threshold drag on the compressor graph: a press and every move while held set the threshold
// from the pointer's horizontal position; the vertical position plays no part.
import { state } from "../../state.js";
import { editedSlot } from "../canvas.js";
import { setControl } from "../controls.js";
import { dialogElements as els } from "../elements.js";
import { thresholdAt } from "./mapping.js";
import { drawCompressionCurve } from "./renderer.js";

let isDraggingComp = false;

// `offsetX` is the position in pixels from the canvas's left edge.
export function handleCompDrag({ offsetX }) {
  const slot = editedSlot();
  if (!slot) return;
  const level = thresholdAt(offsetX, els.compressor.width);
  // A canvas never laid out has no width to map onto.
  if (!Number.isFinite(level)) return;
  slot.settings.compressor.threshold = level;
  slot.applySettings();
  setControl("threshold", level);
  drawCompressionCurve();
}

export function setupCompressorEditor() {
  const canvas = els.compressor;
  if (!canvas) return;
  canvas.addEventListener("mousedown", (event) => {
    isDraggingComp = true;
    handleCompDrag(event);
  });
  window.addEventListener("mousemove", (event) => {
    if (!isDraggingComp || state.currentSlotId === null) return;
    handleCompDrag({ offsetX: event.clientX - canvas.getBoundingClientRect().left });
  });
  window.addEventListener("mouseup", () => {
    isDraggingComp = false;
  });
}
