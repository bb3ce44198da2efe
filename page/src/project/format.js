// The project file: the board as JSON text and back. No DOM here, so the format is tested
// directly and every reader (menu load, start-up project, help round trip) checks entries the
// same way.
import {
  MIN_ZOOM, OPTIONAL_MEMBER_NAMES, SETTING_RANGES, TEXT_LIMITS, createDefaultSettings, isUnsetValue, setOptionalMember,
} from "../engine/settings.js";
import { clamp } from "../numbers.js";

// One entry per slot, members in the order a project file lists them. Entries are rebuilt from
// the slot at every save, so members a hand-edited file added to an entry are not carried over.
export function projectEntry(slot) {
  return {
    id: slot.id,
    filePath: slot.filePath,
    key: slot.key,
    settings: slot.settings,
    isMinimized: slot.isMinimized,
    regionStart: slot.regionStart,
    regionEnd: slot.regionEnd,
  };
}

// A project of `count` empty slots: the board a new show starts with.
export function emptyProjectText(count) {
  const empty = { filePath: null, key: null, isMinimized: false, regionStart: null, regionEnd: null };
  return projectText(Array.from({ length: count }, (_, id) => ({ ...empty, id, settings: createDefaultSettings() })));
}

// Two-space layout, shortest round-trip numbers, non-finite numbers as null and no final
// newline: exactly what JSON.stringify writes with an indent of two.
export function projectText(slots) {
  return JSON.stringify(slots.map(projectEntry), null, 2);
}

// The entries of a project text, or null for JSON that is not an array (which a restore ignores).
// Text that is not JSON throws the parser's error.
export function parseProject(text) {
  const data = JSON.parse(text);
  return Array.isArray(data) ? data : null;
}

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const isFiniteNumber = (value) => typeof value === "number" && Number.isFinite(value);

// Filter types the equaliser's band nodes accept.
const FILTER_TYPES = new Set([
  "lowpass",
  "highpass",
  "bandpass",
  "lowshelf",
  "highshelf",
  "peaking",
  "notch",
  "allpass",
]);

// How the restore's report names each optional member.
const OPTIONAL_MEMBER_LABELS = {
  playOver: "its \"Play over other cues\" switch is",
  keepPlaying: "its \"Keep playing\" switch is",
  name: "its name is",
  notes: "its notes are",
  midi: "its MIDI trigger is",
};

// Members an older project may lack, and what a value must be to be kept; an older board behaved
// as if it had a fresh record's values.
const OLDER_FILE_MEMBERS = [
  ["fadeInEnabled", (v) => typeof v === "boolean"],
  ["fadeOutEnabled", (v) => typeof v === "boolean"],
  ["fadeInMs", (v) => typeof v === "number"],
  ["fadeOutMs", (v) => typeof v === "number"],
  ["waveformZoom", (v) => isFiniteNumber(v) && v >= MIN_ZOOM],
  ["waveformZoomCenter", isFiniteNumber],
];

// Brings `target` in line with the shape of `defaults`: a member of the wrong kind, or a number
// that is not finite, takes the default in its place; a missing member is appended; members the
// defaults do not know are kept. Answers the dotted names of what it changed.
function completeFrom(target, defaults, prefix, changed) {
  for (const [name, fallback] of Object.entries(defaults)) {
    const value = target[name];
    const where = `${prefix}${name}`;
    if (Array.isArray(fallback)) {
      if (!Array.isArray(value)) {
        target[name] = fallback;
        changed.push(where);
        continue;
      }
      fallback.forEach((item, i) => {
        if (isObject(value[i])) completeFrom(value[i], item, `${where}.${i}.`, changed);
        else {
          value[i] = item;
          changed.push(`${where}.${i}`);
        }
      });
    } else if (isObject(fallback)) {
      if (isObject(value)) completeFrom(value, fallback, `${where}.`, changed);
      else {
        target[name] = fallback;
        changed.push(where);
      }
    } else if (!valueFits(name, value, fallback)) {
      target[name] = fallback;
      changed.push(where);
    }
  }
  return changed;
}

