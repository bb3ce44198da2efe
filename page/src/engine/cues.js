// Which cues sound together. Everything that fires a cue, or stops them all, goes through here, so
// the rule lives in one place: a fired cue stops every other cue, unless it plays over them.
import { state } from "../state.js";
import { playsOver } from "./settings.js";

// Fires `slot` from its start. A cue set to play over the others leaves them playing; any other
// cue stops every other one, those playing over included. An empty slot fires nothing and leaves
// the others playing.
export function fireCue(slot) {
  if (!slot.buffer) return;
  if (!playsOver(slot.settings)) {
    for (const other of state.slots) {
      if (other !== slot && other.activeSource) other.stop();
    }
  }
  slot.play();
}

export function stopAllCues() {
  for (const slot of state.slots) slot.stop();
}

// Ends the scene softly: every cue that plays fades out over `seconds`, then stops.
export function fadeOutAllCues(seconds) {
  for (const slot of state.slots) slot.fadeOutAndStop(seconds);
}
