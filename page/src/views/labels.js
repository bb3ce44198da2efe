// Texts the cards show for a slot's values. Pure.

// Volume is a linear gain; anything this close to silence reads as no signal at all rather than
// as a large negative number.
export function volumeLabel(volume) {
  if (volume <= 0.0001) return "-inf dB";
  return `${(20 * Math.log10(volume)).toFixed(1)} dB`;
}

// A key code in badge form: letters lose their "Key" prefix (KeyA shows A), every other code is
// shown as it is, and a slot without a key shows "-".
export function badgeText(key) {
  return key ? key.replace("Key", "") : "-";
}

// What both key badges show while the slot waits for its key.
export const RECORDING_BADGE_TEXT = "...";
