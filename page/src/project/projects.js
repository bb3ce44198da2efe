// Saving and loading the board from the menu, and the project a show was started with.
import { invoke } from "../bridge.js";
import { errorText } from "../errors.js";
import { state } from "../state.js";
import { projectText } from "./format.js";
import { restoreProjectFromData } from "./restore.js";

export async function saveProject() {
  try {
    // A cancelled dialog answers like a save; either way there is nothing to show.
    await invoke("save_project", { content: projectText(state.slots) });
  } catch (error) {
    console.error("Failed to save project", error);
    alert(`Failed to save project: ${errorText(error)}`);
  }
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
  await restoreProjectFromData(text);
}

// Opens the project named on the command line. A project that cannot be found or read leaves
// the board empty with a console note only; problems inside it are reported by the restore.
export async function checkStartupFile() {
  let text;
  try {
    const path = await invoke("get_startup_file");
    if (!path) return;
    console.log("Startup file detected:", path);
    text = await invoke("read_text_file", { path });
  } catch (error) {
    console.error("Error checking startup file:", error);
    return;
  }
  await restoreProjectFromData(text);
}
