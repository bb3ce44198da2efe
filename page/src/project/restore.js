// Restoring a project onto the board: a merge in which the file's slots are overwritten, slots
// beyond the board are appended, and no slot is removed. Every entry is checked and repaired
// before any is applied, and one damaged entry or missing clip never stops the others: the clips
// that failed are reported together, once, when the restore ends.
import { ClipPrefetch } from "../engine/clip-prefetch.js";
import { stopAllCues } from "../engine/cues.js";
import { errorText } from "../errors.js";
import { state } from "../state.js";
import { appendSlot, createAddSlotButton, removeAddSlotButton } from "../views/board.js";
import { boundInClip, completeSettings, isEntry, parseProject, readEntry } from "./format.js";
import { findMovedClips } from "./locate-clips.js";

// The slot an entry names: an existing one, or the next one, which is created. Anything else
// (a gap, a negative or fractional id, a text) names no slot.
function slotForEntry(id) {
  const existing = state.slots.find((slot) => slot.id === id);
  if (existing) return existing;
  if (id !== state.slots.length) return null;
  return appendSlot();
}

// The entries as they will be applied: anything that is not an entry is left out with a warning,
// and every entry's settings are complete and inside their ranges.
function checkedEntries(entries) {
  const checked = [];
  entries.forEach((entry, index) => {
    if (!isEntry(entry)) {
      console.warn(`Project entry ${index} is not an object and was skipped:`, entry);
      return;
    }
    const { settings, repaired } = completeSettings(entry.settings);
    if (repaired.length) {
      const where = Number.isInteger(entry.id) ? `Slot ${entry.id + 1}` : `Project entry ${index}`;
      console.warn(`${where}: settings completed from the defaults: ${repaired.join(", ")}`);
    }
    checked.push({ ...readEntry(entry), settings });
  });
  return checked;
}

// The entries that name a slot (see slotForEntry), as the restore will meet them.
function entriesApplied(entries) {
  const ids = new Set(state.slots.map((slot) => slot.id));
  return entries.filter((entry) => {
    if (ids.has(entry.id)) return true;
    if (entry.id !== ids.size) return false;
    ids.add(entry.id);
    return true;
  });
}

// Applies one entry, its clip taken from `decode` (see SoundSlot.loadFile); answers the failure of
// its clip as a line of the restore's report, or null.
async function applyEntry(entry, decode) {
  const slot = slotForEntry(entry.id);
  if (!slot) return null;
  const id = slot.id;
  const { settings } = entry;
  slot.replaceSettings(settings);
  slot.setKey(entry.key);
  slot.setMinimized(entry.isMinimized);

  let failure = null;
  if (entry.filePath) {
    const error = await slot.loadFile(entry.filePath, { fromProject: true, decode });
    if (error !== null) failure = `Slot ${id + 1}: ${entry.filePath}: ${error}`;
  } else {
    slot.clearClip();
  }
  // The load has just cleared the region; the file's bounds must lie inside the clip.
  const duration = slot.buffer ? slot.buffer.duration : null;
  slot.setRegion(boundInClip(entry.regionStart, duration), boundInClip(entry.regionEnd, duration));

  slot.toggleCompressor(settings.compressorEnabled);
  slot.toggleEq(settings.eqEnabled);
  slot.applySettings();
  return failure;
}

// Entries whose clip is not where the project says, but beside the project, take the clip found
// there; answers a report line for each.
async function takeMovedClips(entries) {
  const withClips = entries.filter((entry) => entry.filePath);
  const found = await findMovedClips(withClips.map((entry) => entry.filePath));
  const lines = [];
  withClips.forEach((entry, index) => {
    if (!found[index]) return;
    entry.filePath = found[index];
    lines.push(`Slot ${entry.id + 1}: ${entry.filePath} (found beside the project)`);
  });
  return lines;
}

// The restore's report: the clips that failed, then the clips found beside a moved project.
function report(failures, moved) {
  const lines = [];
  if (failures.length) {
    lines.push(failures.length === 1 ? "A clip of the project could not be loaded:" : `${failures.length} clips of the project could not be loaded:`);
    lines.push(...failures);
  }
  if (moved.length) {
    lines.push(moved.length === 1 ? "A clip was not where the project says and was found beside the project:" : `${moved.length} clips were not where the project says and were found beside the project:`);
    lines.push(...moved);
  }
  if (lines.length) alert(lines.join("\n"));
}

// Answers whether clips were found beside the project, which changes the board from the file.
async function restore(jsonContent) {
  let entries;
  try {
    entries = parseProject(jsonContent);
  } catch (error) {
    console.error("Failed to restore project data", error);
    alert(`Error restoring project: ${errorText(error)}`);
    return false;
  }
  if (!entries) return false;
  stopAllCues();
  removeAddSlotButton();
  const failures = [];
  const applied = entriesApplied(checkedEntries(entries));
  const moved = await takeMovedClips(applied);
  // Each slot's clip is read and decoded while the slots before it are applied.
  const withClips = applied.filter((entry) => entry.filePath);
  const prefetch = new ClipPrefetch(withClips.map((entry) => entry.filePath), state.audioContext);
  for (const entry of applied) {
    const index = withClips.indexOf(entry);
    const decode = (path, context, abandoned) => prefetch.take(index, abandoned);
    try {
      const failure = await applyEntry(entry, decode);
      if (failure) failures.push(failure);
    } catch (error) {
      // Checked entries should never fail; should one, the rest of the board still comes back.
      console.error("Failed to restore project data", error);
      failures.push(`Slot ${entry.id + 1}: ${errorText(error)}`);
    }
  }
  prefetch.stop();
  createAddSlotButton();
  report(failures, moved);
  return moved.length > 0;
}

// Restores run one after another: a second project chosen while the first still loads its clips
// waits for it, so two restores never write the same slots in turns. Each answers whether clips
// were found beside a moved project.
let queue = Promise.resolve();

export function restoreProjectFromData(jsonContent) {
  const run = queue.then(() => restore(jsonContent));
  queue = run;
  return run;
}
