// The keyboard as the show is played: bound keys fire their slot, Escape stops everything, and a
// click on a key badge makes the next key press that slot's key.
import { fadeOutAllCues, fireCue, stopAllCues } from "../engine/cues.js";
import { isReservedKey } from "../engine/key-codes.js";
import { FADE_OUT_STOP_SECONDS } from "../engine/settings.js";
import { state } from "../state.js";
import { cardOf } from "./card.js";
import { notify } from "../notices.js";

// Whether `code` may become the key of `slot`. A key fires one slot, so a key another slot holds
// is refused, with an alert that names the slot holding it.
export function keyIsFree(slot, code) {
  const owner = state.slots.find((other) => other !== slot && other.key === code);
  if (owner) notify(`Key ${code} is already used by Slot ${owner.id + 1}`);
  return !owner;
}

function endKeyRecording() {
  const id = state.recordingKeySlotId;
  state.recordingKeySlotId = null;
  cardOf(id)?.showKey();
  return state.slots[id];
}

// The key press that ends a recording is taken by it wherever the focus is, so it must not also
// type into a field or fire a slot.
function bindRecordedKey(event) {
  event.preventDefault();
  const code = event.code;
  const slot = endKeyRecording();
  // Escape ends the recording; a modifier alone is never a cue's key.
  if (isReservedKey(code) || !keyIsFree(slot, code)) return;
  slot.setKey(code);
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
    if (event.shiftKey) fadeOutAllCues(FADE_OUT_STOP_SECONDS);
    else stopAllCues();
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
  fireCue(slot);
}

export function startKeyRecording(id) {
  if (state.recordingKeySlotId !== null) endKeyRecording();
  state.recordingKeySlotId = id;
  cardOf(id)?.showKeyRecording();
}
