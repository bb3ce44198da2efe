// Restoring a project onto the board: the board becomes the project. The file's slots are
// written, slots it skips below its last are emptied, slots beyond its last are removed, and
// slots beyond the board are appended.
// Every entry is checked and repaired before any is applied, and one damaged entry or missing clip
// never stops the others: what failed or was left out is reported together, once, when the
// restore ends. A text that is not a project at all changes nothing and says why.
import { ClipPrefetch } from "../engine/clip-prefetch.js";
import { isReservedKey } from "../engine/key-codes.js";
import { keyLabel } from "../engine/key-labels.js";
import { errorText } from "../errors.js";
import { createDefaultSettings } from "../engine/settings.js";
import { fileNameOf } from "../engine/sound-slot.js";
import { MAX_PATH_BYTES, MAX_PROJECT_SLOTS, boundInClip, completeSettings, isEntry, parseProject, pathTooLong, readEntry } from "./format.js";
import { findMovedClips } from "./locate-clips.js";

// The slot an entry names; slots up to it are made (empty) where the board is shorter.
function slotForEntry(board, id) {
  while (board.slots.length <= id) board.addSlot();
  return board.slots[id];
}

const idText = (id) => String(JSON.stringify(id)).slice(0, 40);

// The entries as they will be applied, in slot order whatever their order in the file: each slot's
// first entry, its settings complete and inside their ranges. What is left out is noted for the
// restore's report: entries that are not objects, ids that name no slot, a second entry of a slot.
function checkedEntries(entries, notes) {
  const kept = new Map();
  entries.forEach((entry, index) => {
    if (!isEntry(entry)) {
      console.warn(`Project entry ${index} is not an object and was skipped:`, entry);
      notes.push(`Project entry ${index + 1}: not a slot, skipped`);
      return;
    }
    const { id } = entry;
    if (!Number.isInteger(id) || id < 0 || id >= MAX_PROJECT_SLOTS) {
      notes.push(`Project entry ${index + 1}: id ${idText(id)} names no slot, skipped`);
      return;
    }
    if (kept.has(id)) {
      notes.push(`Slot ${id + 1}: a second entry for it was skipped`);
      return;
    }
    const { settings, repaired, notes: settingNotes } = completeSettings(entry.settings);
    if (repaired.length) console.warn(`Slot ${id + 1}: settings completed from the defaults: ${repaired.join(", ")}`);
    for (const text of settingNotes) notes.push(`Slot ${id + 1}: ${text}`);
    const read = readEntry(entry);
    if (read.filePath && pathTooLong(read.filePath)) {
      notes.push(`Slot ${id + 1}: its clip's path is longer than ${MAX_PATH_BYTES} bytes, left out`);
      read.filePath = null;
    }
    kept.set(id, { ...read, settings });
  });
  return [...kept.values()].sort((a, b) => a.id - b.id);
}

// A key fires one slot, and Escape and the modifiers are the board's own: a key the board keeps,
// or one an earlier entry holds, is dropped from the entry and noted.
function checkKeys(entries, notes) {
  const owners = new Map();
  for (const entry of entries) {
    if (!entry.key) continue;
    const owner = owners.get(entry.key);
    if (isReservedKey(entry.key)) notes.push(`Slot ${entry.id + 1}: key ${keyLabel(entry.key)} is the board's own, dropped`);
    else if (owner !== undefined) notes.push(`Slot ${entry.id + 1}: key ${keyLabel(entry.key)} is already used by Slot ${owner + 1}, dropped`);
    else {
      owners.set(entry.key, entry.id);
      continue;
    }
    entry.key = null;
  }
}

// The entries with an empty one for each slot the project leaves out below its last one; each
// such slot is noted.
function fillGaps(entries, notes) {
  const byId = new Map(entries.map((entry) => [entry.id, entry]));
  const count = entries.length ? entries[entries.length - 1].id + 1 : 0;
  return Array.from({ length: count }, (_, id) => {
    if (byId.has(id)) return byId.get(id);
    notes.push(`Slot ${id + 1}: not in the project, left empty`);
    return { id, filePath: null, key: null, isMinimized: false, regionStart: null, regionEnd: null, settings: createDefaultSettings() };
  });
}

