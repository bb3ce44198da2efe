// The per-slot settings record and its defaults, read by the slot, the settings dialog and the
// project format alike.

// A fade's length, in milliseconds, until one is set (also for a project written before fades).
export const DEFAULT_FADE_MS = 100;
// The waveform view a slot starts with: the whole clip, centred. The view divides the clip by the
// zoom, so a zoom is never below 1.
export const DEFAULT_ZOOM = 1;
export const MIN_ZOOM = 1;
export const DEFAULT_ZOOM_CENTER = 0.5;

// Members a record holds only while they are set, so a board that never uses them saves exactly
// as before; each with what counts as set. Anything else takes the member out.
//   playOver     the cue plays over the others rather than stopping them
//   keepPlaying  the cue keeps playing when another cue fires (Escape still stops it)
//   name, notes  the cue's name (the card shows it instead of the file name) and notes
//   midi         the MIDI message that fires the cue as its key would (see isMidiTrigger)
const isSetText = (value) => typeof value === "string" && value.trim() !== "";
const OPTIONAL_MEMBERS = {
  playOver: (value) => value === true,
  keepPlaying: (value) => value === true,
  name: isSetText,
  notes: isSetText,
  midi: (value) => isMidiTrigger(value),
};

const MIDI_TYPES = ["note", "cc", "program"];
const inRange = (value, low, high) => Number.isInteger(value) && value >= low && value <= high;

// A MIDI trigger: { type: "note" | "cc" | "program", channel: 1-16, number: 0-127 }, nothing else.
export function isMidiTrigger(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value) && Object.keys(value).length === 3 &&
    MIDI_TYPES.includes(value.type) && inRange(value.channel, 1, 16) && inRange(value.number, 0, 127);
}

// Whether a MIDI message (as the host hands it: type, channel, number, value) fires `trigger`. A
// note-on with velocity 0 is a note-off, and a control change fires only with a value above 0;
// the velocity or value plays no other part.
export function midiFires(trigger, message) {
  if (!isMidiTrigger(trigger) || message.type !== trigger.type) return false;
  if (message.channel !== trigger.channel || message.number !== trigger.number) return false;
  return message.type === "program" || message.value > 0;
}

export const OPTIONAL_MEMBER_NAMES = Object.keys(OPTIONAL_MEMBERS);

// The longest name and notes a cue keeps, in characters: a text beyond them (from a hand-edited
// file, or pasted) is cut there, so that no text can make the board slow to open or to draw.
export const TEXT_LIMITS = { name: 200, notes: 10_000 };

// `text` cut to `limit` UTF-16 units, never between the two halves of a character.
function cut(text, limit) {
  if (text.length <= limit) return text;
  const end = /[\uD800-\uDBFF]/.test(text[limit - 1]) ? limit - 1 : limit;
  return text.slice(0, end);
}

// Writes an optional member, or takes it out when `value` does not count as set; a text is cut
// to its limit.
export function setOptionalMember(settings, name, value) {
  const limit = TEXT_LIMITS[name];
  const kept = limit && typeof value === "string" ? cut(value, limit) : value;
  if (OPTIONAL_MEMBERS[name](kept)) settings[name] = kept;
  else delete settings[name];
}

// Values an optional member may hold in a file to say it is not set.
export const isUnsetValue = (value) => value === null || value === false || (typeof value === "string" && value.trim() === "");

export function playsOver(settings) {
  return settings.playOver === true;
}

export function setPlaysOver(settings, on) {
  setOptionalMember(settings, "playOver", on);
}

export function keepsPlaying(settings) {
  return settings.keepPlaying === true;
}

// The cue's name, or null where it has none.
export function cueName(settings) {
  return isSetText(settings.name) ? settings.name : null;
}

// The first line of the cue's notes, or "".
export function notesFirstLine(settings) {
  return isSetText(settings.notes) ? settings.notes.trim().split("\n", 1)[0] : "";
}

// The member order here is the order a fresh record is written to a project file, so it must not
// be rearranged.
export function createDefaultSettings() {
  return {
    loop: false,
    volume: 1.0,
    compressorEnabled: false,
    eqEnabled: false,
    fadeInEnabled: false,
    fadeOutEnabled: false,
    fadeInMs: DEFAULT_FADE_MS,
    fadeOutMs: DEFAULT_FADE_MS,
    waveformZoom: DEFAULT_ZOOM,
    waveformZoomCenter: DEFAULT_ZOOM_CENTER,
    compressor: {
      threshold: -24,
      ratio: 4,
      attack: 0.003,
      release: 0.25,
      outGain: 0,
    },
    eq: {
      hp: { freq: 100, q: 0.7, enabled: false },
      lp: { freq: 10000, q: 0.7, enabled: false },
      bands: [200, 800, 2000, 5000].map((freq) => ({ freq, q: 1, gain: 0, type: "peaking" })),
    },
  };
}

// Size of the analyser's FFT, which the equaliser's spectrum display reads.
export const ANALYSER_FFT_SIZE = 2048;

// How long Shift+Escape takes to fade everything that plays to silence.
export const FADE_OUT_STOP_SECONDS = 2;

// The values each number of the record may take: what its control in the settings dialog offers
// and its audio node accepts. A project restore holds every number to these.
export const EQ_FREQ_RANGE = [20, 20000];
export const EQ_Q_RANGE = [0.1, 10];
export const EQ_GAIN_RANGE = [-20, 20];
export const MAX_FADE_MS = 60_000;
export const SETTING_RANGES = {
  volume: [0, 1],
  // Fade lengths in whole milliseconds, up to a minute: longer is no fade a show uses, and a
  // length beyond it would keep a cue silent while its card shows it playing.
  fadeInMs: [0, MAX_FADE_MS],
  fadeOutMs: [0, MAX_FADE_MS],
  waveformZoomCenter: [0, 1],
  compressor: {
    threshold: [-100, 0],
    ratio: [1, 20],
    attack: [0, 1],
    release: [0, 1],
    outGain: [-20, 20],
  },
  eq: {
    hp: { freq: EQ_FREQ_RANGE, q: EQ_Q_RANGE },
    lp: { freq: EQ_FREQ_RANGE, q: EQ_Q_RANGE },
    band: { freq: EQ_FREQ_RANGE, q: EQ_Q_RANGE, gain: EQ_GAIN_RANGE },
  },
};

// Writes `patch` into a settings record: nested records member by member, the equaliser's bands
// by index (a band left out of a sparse list stays as it is). An optional member not set (false,
// an empty text) is taken out, as setOptionalMember does.
export function mergeSettings(settings, patch) {
  for (const [key, value] of Object.entries(patch)) {
    if (key in OPTIONAL_MEMBERS) setOptionalMember(settings, key, value);
    else if (Array.isArray(value)) value.forEach((item, i) => item && mergeSettings(settings[key][i], item));
    else if (value && typeof value === "object") mergeSettings(settings[key], value);
    else settings[key] = value;
  }
  return settings;
}

// Whether `patch` switches a node into or out of the chain, which then has to be wired again.
export function switchesChain(patch) {
  const { eq } = patch;
  return "compressorEnabled" in patch || "eqEnabled" in patch || Boolean(eq && (eq.hp?.enabled !== undefined || eq.lp?.enabled !== undefined));
}
