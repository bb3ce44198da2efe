// Whether the board holds changes a save would write: the board's project text against the text
// it was last saved as or loaded from. The host shows the answer in the window's title and asks
// before closing or loading over such changes, so it is told at once whenever the answer flips.
import { invoke } from "../bridge.js";
import { state } from "../state.js";
import { repeatForBoard } from "./board-pace.js";
import { projectText } from "./format.js";
import { restoreInProgress } from "./restore.js";

// The board as last saved or loaded; null while that is not known (a board brought back after
// the page's engine stopped), which counts as changed until the next save.
let savedText = null;
// Changes that come without an input event (a dropped file, a clip picked in the file dialog)
// are seen within this time, well before a hand can reach for Quit.
const CHECK_INTERVAL_MS = 250;
let reported = null;
let checkQueued = false;

export const savedBoardText = () => savedText;

export function hasChanges() {
  return projectText(state.slots) !== savedText;
}

// Tells the host when the board's state of changes differs from what it was last told.
export function noteChanges() {
  checkQueued = false;
  // A board half restored says nothing; the restore settles the answer when it ends.
  if (restoreInProgress()) return;
  const changed = hasChanges();
  if (changed === reported) return;
  reported = changed;
  invoke("project_changed", { changed }).catch((error) => {
    // Told again at the next check.
    reported = null;
    console.warn("The host could not be told of the board's changes:", error);
  });
}

// The board now matches a saved or loaded project; `text` is what was written, when a save
// wrote the board as it was before a change made while it was saving.
export function markSaved(text = projectText(state.slots)) {
  savedText = text;
  noteChanges();
}

// Checks once the page's own handlers of the event have changed what they change.
function queueCheck() {
  if (checkQueued) return;
  checkQueued = true;
  setTimeout(noteChanges, 0);
}

// Every input that can change the board is followed by a check, and a slow check runs as well
// for what changes on its own (a clip that finished loading).
export function watchChanges() {
  for (const type of ["input", "change", "click", "keyup", "pointerup", "drop"]) {
    document.addEventListener(type, queueCheck, true);
  }
  repeatForBoard(noteChanges, CHECK_INTERVAL_MS);
}
