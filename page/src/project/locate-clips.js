// Clips a project names that are not where it says: looked for beside a project that was moved
// (a show folder copied to the venue's machine), or in a folder the user picks.
import { invoke } from "../bridge.js";
import { errorText } from "../errors.js";

// Where each of `paths` was found beside the project the host opened, at its place in the list:
// a path, or null for a clip that is where it was stored or was not found. A host that cannot
// look leaves every clip as stored, and the restore reports the ones that fail to load.
export async function findMovedClips(paths) {
  if (paths.length === 0) return [];
  try {
    const found = await invoke("find_moved_clips", { paths });
    if (Array.isArray(found) && found.length === paths.length) return found;
  } catch (error) {
    console.warn("Clips of a moved project could not be looked for:", error);
  }
  return paths.map(() => null);
}

// File > Locate Missing Clips...: every missing clip is looked for in the folder the user picks,
// or up to two levels below it, by its file name; among files of that name the host takes the one
// whose path ends most like the stored one, and never gives one file to two clips stored apart.
// The report names each slot and what it got.
export async function locateMissingClips(board) {
  if (board.showMode) {
    board.notify("Show mode: no clips are loaded. Leave show mode to locate them.", { kind: "info" });
    return;
  }
  const missing = board.slots.filter((slot) => slot.clipMissing && slot.filePath);
  if (missing.length === 0) {
    board.notify("No clip of the board is missing.", { kind: "info" });
    return;
  }
  const paths = [...new Set(missing.map((slot) => slot.filePath))];
  let found;
  try {
    found = await invoke("locate_clips", { paths });
  } catch (error) {
    console.error("Failed to locate clips", error);
    board.notify(`Failed to locate clips: ${errorText(error)}`);
    return;
  }
  // A cancelled folder dialog.
  if (!found) return;
  const located = new Map(paths.map((path, i) => [path, found[i] ?? null]));
  const loaded = [];
  const stillMissing = [];
  for (const slot of missing) {
    const stored = slot.filePath;
    const path = located.get(stored);
    const error = path ? await slot.loadFile(path, { fromProject: true }) : "not in that folder";
    if (error === null) loaded.push(`Slot ${slot.id + 1}: ${path}`);
    else stillMissing.push(`Slot ${slot.id + 1}: ${path ?? stored}: ${error}`);
  }
  const lines = [`${loaded.length} of ${missing.length} missing clips loaded${loaded.length ? ":" : "."}`, ...loaded];
  if (stillMissing.length) lines.push("Still missing:", ...stillMissing);
  board.notify(lines.join("\n"));
}
