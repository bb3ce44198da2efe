// Saving and loading the board from the menu, and the project a show was started with.
import { invoke } from "../bridge.js";
import { errorText } from "../errors.js";
import { emptyProjectText, projectText } from "./format.js";
import { restoreProject } from "./restore.js";

// Saves the board through `command`: `save_project` asks where (Save As), `save_current_project`
// writes to the project's own file. The host answers the file written, or nothing when the user
// cancelled the dialog, which is no failure and shows nothing.
// A save the host asked for (to close or load once it has written) carries the host's token back.
// The board is saved as it was when the save began: a change made while it saves stays unsaved.
async function saveThrough({ board, project }, command, event) {
  const revision = board.revision;
  const content = projectText(board.slots);
  const token = event?.payload?.token;
  project.noteSaving(revision);
  try {
    const path = await invoke(command, Number.isInteger(token) ? { content, token, revision } : { content, revision });
    if (path) project.markSaved(revision, content);
  } catch (error) {
    console.error("Failed to save project", error);
    board.notify(`Failed to save project: ${errorText(error)}`);
  } finally {
    project.noteSaving(null);
  }
}

// `show` is { board, project }: the board and its document. Save As asks where through a dialog,
// which show mode keeps closed.
export function saveProject(show, event) {
  if (show.board.showMode) {
    show.board.notify(SHOW_MODE_REFUSALS.dialog, { kind: "info" });
    return Promise.resolve();
  }
  return saveThrough(show, "save_project", event);
}
export const saveCurrentProject = (show, event) => saveThrough(show, "save_current_project", event);

// A loaded project is the saved state, unless the restore changed the board from the file (clips
// found elsewhere than it says, entries or keys left out): then it differs until a save. The host
// names the project's file in the title, and saves to it, only once the page has opened it; a
// refused file leaves the project as it was.
function settle(project, { opened, changed }) {
  invoke("project_opened", { opened }).catch((error) => console.warn("The host could not be told of the project:", error));
  if (!opened) return;
  if (changed) project.markUnsaved();
  else project.markSaved();
}

// The file the host handed over to open, named in what a refusal says; without the host's word
// the refusal still stands.
const offeredFile = () => invoke("project_offer").catch(() => null);

// What the board says when show mode keeps something from happening over the show: a load (from
// the menu or a dropped file), a new project, a host dialog, or a first Quit.
export const SHOW_MODE_REFUSALS = {
  load: "Show mode: no project is loaded. Leave show mode to load one.",
  new: "Show mode: the show stays. Leave show mode to start a new one.",
  dialog: "Show mode: no dialog opens over the show. Leave show mode to use it.",
  quit: "Show mode: press Ctrl+Q or close the window again within 3 seconds to quit.",
};

export async function loadProject({ board, project }) {
  if (board.showMode) {
    board.notify(SHOW_MODE_REFUSALS.load, { kind: "info" });
    return;
  }
  let text;
  try {
    text = await invoke("load_project");
  } catch (error) {
    console.error("Failed to load project", error);
    const source = await offeredFile();
    board.notify(`Failed to load project: ${source ? `${source}: ` : ""}${errorText(error)}`);
    settle(project, { opened: false });
    return;
  }
  // An empty answer is a cancelled dialog.
  if (!text) return;
  settle(project, await restoreProject(board, text, { source: await offeredFile(), loaded: true }));
}

// Opens the project named on the command line. One that cannot be found, read or opened as
// written leaves the board empty and says why, naming the file; the title then names no file, so
// a save cannot overwrite it.
export async function checkStartupFile({ board, project }) {
  let path;
  let text;
  try {
    path = await invoke("get_startup_file");
    if (!path) {
      project.markSaved();
      return;
    }
    console.log("Startup file detected:", path);
    text = await invoke("read_text_file", { path });
  } catch (error) {
    console.error("Error checking startup file:", error);
    if (path) board.notify(`Could not open ${path}: ${errorText(error)}`);
    settle(project, { opened: false });
    project.markSaved();
    return;
  }
  const restored = await restoreProject(board, text, { source: path });
  settle(project, restored);
  if (!restored.opened) project.markSaved();
}

// The slots a new show starts with, as the board page starts with.
const NEW_SHOW_SLOTS = 8;

// File > New Project, once the host has asked about unsaved changes: the board becomes eight empty
// slots, and the host then leaves the project's file (the title names none, a save asks where).
export async function newProject({ board, project }) {
  if (board.showMode) {
    board.notify(SHOW_MODE_REFUSALS.new, { kind: "info" });
    return;
  }
  await restoreProject(board, emptyProjectText(NEW_SHOW_SLOTS));
  try {
    await invoke("new_project");
  } catch (error) {
    console.error("The host could not leave the project's file:", error);
  }
  project.markSaved();
}

// A project whose opening ended the page's engine is not opened again on its own; the board the
// new page started with is the one before it. Says so, naming the file.
export async function tellInterruptedOpening(board) {
  const path = await invoke("take_interrupted_opening").catch(() => null);
  if (path) board.notify(`Could not open ${path}: the board page stopped while opening it, so it was not opened again`);
}
