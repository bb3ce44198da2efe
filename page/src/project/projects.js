// Saving and loading the board from the menu, and the project a show was started with.
import { invoke } from "../bridge.js";
import { errorText } from "../errors.js";
import { state } from "../state.js";
import { markSaved } from "./changes.js";
import { projectText } from "./format.js";
import { restoreProjectFromData } from "./restore.js";

// Saves the board through `command`: `save_project` asks where (Save As), `save_current_project`
// writes to the project's own file. The host answers the file written, or nothing when the user
// cancelled the dialog, which is no failure and shows nothing.
async function saveThrough(command) {
  const content = projectText(state.slots);
  try {
    const path = await invoke(command, { content });
    if (path) markSaved(content);
  } catch (error) {
    console.error("Failed to save project", error);
    alert(`Failed to save project: ${errorText(error)}`);
  }
}

export const saveProject = () => saveThrough("save_project");
export const saveCurrentProject = () => saveThrough("save_current_project");

// A loaded project is the saved state, unless clips were found elsewhere than it says: then the
// board differs from the file until a save stores the new paths.
function markRestored(moved) {
  markSaved(moved ? null : undefined);
}

export async function loadProject() {
  let text;
  try {
    text = await invoke("load_project");
  } catch (error) {
    console.error("Failed to load project", error);
    alert(`Failed to load project: ${errorText(error)}`);
    return;
  }
  // An empty answer is a cancelled dialog.
  if (!text) return;
  markRestored(await restoreProjectFromData(text));
}

// Opens the project named on the command line. A project that cannot be found or read leaves
// the board empty with a console note only; problems inside it are reported by the restore.
export async function checkStartupFile() {
  let text;
  try {
    const path = await invoke("get_startup_file");
    if (!path) {
      markSaved();
      return;
    }
    console.log("Startup file detected:", path);
    text = await invoke("read_text_file", { path });
  } catch (error) {
    console.error("Error checking startup file:", error);
    markSaved();
    return;
  }
  markRestored(await restoreProjectFromData(text));
}
