// How the dialog's controls read and write numbers. Pure, so tested directly.
import { DEFAULT_ZOOM, DEFAULT_ZOOM_CENTER, MAX_FADE_MS, MIN_ZOOM } from "../engine/settings.js";

// A number in its shortest decimal form: -24, 0.003, 4.5.
export function shortestDecimal(value) {
  return String(value);
}

const UNITS = { threshold: " dB", "out-gain": " dB", attack: " s", release: " s", ratio: "" };

// The value text beside a compressor slider. The ratio shows a bare number ("4"), never "4:1".
export function compressorValueText(name, value) {
  return shortestDecimal(value) + (UNITS[name] ?? "");
}

// The settings member a compressor slider edits.
export function compressorKey(name) {
  return name === "out-gain" ? "outGain" : name;
}

// A typed fade length: the whole number at the start of the text (250.7 gives 250), 0 for no
// number, and never negative.
export function parseFadeMs(text) {
  const ms = Number.parseInt(text, 10);
  return Number.isNaN(ms) || ms < 0 ? 0 : Math.min(ms, MAX_FADE_MS);
}

// A stored fade length as the dialog shows it: truncated to a 32-bit whole number, 0 for anything
// that is not a number. A negative length from a project file is shown as it is.
export function storedFadeMs(value) {
  return typeof value === "number" ? value | 0 : 0;
}

// The zoom and centre a dialog opens with, from a slot's stored view.
export function storedZoom(value) {
  return Number.isFinite(value) && value >= MIN_ZOOM ? value : DEFAULT_ZOOM;
}

export function storedCenter(value) {
  return Number.isFinite(value) ? value : DEFAULT_ZOOM_CENTER;
}

// A typed equalizer value, or null while the field holds no number (the setting then stays as
// it was until a number is typed).
export function parseEqValue(text) {
  if (typeof text !== "string" || text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}
