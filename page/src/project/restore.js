// Restoring a project onto the board: a merge in which the file's slots are overwritten, slots
// beyond the board are appended, and no slot is removed.
import { updateSlotDurationUi } from "../engine/meter-loop.js";
import { errorText } from "../errors.js";
import { state } from "../state.js";
import { createAddSlotButton, createSlot, removeAddSlotButton } from "../views/board.js";
import { showKeyBadges } from "../views/keys.js";
import { badgeText, volumeLabel } from "../views/labels.js";
import { completeSettings, parseProject, readEntry } from "./format.js";

const byId = (id) => document.getElementById(id);

// The slot an entry names: an existing one, or the next one, which is created. Anything else
// (a gap, a negative or fractional id, a text) names no slot.
function slotForEntry(id) {
  const existing = state.slots.find((slot) => slot.id === id);
  if (existing) return existing;
  if (id !== state.slots.length) return null;
  createSlot(id);
  return state.slots[id];
}

async function applyEntry(entry) {
  const fields = readEntry(entry);
  const slot = slotForEntry(fields.id);
  if (!slot) return;
  const id = slot.id;

  const { settings, repaired } = completeSettings(entry.settings);
  if (repaired.length) {
    console.warn(`Slot ${id + 1}: settings completed from the defaults: ${repaired.join(", ")}`);
  }
  slot.settings = settings;
  slot.key = fields.key;
  slot.isMinimized = fields.isMinimized;

  byId(`slot-card-${id}`)?.classList.toggle("minimized", slot.isMinimized);
  showKeyBadges(id, badgeText(slot.key));
  const compressorSwitch = byId(`slot-comp-toggle-${id}`);
  if (compressorSwitch) compressorSwitch.checked = Boolean(settings.compressorEnabled);
  const volume = byId(`slot-vol-${id}`);
  if (volume) volume.value = settings.volume;
  const volumeValue = byId(`slot-vol-val-${id}`);
  if (volumeValue) volumeValue.textContent = volumeLabel(settings.volume);

  if (fields.filePath) {
    // Reports its own failure; the restore goes on with the next entry either way.
    await slot.loadFile(fields.filePath);
  } else {
    slot.filePath = null;
    slot.fileName = null;
    slot.buffer = null;
    for (const nameId of [`slot-name-${id}`, `slot-name-mini-${id}`]) {
      const label = byId(nameId);
      if (label) label.textContent = "Empty";
    }
  }
  // The load has just cleared the region.
  slot.regionStart = fields.regionStart;
  slot.regionEnd = fields.regionEnd;
  updateSlotDurationUi(slot);

  slot.toggleCompressor(settings.compressorEnabled);
  slot.toggleEq(settings.eqEnabled);
  slot.applySettings();
}

async function restore(jsonContent) {
  try {
    const entries = parseProject(jsonContent);
    if (!entries) return;
    for (const slot of state.slots) slot.stop();
    removeAddSlotButton();
    for (const entry of entries) await applyEntry(entry);
    createAddSlotButton();
  } catch (error) {
    console.error("Failed to restore project data", error);
    alert(`Error restoring project: ${errorText(error)}`);
    createAddSlotButton();
  }
}

// Restores run one after another: a second project chosen while the first still loads its
// clips waits for it, so two restores never write the same slots in turns.
let queue = Promise.resolve();

export function restoreProjectFromData(jsonContent) {
  const run = queue.then(() => restore(jsonContent));
  queue = run;
  return run;
}
