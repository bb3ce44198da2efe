// The board survives a look at the help page: leaving for it keeps the board in the project
// format in the page's session storage, with whether it was unsaved, and the board page that starts
// next restores it instead of starting empty. Where storage is unavailable the board starts
// afresh, as it always did.
import { projectText } from "./format.js";

const SNAPSHOT_KEY = "trevalo.board-snapshot";
// Present while the kept board held unsaved changes.
const UNSAVED_KEY = "trevalo.board-unsaved";

function storage() {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

function keepBoardSnapshot(board, project) {
  try {
    storage()?.setItem(SNAPSHOT_KEY, projectText(board.slots));
    if (project.unsaved) storage()?.setItem(UNSAVED_KEY, "1");
    else storage()?.removeItem(UNSAVED_KEY);
  } catch (error) {
    console.warn("The board could not be kept for the way back from the help page:", error);
  }
}

// The kept board and whether it was unsaved ({ board, unsaved }, board null without one), once:
// both are dropped as they are taken, so a later start begins afresh.
export function takeBoardSnapshot() {
  try {
    const store = storage();
    const board = store?.getItem(SNAPSHOT_KEY) ?? null;
    const unsaved = Boolean(store?.getItem(UNSAVED_KEY));
    store?.removeItem(SNAPSHOT_KEY);
    store?.removeItem(UNSAVED_KEY);
    return { board, unsaved };
  } catch {
    return { board: null, unsaved: false };
  }
}

// Keeps the board whenever a link to the help page is followed.
export function keepBoardOnHelpLinks(board, project) {
  for (const link of document.querySelectorAll('a[href="help.html"]')) {
    link.addEventListener("click", () => keepBoardSnapshot(board, project));
  }
}