function valueFits(name, value, fallback) {
  if (typeof fallback === "number") return isFiniteNumber(value);
  if (name === "type") return FILTER_TYPES.has(value);
  return typeof value === typeof fallback;
}

// Holds every number of `target` named in `ranges` to its range; answers the dotted names of
// what it moved.
function holdToRanges(target, ranges, prefix, changed) {
  for (const [name, range] of Object.entries(ranges)) {
    const where = `${prefix}${name}`;
    if (Array.isArray(range)) {
      const [low, high] = range;
      const value = target[name];
      if (value < low || value > high) {
        target[name] = clamp(value, low, high);
        changed.push(where);
      }
    } else if (name === "band") {
      target.bands.forEach((band, i) => holdToRanges(band, range, `${prefix}bands.${i}.`, changed));
    } else {
      holdToRanges(target[name], range, `${where}.`, changed);
    }
  }
  return changed;
}

// The settings record a restore gives a slot: the entry's own object, with the defaults of an
// older file filled in, anything else missing or unusable taken from a fresh record, and every
// number held to what its control and audio node accept, so the chain, the meter loop and the
// dialog can use every member. `repaired` names what was changed beyond what an older file may
// lack.
export function completeSettings(raw) {
  if (!isObject(raw)) return { settings: createDefaultSettings(), repaired: ["settings"], notes: [] };
  const defaults = createDefaultSettings();
  for (const [name, fits] of OLDER_FILE_MEMBERS) {
    if (!fits(raw[name])) raw[name] = defaults[name];
  }
  // Only a member that is set is kept (a switch that is on, a text with something in it):
  // anything else reads as unset, and is not written back. A value of the wrong kind, or a text
  // over its limit, is a change the restore reports in `notes`.
  const notes = [];
  for (const name of OPTIONAL_MEMBER_NAMES) {
    if (!(name in raw)) continue;
    const before = raw[name];
    setOptionalMember(raw, name, before);
    if (!(name in raw) && !isUnsetValue(before)) notes.push(`${OPTIONAL_MEMBER_LABELS[name]} not one the board can use, left out`);
    else if (name in raw && raw[name] !== before) notes.push(`${OPTIONAL_MEMBER_LABELS[name]} longer than ${TEXT_LIMITS[name]} characters, cut`);
  }
  const repaired = completeFrom(raw, defaults, "", []);
  holdToRanges(raw, SETTING_RANGES, "", repaired);
  return { settings: raw, repaired, notes };
}

// A region bound held inside a clip of `duration` seconds (only from 0 while the clip's length is
// not known); no bound stays none.
export function boundInClip(value, duration) {
  if (value === null) return null;
  const low = Math.max(0, value);
  return duration === null ? low : Math.min(duration, low);
}

// The most slots a project may hold; a file with more entries is refused whole.
export const MAX_PROJECT_SLOTS = 4096;
// The longest path the system opens, in bytes; a longer one is no clip.
export const MAX_PATH_BYTES = 4096;

export const pathTooLong = (path) => path.length > MAX_PATH_BYTES / 3 && new TextEncoder().encode(path).length > MAX_PATH_BYTES;

// A key code is a short name ("KeyA", "NumpadEnter"); a longer text is no key.
const MAX_KEY_LENGTH = 64;

// Whether an entry can be applied at all: a project's entries are objects.
export const isEntry = isObject;

// The slot-level members of an entry as a restore applies them. A key is a key code text; a
// region bound is a finite number of seconds (an infinite bound would make playback throw).
export function readEntry(entry) {
  return {
    id: entry.id,
    filePath: typeof entry.filePath === "string" && entry.filePath !== "" ? entry.filePath : null,
    key: typeof entry.key === "string" && entry.key !== "" && entry.key.length <= MAX_KEY_LENGTH ? entry.key : null,
    isMinimized: Boolean(entry.isMinimized),
    regionStart: isFiniteNumber(entry.regionStart) ? entry.regionStart : null,
    regionEnd: isFiniteNumber(entry.regionEnd) ? entry.regionEnd : null,
  };
}
