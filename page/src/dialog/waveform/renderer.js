// Draws the waveform canvas, its ruler and the selection text from the edited slot and the
// dialog's waveform view (see view-state.js).
import { regionApplies } from "../../engine/region.js";
import { DEFAULT_ZOOM, DEFAULT_ZOOM_CENTER } from "../../engine/settings.js";
import { formatTenths, formatTime } from "../../engine/time-format.js";
import { startDrawing } from "../canvas.js";
import {
  clampCenter,
  clampZoom,
  columnRange,
  computeView,
  rulerTicks,
  selectionText,
  timeToX,
  usableDuration,
  visibleSamples,
} from "./mapping.js";
import { rangeExtremes, scanExtremes } from "./summary.js";
import { summaryOf } from "./summary-cache.js";

const BACKGROUND = "#f8f9fa";
const FRAME = "#dee2e6";
const WAVE = "#212529";
const REGION_FILL = "rgba(13, 110, 253, 0.25)";
const REGION_EDGE = "#0d6efd";
const HOVER_EDGE = "#ffc107";
const CREATE_FILL = "rgba(255, 193, 7, 0.25)";
const TICK = "#adb5bd";
const LABEL = "#6c757d";
const WAVEFORM_FALLBACK_HEIGHT = 80;
const RULER_FALLBACK_HEIGHT = 18;

// The view of `slot` under the zoom and centre of `view`; the two are held to their ranges here,
// in place.
export function getWaveformView(view, slot) {
  if (!slot || !slot.buffer) return computeView(0, DEFAULT_ZOOM, DEFAULT_ZOOM_CENTER);
  view.zoom = clampZoom(view.zoom);
  view.center = clampCenter(view.center);
  return computeView(slot.buffer.duration, view.zoom, view.center);
}

const extremes = [0, 0];

// Adds one vertical line per column, from the column's maximum down to its minimum, to the
// current path. Without a `summary` (one still being built) every sample is read.
export function traceColumns(ctx, buffer, view, w, h, summary) {
  const data = buffer.getChannelData(0);
  const { first, count } = visibleSamples(view, buffer);
  for (let x = 0; x < w; x += 1) {
    const [from, to] = columnRange(x, w, first, count, data.length);
    if (to <= from) continue;
    const [min, max] = summary ? rangeExtremes(data, summary, from, to, extremes) : scanExtremes(data, from, to, extremes);
    ctx.moveTo(x, (1 - max) * 0.5 * h);
    ctx.lineTo(x, (1 - min) * 0.5 * h);
  }
}

function drawRegion(ctx, slot, view, hoverEdge, w, h) {
  if (!regionApplies(slot)) return;
  const from = Math.max(view.start, slot.regionStart);
  const to = Math.min(view.end, slot.regionEnd);
  if (!(to > from)) return;
  const x1 = timeToX(from, view, w);
  const x2 = timeToX(to, view, w);
  ctx.fillStyle = REGION_FILL;
  ctx.fillRect(x1, 0, x2 - x1, h);
  ctx.lineWidth = 2;
  for (const [x, edge] of [[x1, "start"], [x2, "end"]]) {
    ctx.strokeStyle = hoverEdge === edge ? HOVER_EDGE : REGION_EDGE;
    ctx.beginPath();
    ctx.moveTo(x + 0.5, 0);
    ctx.lineTo(x + 0.5, h);
    ctx.stroke();
  }
}

export function drawWaveform(dialog) {
  const canvas = dialog.els.waveform;
  if (!canvas) return;
  const { ctx, w, h } = startDrawing(canvas, { fallbackHeight: WAVEFORM_FALLBACK_HEIGHT, background: BACKGROUND });
  const { slot } = dialog;
  const view = getWaveformView(dialog.view, slot);
  if (!slot || !slot.buffer || view.length <= 0) {
    ctx.strokeStyle = FRAME;
    ctx.lineWidth = 1;
    ctx.strokeRect(0.5, 0.5, w - 1, h - 1);
    return;
  }
  ctx.beginPath();
  traceColumns(ctx, slot.buffer, view, w, h, summaryOf(slot.buffer));
  ctx.strokeStyle = WAVE;
  ctx.lineWidth = 1;
  ctx.stroke();

  const { isDragging, dragMode, dragStartX, dragEndX, hoverEdge } = dialog.view;
  drawRegion(ctx, slot, view, hoverEdge, w, h);
  if (isDragging && dragMode === "create" && dragStartX !== dragEndX) {
    ctx.fillStyle = CREATE_FILL;
    ctx.fillRect(Math.min(dragStartX, dragEndX), 0, Math.abs(dragEndX - dragStartX), h);
  }
}

// Sets the scroll range from the view and draws the time ruler beneath the waveform.
export function updateWaveformScrollUi(dialog) {
  const { slot } = dialog;
  const { scroll, ruler } = dialog.els;
  if (!scroll || !slot || !slot.buffer || !usableDuration(slot.buffer.duration)) {
    if (scroll) scroll.disabled = true;
    if (ruler) startDrawing(ruler, { fallbackHeight: RULER_FALLBACK_HEIGHT });
    return;
  }
  const duration = slot.buffer.duration;
  const view = getWaveformView(dialog.view, slot);
  scroll.disabled = view.length >= duration;
  scroll.value = Math.round(dialog.view.center * 1000);
  if (!ruler) return;

  const { ctx, w, h } = startDrawing(ruler, { fallbackHeight: RULER_FALLBACK_HEIGHT, background: BACKGROUND });
  ctx.strokeStyle = FRAME;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, h - 0.5);
  ctx.lineTo(w, h - 0.5);
  ctx.stroke();

  ctx.strokeStyle = TICK;
  ctx.fillStyle = LABEL;
  ctx.font = "9px JetBrains Mono, monospace";
  for (const { x, t, major } of rulerTicks(view, duration, w)) {
    ctx.beginPath();
    ctx.moveTo(x + 0.5, h);
    ctx.lineTo(x + 0.5, major ? h - 2 : h - 6);
    ctx.stroke();
    if (major) ctx.fillText(formatTime(t), x + 2, 9);
  }

  // The middle of the visible window.
  ctx.strokeStyle = REGION_EDGE;
  ctx.beginPath();
  ctx.moveTo(Math.floor(w / 2) + 0.5, 0);
  ctx.lineTo(Math.floor(w / 2) + 0.5, h);
  ctx.stroke();
}

export function updateWaveformSelectionLabel(dialog) {
  const { slot } = dialog;
  const label = dialog.els.selectionLabel;
  if (!label) return;
  label.textContent = slot && slot.buffer ? selectionText(slot) : selectionText(null);
  // The typed bounds follow, unless the operator is typing into them.
  const region = slot && regionApplies(slot) ? [slot.regionStart, slot.regionEnd] : [null, null];
  [dialog.els.regionStart, dialog.els.regionEnd].forEach((field, i) => {
    if (!field || field === document.activeElement) return;
    field.value = region[i] === null ? "" : formatTenths(region[i]);
    field.classList.remove("is-invalid");
  });
}
