// The waveform editor's input: drags on the canvas that make or resize the play region, the zoom
// buttons, the scroll range and "Clear selection".
import { regionApplies } from "../../engine/region.js";
import { parseTimeText } from "../../engine/time-format.js";
import { DEFAULT_ZOOM, DEFAULT_ZOOM_CENTER, MIN_ZOOM } from "../../engine/settings.js";
import { pointerIn } from "../canvas.js";
import { MIN_REGION_LENGTH, hitEdge, regionCenter, regionFromDrag, resizedEnd, resizedStart, scrollCenter } from "./mapping.js";
import { drawWaveform, getWaveformView, updateWaveformScrollUi, updateWaveformSelectionLabel } from "./renderer.js";

const withClip = (dialog) => {
  const { slot } = dialog;
  return slot && slot.buffer ? slot : null;
};

// The pointer's x from the canvas's left edge, and the width the view maps onto.
function canvasGeometry(canvas, event) {
  return { x: pointerIn(canvas, event).x, w: canvas.width || canvas.getBoundingClientRect().width };
}

// Sets the region; the slot tells its card, and the dialog shows the new bounds.
function setRegion(dialog, slot, start, end) {
  slot.setRegion(start, end);
  updateWaveformSelectionLabel(dialog);
  drawWaveform(dialog);
}

function onPress(dialog, event) {
  const slot = withClip(dialog);
  if (!slot) return;
  const { view } = dialog;
  const { x, w } = canvasGeometry(dialog.els.waveform, event);
  const shown = getWaveformView(view, slot);
  const edge = regionApplies(slot) && w > 0 && shown.length > 0 ? hitEdge(x, slot, shown, w) : null;
  if (edge) {
    view.dragMode = edge === "start" ? "resizeStart" : "resizeEnd";
  } else {
    view.dragMode = "create";
    view.dragStartX = x;
    view.dragEndX = x;
  }
  view.isDragging = true;
  drawWaveform(dialog);
}

function onHover(dialog, event) {
  const canvas = dialog.els.waveform;
  const slot = withClip(dialog);
  let edge = null;
  if (slot && regionApplies(slot)) {
    const { x, w } = canvasGeometry(canvas, event);
    edge = hitEdge(x, slot, getWaveformView(dialog.view, slot), w);
  }
  dialog.view.hoverEdge = edge;
  canvas.style.cursor = edge ? "ew-resize" : "crosshair";
  drawWaveform(dialog);
}

function onDrag(dialog, event) {
  const { view } = dialog;
  if (!view.isDragging) return;
  const slot = withClip(dialog);
  if (!slot) return;
  const { x, w } = canvasGeometry(dialog.els.waveform, event);
  const shown = getWaveformView(view, slot);
  if (!(w > 0) || !(shown.length > 0)) return;
  const duration = slot.buffer.duration;
  switch (view.dragMode) {
    case "create":
      view.dragEndX = x;
      drawWaveform(dialog);
      break;
    case "resizeStart":
      setRegion(dialog, slot, resizedStart(x, w, shown, duration, slot.regionEnd), slot.regionEnd);
      break;
    case "resizeEnd":
      setRegion(dialog, slot, slot.regionStart, resizedEnd(x, w, shown, duration, slot.regionStart));
      break;
    default:
  }
}

function onRelease(dialog) {
  const { view } = dialog;
  if (!view.isDragging) return;
  view.isDragging = false;
  const mode = view.dragMode;
  if (mode === "create") {
    applySelectionFromDrag(dialog);
  } else {
    // A resized region of a playing slot is heard at once: the playback starts again on it.
    const { slot } = dialog;
    if (slot && slot.activeSource) slot.play();
  }
  view.dragMode = null;
}

// Turns the finished create drag into the region; a click (no real movement) removes it.
function applySelectionFromDrag(dialog) {
  const slot = withClip(dialog);
  const canvas = dialog.els.waveform;
  if (!slot || !canvas) return;
  const w = canvas.width || canvas.getBoundingClientRect().width;
  const shown = getWaveformView(dialog.view, slot);
  if (!w || !(shown.length > 0)) return;
  const { dragStartX, dragEndX } = dialog.view;
  const [start, end] = regionFromDrag(dragStartX, dragEndX, shown, w) ?? [null, null];
  setRegion(dialog, slot, start, end);
  if (slot.activeSource) slot.play();
}

