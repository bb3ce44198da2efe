// The board survives a look at the help page: leaving for it keeps the board in the project
// format in the page's session storage, and the board page that starts next restores it instead
// of starting empty. Where storage is unavailable the board starts afresh, as it always did.
import { state } from "../state.js";
import { projectText } from "./format.js";

const SNAPSHOT_KEY = "trevalo.board-snapshot";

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
  } catch (error) {
    console.warn("The board could not be kept for the way back from the help page:", error);
  }
}

// The kept board, once: it is dropped as it is taken, so a later start begins afresh.
export function takeBoardSnapshot() {
  try {
    const store = storage();
    const text = store?.getItem(SNAPSHOT_KEY) ?? null;
    store?.removeItem(SNAPSHOT_KEY);
    return text;
  } catch {
    return null;
  }
}

// Keeps the board whenever a link to the help page is followed.
export function keepBoardOnHelpLinks() {
  for (const link of document.querySelectorAll('a[href="help.html"]')) {
    link.addEventListener("click", keepBoardSnapshot);
  }
}
