// The compressor graph's scales: both axes run from -100 dB to 0 dB. Pure: no DOM.
import { clamp } from "../../numbers.js";

export const MIN_DB = -100;
export const MAX_DB = 0;

export function mapDbToX(db, w) {
  return ((db + 100) / 100) * w;
}

export function mapDbToY(db, h) {
  return h - ((db + 100) / 100) * h;
}

export function mapXToDb(x, w) {
  return (x / w) * 100 - 100;
}

// The static curve with a hard knee: unchanged up to the threshold, divided by the ratio above it,
// then lifted by the output gain.
export function outputLevel(input, { threshold, ratio, outGain }) {
  const level = input <= threshold ? input : threshold + (input - threshold) / ratio;
  return level + outGain;
}

// The threshold a pointer at x sets: whole dB within the graph, a half rounding up toward 0 dB.
export function thresholdAt(x, w) {
  const db = clamp(mapXToDb(x, w), MIN_DB, MAX_DB);
  // `+ 0` turns a rounded -0 into 0.
  return Math.round(db) + 0;
}

// The handle's label: the live reduction while the signal is being reduced, else the threshold.
export function handleLabel(reduction, threshold) {
  return reduction < -0.1 ? `${reduction.toFixed(1)} dB` : `${threshold} dB`;
}
