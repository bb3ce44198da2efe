// The keyboard as the show is played: bound keys fire their slot (with Shift, fade it out), Space
// is GO unless a slot has it, Up and Down move the standby, Escape stops everything, and a click on
// a key badge makes the next key press that slot's key.
import { isReservedKey } from "../engine/key-codes.js";
import { keyLabel } from "../engine/key-labels.js";
import { FADE_OUT_STOP_SECONDS } from "../engine/settings.js";

// Whether `code` may become the key of `slot`. A key fires one slot, so a key another slot holds
// is refused, with a notice that names the slot holding it.
export function keyIsFree(board, slot, code) {
  const owner = board.keyOwner(slot, code);
  if (owner) board.notify(`Key ${keyLabel(code)} is already used by Slot ${owner.id + 1}`);
  return !owner;
}

// The key press that ends a recording is taken by it wherever the focus is, so it must not also
// type into a field or fire a slot.
function bindRecordedKey(board, event) {
  event.preventDefault();
  const code = event.code;
  const slot = board.endKeyRecording();
  // Escape ends the recording; a modifier alone is never a cue's key.
  if (isReservedKey(code) || !keyIsFree(board, slot, code)) return;
  slot.setKey(code);
}

// Whether the focus is in a field that takes typed text (the key field, a number): keys typed
// there are the field's, not a cue's. Sliders, switches and buttons take no text.
function typingInField() {
  const element = document.activeElement;
  // A field of a dialog just closed may keep the focus for a moment while it shows no more.
  if (!element || element.getClientRects().length === 0) return false;
  if (element.isContentEditable || element.tagName === "TEXTAREA" || element.tagName === "SELECT") return true;
  const noText = ["range", "checkbox", "radio", "button", "submit", "reset", "color", "file", "image"];
  return element.tagName === "INPUT" && !noText.includes(element.type);
}

function handleKeydown(board, event) {
  // A held key repeats every few tens of milliseconds: only its first press counts, or a cue held
  // a little long would stutter from its start. The repeats of a cue key do nothing else either.
  if (event.repeat) {
    if (board.keyRecordingSlot !== null || board.slotWithKey(event.code)) event.preventDefault();
    return;
  }
  if (board.keyRecordingSlot !== null) {
    bindRecordedKey(board, event);
    return;
  }
  // Escape is the panic button: it works even with a dialog in front of the board. Shift+Escape
  // ends the scene softly instead: everything playing fades out, and Escape still cuts the fade.
  if (event.code === "Escape") {
    if (event.shiftKey) board.fadeOutAllCues(FADE_OUT_STOP_SECONDS);
    else board.stopAllCues();
    return;
  }
  // Cue keys fire with a dialog open too, so that a show goes on while a slot is edited; only text
  // typed into a field belongs to the field.
  if (typingInField()) return;
  const slot = board.slotWithKey(event.code);
  if (slot) {
    // A cue key must do nothing but fire its cue: with Space bound and the Load button focused
    // from an earlier click, the key would otherwise also open the file dialog mid-show (or move
    // a focused slider, for arrow keys).
    event.preventDefault();
    if (event.shiftKey) board.fadeOutCue(slot, FADE_OUT_STOP_SECONDS);
    else board.fireCue(slot);
    return;
  }
  const modified = event.shiftKey || event.ctrlKey || event.altKey || event.metaKey;
  if (modified) return;
  if (event.code === "Space") {
    event.preventDefault();
    board.cueList.go();
  } else if ((event.code === "ArrowUp" || event.code === "ArrowDown") && !board.dialogOpen && !onSlider()) {
    event.preventDefault();
    board.cueList.move(event.code === "ArrowUp" ? -1 : 1);
  }
}

// A focused slider takes the arrow keys as its own.
const onSlider = () => document.activeElement?.type === "range";

export function watchKeys(board) {
  window.addEventListener("keydown", (event) => handleKeydown(board, event));
}
