// Texts the cards show for a slot's values. Pure.
import { cueName } from "../engine/settings.js";

// A cue as the show panel names it: its number and its name, or its file's.
export const cueLabel = (slot) => `${slot.id + 1} · ${cueName(slot.settings) ?? slot.fileName}`;

// Volume is a linear gain; anything this close to silence reads as no signal at all rather than
// as a large negative number.
export function volumeLabel(volume) {
  if (volume <= 0.0001) return "-inf dB";
  return `${(20 * Math.log10(volume)).toFixed(1)} dB`;
}

// What both key badges show while the slot waits for its key.
export const RECORDING_BADGE_TEXT = "...";
