// The keyboard as the show is played: bound keys fire their slot (with Shift, fade it out), Space
// is GO unless a slot has it, Up and Down move the standby, Escape stops everything, Ctrl with Up,
// Down and 0 set the master level, Ctrl+Shift+L switches show mode (the table is in shortcuts.js),
// and a click on a key badge makes the next key press that slot's key.
import { isReservedKey } from "../engine/key-codes.js";
import { keyLabel } from "../engine/key-labels.js";
import { MASTER_FLOOR_DB } from "../engine/board.js";
import { FADE_OUT_STOP_SECONDS } from "../engine/settings.js";
import { keyAction } from "./shortcuts.js";

// Whether `code` may become the key of `slot`. A key fires one slot, so a key another slot holds
// is refused, with a notice that names the slot holding it.
export function keyIsFree(board, slot, code) {
  const owner = board.keyOwner(slot, code);
  if (owner) board.notify(`Key ${keyLabel(code)} is already used by Slot ${owner.id + 1}`, { kind: "info" });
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

// What each action does to the board.
const ACTIONS = {
  "stop-all": (board) => board.stopAllCues(),
  // Shift+Escape ends the scene softly: everything playing fades out, and Escape still cuts it.
  "fade-all": (board) => board.fadeOutAllCues(FADE_OUT_STOP_SECONDS),
  "fire-cue": (board, slot) => board.fireCue(slot),
  "fade-cue": (board, slot) => board.fadeOutCue(slot, FADE_OUT_STOP_SECONDS),
  go: (board) => board.cueList.go(),
  "standby-up": (board) => board.cueList.move(-1),
  "standby-down": (board) => board.cueList.move(1),
  "master-up": (board) => board.setMasterLevel(board.masterLevelDb === -Infinity ? MASTER_FLOOR_DB : board.masterLevelDb + 1),
  "master-down": (board) => board.setMasterLevel(board.masterLevelDb - 1),
  "master-zero": (board) => board.setMasterLevel(0),
  "show-mode": (board) => board.setShowMode(!board.showMode),
  // The window's menu answers these; the page only keeps them from anything else.
  menu: () => {},
};

function handleKeydown(board, event) {
  if (board.keyRecordingSlot !== null) {
    // A held key repeats: only its first press ends the recording.
    if (event.repeat) event.preventDefault();
    else bindRecordedKey(board, event);
    return;
  }
  const slot = board.slotWithKey(event.code);
  const typing = typingInField();
  const action = keyAction(event, { cueKey: Boolean(slot), typing, standbyKeys: !board.dialogOpen && !onSlider() });
  // A held key repeats every few tens of milliseconds: only its first press counts, or a cue held
  // a little long would stutter from its start. The repeats of a cue key do nothing else either.
  if (event.repeat && slot && !typing) event.preventDefault();
  if (!action) return;
  // A key that acts does nothing else: with Space bound and the Load button focused from an
  // earlier click, a cue key would otherwise also open the file dialog mid-show (or move a
  // focused slider, for arrow keys). Escape also closes whatever dialog is open.
  if (action !== "stop-all" && action !== "fade-all") event.preventDefault();
  ACTIONS[action](board, slot);
}

// A focused slider takes the arrow keys as its own.
const onSlider = () => document.activeElement?.type === "range";

export function watchKeys(board) {
  window.addEventListener("keydown", (event) => handleKeydown(board, event));
}
