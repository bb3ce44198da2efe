// The waveform view's arithmetic: the visible window, time <-> x, the ruler's ticks, the sample
// range of each column, edge hits and region edits. Pure: no DOM, tested directly.
import { formatTime } from "../../engine/time-format.js";
import { regionApplies } from "../../engine/region.js";
import { DEFAULT_ZOOM, DEFAULT_ZOOM_CENTER, MIN_ZOOM } from "../../engine/settings.js";
import { clamp } from "../../numbers.js";

export const MAX_ZOOM = 512;
// Reach of a region edge for the pointer, in pixels either side.
export const EDGE_HIT_RADIUS = 10;
// Shortest region a resize leaves, in seconds.
export const MIN_REGION_LENGTH = 0.01;
// A create drag shorter than this is a click, which removes the region.
export const MIN_DRAG_PX = 3;

export function clampZoom(zoom) {
  if (!Number.isFinite(zoom)) return DEFAULT_ZOOM;
  return clamp(zoom, MIN_ZOOM, MAX_ZOOM);
}

export function clampCenter(center) {
  return Number.isFinite(center) ? clamp(center, 0, 1) : DEFAULT_ZOOM_CENTER;
}

export function usableDuration(duration) {
  return Number.isFinite(duration) && duration > 0;
}

const NO_VIEW = Object.freeze({ start: 0, end: 0, length: 0 });

// The visible window of a clip of `duration` seconds. It stops at the clip's ends, so there its
// true centre differs from the requested one.
export function computeView(duration, zoom, center) {
  if (!usableDuration(duration)) return NO_VIEW;
  const visible = duration / zoom;
  let start = Math.max(0, center * duration - visible / 2);
  let end = start + visible;
  if (end > duration) {
    end = duration;
    start = Math.max(0, duration - visible);
  }
  if (end < start) end = start;
  return { start, end, length: end - start };
}

export function timeToX(t, view, w) {
  return ((t - view.start) / view.length) * w;
}

// A pixel position inside the canvas as a time of the view; positions outside hold to its edges.
export function xToViewTime(x, view, w) {
  return view.start + clamp(x / w, 0, 1) * view.length;
}

const TICK_STEPS = [
  [300, 60],
  [120, 30],
  [60, 15],
  [30, 5],
  [10, 2],
  [5, 1],
  [2, 0.5],
  [1, 0.2],
];

// Seconds between ruler ticks for a visible length.
export function tickStep(length) {
  for (const [above, step] of TICK_STEPS) if (length > above) return step;
  return 0.1;
}

// The ruler's ticks: x, time and whether it is major (every fifth step counted from 0, labelled).
export function rulerTicks(view, duration, w) {
  const length = view.length || duration;
  const step = tickStep(length);
  const ticks = [];
  for (let t = Math.ceil(view.start / step) * step; t <= view.end + 0.000001; t += step) {
    const x = ((t - view.start) / length) * w;
    if (x < 0 || x > w) continue;
    const fifths = t / (5 * step);
    ticks.push({ x, t, major: Math.abs(fifths - Math.round(fifths)) < 0.001 });
  }
  return ticks;
}

// The samples of a buffer that a view covers: the first one and how many.
export function visibleSamples(view, { sampleRate, length, duration }) {
  const rate = sampleRate || (duration ? length / duration : 0) || 44100;
  const first = Math.max(0, Math.floor(view.start * rate));
  const count = Math.max(1, Math.min(length - first, Math.floor(view.length * rate)));
  return { first, count };
}

// Samples [from, to) of column x out of w, over `count` samples from `first`. Never past the
// channel's `length`, so a column beyond the samples is empty.
export function columnRange(x, w, first, count, length) {
  const from = first + Math.floor((x * count) / w);
  const to = first + Math.floor(((x + 1) * count) / w);
  return [Math.min(from, length), Math.min(to, length)];
}

// Which region edge lies within reach of x: "start" wins over "end". The edges are placed where
// they truly are, also off the canvas.
export function hitEdge(x, region, view, w) {
  if (Math.abs(x - timeToX(region.regionStart, view, w)) <= EDGE_HIT_RADIUS) return "start";
  if (Math.abs(x - timeToX(region.regionEnd, view, w)) <= EDGE_HIT_RADIUS) return "end";
  return null;
}

// The region start for a resize drag at x: within the view and the clip, at least the minimum
// length before the end.
export function resizedStart(x, w, view, duration, regionEnd) {
  let start = clamp(xToViewTime(x, view, w), 0, duration);
  if (regionEnd !== null && regionEnd !== undefined) {
    if (start > regionEnd - MIN_REGION_LENGTH) start = regionEnd - MIN_REGION_LENGTH;
    if (start < 0) start = 0;
  }
  return start;
}

export function resizedEnd(x, w, view, duration, regionStart) {
  let end = clamp(xToViewTime(x, view, w), 0, duration);
  if (regionStart !== null && regionStart !== undefined) {
    if (end < regionStart + MIN_REGION_LENGTH) end = regionStart + MIN_REGION_LENGTH;
    if (end > duration) end = duration;
  }
  return end;
}

// The region a create drag from x1 to x2 makes, or null (a click) for no region.
export function regionFromDrag(x1, x2, view, w) {
  const [left, right] = x1 < x2 ? [x1, x2] : [x2, x1];
  if (right - left < MIN_DRAG_PX) return null;
  return [xToViewTime(left, view, w), xToViewTime(right, view, w)];
}

// The centre that puts a region's middle in the middle of the window.
export function regionCenter(region, duration) {
  return (region.regionStart + region.regionEnd) / 2 / duration;
}

// The scroll range's value as a centre.
export function scrollCenter(text) {
  return clamp((Number.parseInt(text, 10) || 0) / 1000, 0, 1);
}

export function selectionText(region) {
  if (!region || !regionApplies(region)) return "None (full file)";
  const { regionStart, regionEnd } = region;
  return `${formatTime(regionStart)} - ${formatTime(regionEnd)} (len ${formatTime(regionEnd - regionStart)})`;
}
