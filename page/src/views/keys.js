// The keyboard as the show is played: bound keys fire their slot, Escape stops everything, and a
// click on a key badge makes the next key press that slot's key.
import { FADE_OUT_STOP_SECONDS } from "../engine/settings.js";
import { state } from "../state.js";
import { RECORDING_BADGE_TEXT, badgeText } from "./labels.js";

const BADGE_PREFIXES = ["slot-key-", "slot-key-mini-"];

// Writes both of a slot's key badges, so the full and the mini view never disagree. The mini
// badge is optional for callers outside the board, hence the lookup by id.
export function showKeyBadges(id, text, { recording = false } = {}) {
  for (const prefix of BADGE_PREFIXES) {
    const badge = document.getElementById(prefix + id);
    if (!badge) continue;
    badge.textContent = text;
    badge.classList.toggle("recording", recording);
  }
}

function endKeyRecording() {
  const id = state.recordingKeySlotId;
  state.recordingKeySlotId = null;
  showKeyBadges(id, badgeText(state.slots[id].key));
  return state.slots[id];
}

// The key press that ends a recording is taken by it wherever the focus is, so it must not also
// type into a field or fire a slot.
function bindRecordedKey(event) {
  event.preventDefault();
  const code = event.code;
  const slot = endKeyRecording();
  const owner = state.slots.find((other) => other !== slot && other.key === code);
  if (owner) {
    alert(`Key ${code} is already used by Slot ${owner.id + 1}`);
    return;
  }
  if (code === "Escape") return;
  slot.key = code;
  showKeyBadges(slot.id, badgeText(code));
}

export function handleKeydown(event) {
  // A held key repeats every few tens of milliseconds: only its first press counts, or a cue held
  // a little long would stutter from its start. The repeats of a cue key do nothing else either.
  if (event.repeat) {
    if (state.recordingKeySlotId !== null || state.slots.some((slot) => slot.key === event.code)) {
      event.preventDefault();
    }
    return;
  }
  if (state.recordingKeySlotId !== null) {
    bindRecordedKey(event);
    return;
  }
  // Escape is the panic button: it works even with a dialog in front of the board. Shift+Escape
  // ends the scene softly instead: everything playing fades out, and Escape still cuts the fade.
  if (event.code === "Escape") {
    for (const slot of state.slots) {
      if (event.shiftKey) slot.fadeOutAndStop(FADE_OUT_STOP_SECONDS);
      else slot.stop();
    }
    return;
  }
  // Keys typed into a dialog belong to the dialog.
  if (document.body.classList.contains("modal-open")) return;
  const slot = state.slots.find((candidate) => candidate.key === event.code);
  if (!slot) return;
  // A cue key must do nothing but fire its cue: with Space bound and the Load button focused
  // from an earlier click, the key would otherwise also open the file dialog mid-show (or move
  // a focused slider, for arrow keys).
  event.preventDefault();
  slot.play();
}

export function startKeyRecording(id) {
  if (state.recordingKeySlotId !== null) endKeyRecording();
  state.recordingKeySlotId = id;
  showKeyBadges(id, RECORDING_BADGE_TEXT, { recording: true });
}