// The region typed into the In and Out fields (an empty In is the clip start, an empty Out its
// end; both empty, no region), held inside the clip. Bounds closer than 0.01 s, or text that is no
// time, are refused: the field says so and the region stays.
function applyTypedRegion(dialog, field) {
  const slot = withClip(dialog);
  const { regionStart: startField, regionEnd: endField } = dialog.els;
  if (!slot || !startField || !endField) return;
  const duration = slot.buffer.duration;
  const texts = [startField.value.trim(), endField.value.trim()];
  const [start, end] = texts.map(parseTimeText);
  if (texts.every((text) => text === "")) {
    setRegion(dialog, slot, null, null);
    return;
  }
  const bounds = [texts[0] === "" ? 0 : start, texts[1] === "" ? duration : end].map((value) => (value === null ? null : Math.min(duration, value)));
  if (bounds.includes(null) || bounds[1] - bounds[0] < MIN_REGION_LENGTH) {
    field.classList.add("is-invalid");
    return;
  }
  field.blur();
  setRegion(dialog, slot, bounds[0], bounds[1]);
  if (slot.activeSource) slot.play();
}

// Removes the edited slot's region. A playback started with the region runs on to its old end.
function clearRegion(dialog) {
  const { slot } = dialog;
  if (slot) setRegion(dialog, slot, null, null);
}

// Redraws after a change of zoom or centre and keeps the two with the slot.
function viewChanged(dialog, slot) {
  drawWaveform(dialog);
  updateWaveformScrollUi(dialog);
  slot.update({ waveformZoom: dialog.view.zoom, waveformZoomCenter: dialog.view.center });
}

function zoomBy(dialog, factor) {
  const slot = withClip(dialog);
  if (!slot) return;
  const { view } = dialog;
  if (regionApplies(slot)) view.center = regionCenter(slot, slot.buffer.duration);
  view.zoom = Math.max(MIN_ZOOM, view.zoom * factor);
  viewChanged(dialog, slot);
}

function resetZoom(dialog) {
  dialog.view.zoom = DEFAULT_ZOOM;
  dialog.view.center = DEFAULT_ZOOM_CENTER;
  drawWaveform(dialog);
  const { slot } = dialog;
  if (!slot) return;
  if (slot.buffer) updateWaveformScrollUi(dialog);
  slot.update({ waveformZoom: DEFAULT_ZOOM, waveformZoomCenter: DEFAULT_ZOOM_CENTER });
}

function onScroll(dialog) {
  const slot = withClip(dialog);
  if (!slot) return;
  dialog.view.center = scrollCenter(dialog.els.scroll.value);
  viewChanged(dialog, slot);
}

export function setupWaveformEditor(dialog) {
  const { waveform, zoomIn, zoomOut, zoomReset, scroll, clearSelection } = dialog.els;
  if (waveform) {
    waveform.addEventListener("mousedown", (event) => onPress(dialog, event));
    waveform.addEventListener("mousemove", (event) => onHover(dialog, event));
    window.addEventListener("mousemove", (event) => onDrag(dialog, event));
    window.addEventListener("mouseup", () => onRelease(dialog));
  }
  zoomIn?.addEventListener("click", () => zoomBy(dialog, 2));
  zoomOut?.addEventListener("click", () => zoomBy(dialog, 0.5));
  zoomReset?.addEventListener("click", () => resetZoom(dialog));
  scroll?.addEventListener("input", () => onScroll(dialog));
  clearSelection?.addEventListener("click", () => clearRegion(dialog));
  for (const field of [dialog.els.regionStart, dialog.els.regionEnd]) {
    field?.addEventListener("change", () => applyTypedRegion(dialog, field));
    field?.addEventListener("input", () => field.classList.remove("is-invalid"));
  }
}
