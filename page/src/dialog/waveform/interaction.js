// The waveform editor's input: drags on the canvas that make or resize the play region, the zoom
// buttons, the scroll range and "Clear selection".
import { regionApplies } from "../../engine/region.js";
import { DEFAULT_ZOOM, DEFAULT_ZOOM_CENTER, MIN_ZOOM } from "../../engine/settings.js";
import { editedSlot } from "../canvas.js";
import { dialogElements as els } from "../elements.js";
import { hitEdge, regionCenter, regionFromDrag, resizedEnd, resizedStart, scrollCenter } from "./mapping.js";
import { drawWaveform, getWaveformView, updateWaveformScrollUi, updateWaveformSelectionLabel } from "./renderer.js";
import { waveformState } from "./view-state.js";

const withClip = () => {
  const slot = editedSlot();
  return slot && slot.buffer ? slot : null;
};

// The pointer's x from the canvas's left edge, and the width the view maps onto.
function canvasGeometry(canvas, event) {
  const box = canvas.getBoundingClientRect();
  return { x: event.clientX - box.left, w: canvas.width || box.width };
}

// Sets the region; the slot tells its card, and the dialog shows the new bounds.
function setRegion(slot, start, end) {
  slot.setRegion(start, end);
  updateWaveformSelectionLabel(slot);
  drawWaveform();
}

function onPress(event) {
  const slot = withClip();
  if (!slot) return;
  const { x, w } = canvasGeometry(els.waveform, event);
  const view = getWaveformView(slot);
  const edge = regionApplies(slot) && w > 0 && view.length > 0 ? hitEdge(x, slot, view, w) : null;
  if (edge) {
    waveformState.dragMode = edge === "start" ? "resizeStart" : "resizeEnd";
  } else {
    waveformState.dragMode = "create";
    waveformState.dragStartX = x;
    waveformState.dragEndX = x;
  }
  waveformState.isDragging = true;
  drawWaveform();
}

function onHover(event) {
  const canvas = els.waveform;
  const slot = withClip();
  let edge = null;
  if (slot && regionApplies(slot)) {
    const { x, w } = canvasGeometry(canvas, event);
    edge = hitEdge(x, slot, getWaveformView(slot), w);
  }
  waveformState.hoverEdge = edge;
  canvas.style.cursor = edge ? "ew-resize" : "crosshair";
  drawWaveform();
}

function onDrag(event) {
  if (!waveformState.isDragging) return;
  const slot = withClip();
  if (!slot) return;
  const { x, w } = canvasGeometry(els.waveform, event);
  const view = getWaveformView(slot);
  if (!(w > 0) || !(view.length > 0)) return;
  const duration = slot.buffer.duration;
  switch (waveformState.dragMode) {
    case "create":
      waveformState.dragEndX = x;
      drawWaveform();
      break;
    case "resizeStart":
      setRegion(slot, resizedStart(x, w, view, duration, slot.regionEnd), slot.regionEnd);
      break;
    case "resizeEnd":
      setRegion(slot, slot.regionStart, resizedEnd(x, w, view, duration, slot.regionStart));
      break;
    default:
  }
}

function onRelease() {
  if (!waveformState.isDragging) return;
  waveformState.isDragging = false;
  const mode = waveformState.dragMode;
  if (mode === "create") {
    applyWaveformSelectionFromDrag();
  } else {
    // A resized region of a playing slot is heard at once: the playback starts again on it.
    const slot = editedSlot();
    if (slot && slot.activeSource) slot.play();
  }
  waveformState.dragMode = null;
}

// Turns the finished create drag into the region; a click (no real movement) removes it.
export function applyWaveformSelectionFromDrag() {
  const slot = withClip();
  const canvas = els.waveform;
  if (!slot || !canvas) return;
  const w = canvas.width || canvas.getBoundingClientRect().width;
  const view = getWaveformView(slot);
  if (!w || !(view.length > 0)) return;
  const [start, end] = regionFromDrag(waveformState.dragStartX, waveformState.dragEndX, view, w) ?? [null, null];
  setRegion(slot, start, end);
  if (slot.activeSource) slot.play();
}

// Removes the edited slot's region. A playback started with the region runs on to its old end.
export function clearRegionForCurrentSlot() {
  const slot = editedSlot();
  if (!slot) return;
  setRegion(slot, null, null);
}

// Redraws after a change of zoom or centre and keeps the two with the slot.
function viewChanged(slot) {
  drawWaveform();
  updateWaveformScrollUi(slot);
  slot.settings.waveformZoom = waveformState.zoom;
  slot.settings.waveformZoomCenter = waveformState.center;
}

function zoomBy(factor) {
  const slot = withClip();
  if (!slot) return;
  if (regionApplies(slot)) waveformState.center = regionCenter(slot, slot.buffer.duration);
  waveformState.zoom = Math.max(MIN_ZOOM, waveformState.zoom * factor);
  viewChanged(slot);
}

function resetZoom() {
  waveformState.zoom = DEFAULT_ZOOM;
  waveformState.center = DEFAULT_ZOOM_CENTER;
  drawWaveform();
  const slot = editedSlot();
  if (!slot) return;
  if (slot.buffer) updateWaveformScrollUi(slot);
  slot.settings.waveformZoom = DEFAULT_ZOOM;
  slot.settings.waveformZoomCenter = DEFAULT_ZOOM_CENTER;
}

function onScroll() {
  const slot = withClip();
  if (!slot) return;
  waveformState.center = scrollCenter(els.scroll.value);
  viewChanged(slot);
}

export function setupWaveformEditor() {
  const { waveform, zoomIn, zoomOut, zoomReset, scroll, clearSelection } = els;
  if (waveform) {
    waveform.addEventListener("mousedown", onPress);
    waveform.addEventListener("mousemove", onHover);
    window.addEventListener("mousemove", onDrag);
    window.addEventListener("mouseup", onRelease);
  }
  zoomIn?.addEventListener("click", () => zoomBy(2));
  zoomOut?.addEventListener("click", () => zoomBy(0.5));
  zoomReset?.addEventListener("click", resetZoom);
  scroll?.addEventListener("input", onScroll);
  clearSelection?.addEventListener("click", clearRegionForCurrentSlot);
}