// Applies one entry, its clip taken from `decode` (see SoundSlot.loadFile); answers the failure of
// its clip as a line of the restore's report, or null.
async function applyEntry(board, entry, decode) {
  const slot = slotForEntry(board, entry.id);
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

// The longest the restore holds the page's thread before it lets events through.
const TURN_MS = 16;

// The longest report: a project with thousands of damaged entries still gives a dialog that fits.
const REPORT_LINES = 20;

function section(lines, one, many, items) {
  if (!items.length) return;
  lines.push(items.length === 1 ? one : many(items.length), ...items);
}

// The restore's report: the clips that failed, the clips found beside a moved project, then what
// the restore changed or left out of the file; at most REPORT_LINES lines and "and N more".
function report(board, failures, moved, notes) {
  const lines = [];
  section(lines, "A clip of the project could not be loaded:", (n) => `${n} clips of the project could not be loaded:`, failures);
  section(lines, "A clip was not where the project says and was found beside the project:",
    (n) => `${n} clips were not where the project says and were found beside the project:`, moved);
  section(lines, "The project was opened with a change:", (n) => `The project was opened with ${n} changes:`, notes);
  if (!lines.length) return;
  const shown = lines.length > REPORT_LINES ? [...lines.slice(0, REPORT_LINES - 1), `and ${lines.length - REPORT_LINES + 1} more`] : lines;
  board.notify(shown.join("\n"));
}

// Refuses a project that cannot be opened as written: the board stays as it was. A loaded
// project's refusal keeps its fixed phrase and names the file after it.
function refuse(board, { source, loaded }, reason) {
  if (loaded) board.notify(`Error restoring project: ${source ? `${source}: ` : ""}${reason}`);
  else board.notify(source ? `Could not open ${source}: ${reason}` : `Error restoring project: ${reason}`);
  return { opened: false, changed: false };
}

// Answers whether the project was opened, and whether the board now differs from its file (clips
// found beside a moved project, entries or keys left out, slots made for gaps). `source` names the
// file in what a refusal says; `loaded` tells a project the user loaded from the start-up one.
async function restore(board, jsonContent, origin) {
  let entries;
  try {
    entries = parseProject(jsonContent);
  } catch (error) {
    console.error("Failed to restore project data", error);
    return refuse(board, origin, errorText(error));
  }
  if (!entries) return refuse(board, origin, "it holds no list of slots");
  if (entries.length > MAX_PROJECT_SLOTS) {
    return refuse(board, origin, `it has ${entries.length} entries, and a project holds at most ${MAX_PROJECT_SLOTS} slots`);
  }
  board.stopAllCues();
  const failures = [];
  const notes = [];
  const named = checkedEntries(entries, notes);
  checkKeys(named, notes);
  const applied = fillGaps(named, notes);
  // The slots beyond the project go, their audio with them, before its clips decode.
  board.removeSlotsFrom(applied.length);
  const moved = await takeMovedClips(applied);
  // The audio the project replaces goes before its clips decode: a board's audio is never held
  // twice over.
  for (const slot of board.slots) slot.releaseAudio();
  // Each slot's clip is read and decoded while the slots before it are applied.
  const withClips = applied.filter((entry) => entry.filePath);
  const prefetch = new ClipPrefetch(withClips.map((entry) => entry.filePath), board.audioContext);
  const clipIndex = new Map(withClips.map((entry, index) => [entry, index]));
  const added = applied.length - board.slots.length;
  board.restoreProgress(0, applied.length, added);
  // The cards already on the board name their new clip as loading at once; cards made as the
  // restore goes start their load as they come.
  for (const entry of withClips) board.slots[entry.id]?.expectClip(entry.filePath);
  const name = origin.source ? fileNameOf(origin.source) : null;
  let clipsDone = 0;
  if (withClips.length) board.clipsOpening(name, 0, withClips.length);
  let turn = performance.now();
  for (const [done, entry] of applied.entries()) {
    // A board of thousands of slots takes seconds to build: keys get their turn between slots.
    if (performance.now() - turn > TURN_MS) {
      board.restoreProgress(done, applied.length, added);
      await new Promise((resolve) => setTimeout(resolve, 0));
      turn = performance.now();
    }
    const index = clipIndex.get(entry);
    const decode = (path, context, abandoned) => prefetch.take(index, abandoned);
    try {
      const failure = await applyEntry(board, entry, decode);
      if (failure) failures.push(failure);
    } catch (error) {
      // Checked entries should never fail; should one, the rest of the board still comes back.
      console.error("Failed to restore project data", error);
      failures.push(`Slot ${entry.id + 1}: ${errorText(error)}`);
    }
    if (entry.filePath) {
      clipsDone += 1;
      board.clipsOpening(name, clipsDone, withClips.length);
    }
  }
  prefetch.stop();
  report(board, failures, moved, notes);
  return { opened: true, changed: moved.length > 0 || notes.length > 0 };
}

// Restores `jsonContent` onto `board` once the board's earlier restores have ended (see
// Board.restore). Answers as restore().
export function restoreProject(board, jsonContent, { source, loaded } = {}) {
  return board.restore(() => restore(board, jsonContent, { source, loaded }));
}
