// The equalizer graph's scales (log frequency across, ±20 dB up) and its handles. Pure: no DOM.
import { clamp } from "../../numbers.js";

export const MIN_FREQ = 20;
export const MAX_FREQ = 20000;
export const MAX_GAIN_DB = 20;
// Reach of a handle for the pointer, in pixels (straight-line distance, exclusive).
export const HANDLE_HIT_RADIUS = 10;

const LOG_MIN = Math.log10(MIN_FREQ);
const LOG_SPAN = Math.log10(MAX_FREQ) - LOG_MIN;

export function mapFreqToX(freq, w) {
  return ((Math.log10(freq) - LOG_MIN) / LOG_SPAN) * w;
}

export function mapXToFreq(x, w) {
  return 10 ** (LOG_MIN + (x / w) * LOG_SPAN);
}

export function mapEqDbToY(db, h) {
  return h - ((db + 20) / 40) * h;
}

export function mapYToEqDb(y, h) {
  return ((h - y) / h) * 40 - 20;
}

// The handles of the filters in the chain, in drawing order, which is also the order a press
// tests them: high-pass and low-pass (when enabled, on the 0 dB line), then the four bands.
export function eqHandles(eq) {
  const handles = [];
  if (eq.hp.enabled) handles.push({ target: { type: "hp" }, freq: eq.hp.freq, gain: 0, label: "HP" });
  if (eq.lp.enabled) handles.push({ target: { type: "lp" }, freq: eq.lp.freq, gain: 0, label: "LP" });
  eq.bands.forEach((band, index) =>
    handles.push({ target: { type: "band", index }, freq: band.freq, gain: band.gain, label: String(index + 1) }));
  return handles;
}

// The filter whose handle centre lies within reach of (x, y), the first in handle order.
export function eqTargetAt(eq, x, y, w, h) {
  for (const { target, freq, gain } of eqHandles(eq)) {
    const dx = x - mapFreqToX(freq, w);
    const dy = y - mapEqDbToY(gain, h);
    if (Math.hypot(dx, dy) < HANDLE_HIT_RADIUS) return target;
  }
  return null;
}

// What a handle dragged to (x, y) sets: a whole Hz within the graph, a whole dB within ±20 (a half
// rounding up).
export function draggedValues(x, y, w, h) {
  const freq = Math.round(clamp(mapXToFreq(x, w), MIN_FREQ, MAX_FREQ));
  const gain = Math.round(clamp(mapYToEqDb(y, h), -MAX_GAIN_DB, MAX_GAIN_DB)) + 0;
  return { freq, gain };
}
