// When the sound server comes back, the page starts again in a new web process and the cues that
// were playing stop; the host names them in its notice. So the page tells the host which cues
// play whenever that changes, once the cue that changed it has started or stopped.
import { invoke } from "../bridge.js";
import { cueName } from "../engine/settings.js";

const playingNames = (board) =>
  board.slots.filter((slot) => slot.activeSource).map((slot) => `${slot.id + 1} ${cueName(slot.settings) ?? slot.fileName}`);

export function reportPlayingCues(board) {
  let told = "[]";
  let queued = false;
  const tell = () => {
    queued = false;
    const names = playingNames(board);
    const text = JSON.stringify(names);
    if (text === told) return;
    told = text;
    invoke("cues_playing", { names }).catch((error) => console.warn("The host does not know what plays:", error));
  };
  // After the task that fired or stopped the cue: telling the host never delays a cue.
  const queue = () => {
    if (queued) return;
    queued = true;
    setTimeout(tell, 0);
  };
  const watch = (slot) => {
    slot.addEventListener("started", queue);
    slot.addEventListener("stopped", queue);
  };
  board.slots.forEach(watch);
  board.addEventListener("slot-added", ({ detail }) => watch(detail.slot));
  board.addEventListener("slots-removed", queue);
}
