// Control from outside, as the host hands it over: MIDI messages fire the cue whose trigger they
// match (exactly as its key would), or become a slot's trigger while the settings dialog learns
// one; remote actions (from OSC, or MIDI bindings the host keeps) run GO, stop, fade, a cue's
// go, stop or fade, or set the master level.
import { listen } from "../bridge.js";
import { FADE_OUT_STOP_SECONDS, isMidiTrigger, midiFires } from "../engine/settings.js";

// What a message makes a trigger of while one is learnt: a note-on that is no note-off, a
// control change above 0, a program change.
function learnable(message) {
  const trigger = { type: message.type, channel: message.channel, number: message.number };
  if (!isMidiTrigger(trigger)) return null;
  return message.type === "program" || message.value > 0 ? trigger : null;
}

export function handleMidi(board, message) {
  if (!message || typeof message !== "object") return;
  const learning = board.midiLearningSlot;
  if (learning) {
    const trigger = learnable(message);
    if (trigger) {
      board.endMidiLearning();
      learning.update({ midi: trigger });
    }
    return;
  }
  const slot = board.slots.find((candidate) => midiFires(candidate.settings.midi, message));
  if (slot) board.fireCue(slot);
}

// Runs one remote action; an action naming no cue of the board, or no action at all, does
// nothing and says so on the console.
export function runRemoteAction(board, action) {
  const slot = Number.isInteger(action?.cue) ? board.slots[action.cue - 1] : null;
  switch (action?.action) {
    case "go":
      board.cueList.go();
      return;
    case "stop":
      board.stopAllCues();
      return;
    case "fade":
      board.fadeOutAllCues(FADE_OUT_STOP_SECONDS);
      return;
    case "master":
      if (typeof action.db === "number") board.setMasterLevel(action.db);
      return;
    case "cue":
      if (!slot) break;
      if (action.verb === "go") board.fireCue(slot);
      else if (action.verb === "stop") slot.stop();
      else if (action.verb === "fade") board.fadeOutCue(slot, FADE_OUT_STOP_SECONDS);
      else break;
      return;
    default:
      break;
  }
  console.warn("A remote action that names nothing on the board:", action);
}

export function watchRemote(board) {
  listen("midi", ({ payload }) => handleMidi(board, payload)).catch((error) => console.warn("MIDI is not available:", error));
  listen("remote", ({ payload }) => runRemoteAction(board, payload)).catch((error) => console.warn("Remote control is not available:", error));
  // What the operator must know of outside control (an OSC port already in use, say).
  listen("remote-status", ({ payload }) => {
    if (typeof payload?.text === "string" && payload.text !== "") board.notify(payload.text, { kind: payload.kind });
  }).catch((error) => console.warn("Remote control is not available:", error));
}

// How a trigger reads in the dialog and on the card's mark.
export function midiText(trigger) {
  if (!isMidiTrigger(trigger)) return "";
  const kind = { note: "Note", cc: "CC", program: "Program" }[trigger.type];
  return `${kind} ${trigger.number}, channel ${trigger.channel}`;
}
