// The master level: a fader in the header (0 dB down to silence, its value in dB beside it),
// Ctrl+Up and Ctrl+Down in 1 dB steps, Ctrl+0 back to 0 dB (keys.js). The level is the app's, not the
// show's: it is kept in the app's preferences, never in a project.
import { invoke } from "../bridge.js";
import { MASTER_FLOOR_DB } from "../engine/board.js";
import { byId, setText } from "./dom.js";

// The fader's lowest position stands for silence.
const SILENCE_POSITION = MASTER_FLOOR_DB - 1;
const PREFERENCE = "masterLevelDb";
// The last level above silence. A level silenced from outside (OSC, MIDI) and then kept must not
// make the next start silent: a start at silence starts here instead, and says so.
const AUDIBLE_PREFERENCE = "masterLevelAudibleDb";
const AUDIBLE_DEFAULT_DB = -20;
// A level is written to the preferences once the fader has rested this long.
const KEEP_AFTER_MS = 500;

const label = (db) => (db === -Infinity ? "-inf dB" : `${db.toFixed(1)} dB`);

export function showMasterLevel(board) {
  const fader = byId("master-level");
  const value = byId("master-level-value");
  let keeping = null;
  const keep = (db) => {
    clearTimeout(keeping);
    keeping = setTimeout(() => {
      const writes = [[PREFERENCE, db === -Infinity ? null : db], ...(db === -Infinity ? [] : [[AUDIBLE_PREFERENCE, db]])];
      for (const [name, kept] of writes) {
        invoke("write_preference", { name, value: kept }).catch((error) => console.warn("The master level could not be kept:", error));
      }
    }, KEEP_AFTER_MS);
  };
  board.addEventListener("master-level-changed", ({ detail: { db } }) => {
    if (fader) fader.value = String(db === -Infinity ? SILENCE_POSITION : db);
    setText(value, label(db));
    keep(db);
  });
  fader?.addEventListener("input", () => {
    const position = Number(fader.value);
    board.setMasterLevel(position <= SILENCE_POSITION ? -Infinity : position);
  });
  // The level the app was left at; without one (or without a host that keeps it), 0 dB.
  invoke("read_preferences")
    .then((preferences) => {
      const kept = preferences?.[PREFERENCE];
      if (kept === undefined) return;
      if (kept !== null) {
        board.setMasterLevel(kept);
        return;
      }
      const audible = preferences?.[AUDIBLE_PREFERENCE] ?? AUDIBLE_DEFAULT_DB;
      board.setMasterLevel(audible);
      board.notify(`The master level was left at silence; it starts at ${label(audible)}`, { kind: "info" });
    })
    .catch((error) => console.warn("The app's preferences could not be read:", error));
}
