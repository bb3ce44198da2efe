// The board survives a look at the help page: leaving for it keeps the board in the project
// format in the page's session storage, and the board page that starts next restores it instead
// of starting empty. Where storage is unavailable the board starts afresh, as it always did.
import { state } from "../state.js";
import { savedBoardText } from "./changes.js";
import { projectText } from "./format.js";

const SNAPSHOT_KEY = "trevalo.board-snapshot";
// What the board was last saved as, so that its unsaved changes are still known on the way back.
const SAVED_KEY = "trevalo.saved-board";

function storage() {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function keepBoardSnapshot() {
  try {
    storage()?.setItem(SNAPSHOT_KEY, projectText(state.slots));
    const saved = savedBoardText();
    if (saved === null) storage()?.removeItem(SAVED_KEY);
    else storage()?.setItem(SAVED_KEY, saved);
  } catch (error) {
    console.warn("The board could not be kept for the way back from the help page:", error);
  }
}

// The kept board and what it was last saved as ({ board, saved }, either null), once: both are
// dropped as they are taken, so a later start begins afresh.
export function takeBoardSnapshot() {
  try {
    const store = storage();
    const board = store?.getItem(SNAPSHOT_KEY) ?? null;
    const saved = store?.getItem(SAVED_KEY) ?? null;
    store?.removeItem(SNAPSHOT_KEY);
    store?.removeItem(SAVED_KEY);
    return { board, saved };
  } catch {
    return { board: null, saved: null };
  }
}

// Keeps the board whenever a link to the help page is followed.
export function keepBoardOnHelpLinks() {
  for (const link of document.querySelectorAll('a[href="help.html"]')) {
    link.addEventListener("click", keepBoardSnapshot);
  }
}
