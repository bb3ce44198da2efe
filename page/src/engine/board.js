// The board: the one owner of the slots, the audio context they play into, the slot the settings
// dialog edits, the slot waiting for a key, whether a dialog is open and whether a project is being
// restored. It counts revisions: every change a project file would keep raises the count once.
//
// Views and editors are handed the board and listen to it:
//   slot-added              detail { slot }
//   slots-removed           detail { count }: the slots from id `count` on are gone
//   edited-slot-changed     detail { slot, previous }
//   key-recording-changed   detail { slot, previous }: slot is null when the recording ended
//   dialog-changed          a dialog opened or closed
//   revised                 detail { revision }
//   restore-started, restore-progress (detail { done, total, added }), restore-ended
//   clips-opening           detail { name, done, total }: a restore has loaded `done` of the
//                           `total` clips of the project file `name` (null: a board with no file)
//   notice                  detail { text }: something the user must read
//   frame                   one frame of the meter loop has passed (see meter-loop.js)
//   standby-changed         see cue-list.js
//   show-mode-changed       detail { on }: the board was locked against edits, or unlocked
//   master-level-changed    detail { db }: the master level (see setMasterLevel)
//   midi-learning-changed   detail { slot, previous }: slot is null when the learning ended
//
// Which cues sound together is decided here too, so the rule lives in one place: a fired cue stops
// every other cue, unless it plays over them or the other keeps playing.
import { CueList } from "./cue-list.js";
import { MeterLoop } from "./meter-loop.js";
import { keepsPlaying, playsOver } from "./settings.js";
import { SoundSlot } from "./sound-slot.js";

// The master fader's range: 0 dB at the top, MASTER_FLOOR_DB at its lowest audible step, then
// silence.
export const MASTER_FLOOR_DB = -60;
const MASTER_RAMP_S = 0.02;

// A slot waiting for the next input of one kind (a key to bind, a MIDI message to learn), each
// change told with `announce(detail)` as { slot, previous }, slot null once the wait ended.
class WaitingSlot {
  #slot = null;
  #announce;

  constructor(announce) {
    this.#announce = announce;
  }

  get slot() {
    return this.#slot;
  }

  start(slot) {
    const previous = this.#slot;
    this.#slot = slot;
    this.#announce({ slot, previous });
  }

  // Answers the slot that was waiting, or null.
  end() {
    const previous = this.#slot;
    if (previous === null) return null;
    this.#slot = null;
    this.#announce({ slot: null, previous });
    return previous;
  }
}

// A master level held to the fader: whole tenths of a dB from MASTER_FLOOR_DB to 0, anything
// below it (or not a number) silence; above 0, 0.
export function masterLevel(db) {
  if (typeof db !== "number" || Number.isNaN(db) || db < MASTER_FLOOR_DB) return -Infinity;
  return Math.min(0, Math.round(db * 10) / 10);
}

export class Board extends EventTarget {
  #slots = [];
  #edited = null;
  #recording = new WaitingSlot((detail) => this.#announce("key-recording-changed", detail));
  #dialogs = new Set();
  #revision = 0;
  #restoring = 0;
  #restores = Promise.resolve();
  #notices = [];
  #showMode = false;
  #midiLearning = new WaitingSlot((detail) => this.#announce("midi-learning-changed", detail));

  constructor(audioContext) {
    super();
    this.audioContext = audioContext;
    this.meterLoop = new MeterLoop(this);
    this.cueList = new CueList(this);
    // Every slot's chain ends here: the master level, after everything a slot does.
    this.output = audioContext.createGain();
    this.output.connect(audioContext.destination);
  }

  #masterDb = 0;

  // The master level in dB: 0 down to MASTER_FLOOR_DB, below which it is silence (-Infinity).
  get masterLevelDb() {
    return this.#masterDb;
  }

  setMasterLevel(db) {
    const level = masterLevel(db);
    if (Object.is(level, this.#masterDb)) return;
    this.#masterDb = level;
    const gain = level === -Infinity ? 0 : 10 ** (level / 20);
    const now = this.audioContext.currentTime;
    // A short ramp, so a step of the fader never clicks.
    this.output.gain.cancelScheduledValues(now);
    this.output.gain.setValueAtTime(this.output.gain.value, now);
    this.output.gain.linearRampToValueAtTime(gain, now + MASTER_RAMP_S);
    this.#announce("master-level-changed", { db: level });
  }

  // The slots in id order: slot N is element N. Only ever appended to, through addSlot.
  get slots() {
    return this.#slots;
  }

  get revision() {
    return this.#revision;
  }

  // Appends the next slot, empty, and answers it; nothing while the show is locked.
  addSlot() {
    if (this.locked) return null;
    const slot = new SoundSlot(this, this.#slots.length);
    this.#slots.push(slot);
    this.#announce("slot-added", { slot });
    this.noteChange();
    return slot;
  }

  // Takes every slot from id `count` on off the board (see SoundSlot.dispose).
  removeSlotsFrom(count) {
    if (count >= this.#slots.length) return;
    const removed = this.#slots.splice(count);
    if (removed.includes(this.#edited)) this.editSlot(null);
    if (removed.includes(this.#recording.slot)) this.endKeyRecording();
    if (removed.includes(this.#midiLearning.slot)) this.endMidiLearning();
    for (const slot of removed.reverse()) slot.dispose();
    this.#announce("slots-removed", { count });
    this.noteChange();
  }

  // The slot whose MIDI trigger is the next MIDI message that can be one, or null.
  get midiLearningSlot() {
    return this.#midiLearning.slot;
  }

  learnMidiFor(slot) {
    if (!this.#showMode) this.#midiLearning.start(slot);
  }

  endMidiLearning() {
    this.#midiLearning.end();
  }

  // Show mode locks the board against edits: no loads, drops, key recording, removals or moves,
  // no settings changes from the page. Keys, GO, stop and fade work as ever.
  get showMode() {
    return this.#showMode;
  }

  // Whether the show is locked against edits: in show mode every edit of a slot or of the board
  // asks this and changes nothing, whichever view, key or tool asks for it. Bringing a board back
  // (a restore) is no edit.
  get locked() {
    return this.#showMode && !this.restoring;
  }

  setShowMode(on) {
    if (on === this.#showMode) return;
    this.#showMode = on;
    if (on) this.endKeyRecording();
    this.#announce("show-mode-changed", { on });
  }

  // Takes slot `slot` off the board: the cues after it move up one place each (their keys and
  // settings with them), and the last slot goes. Cue numbers stay dense, as the card numbers show.
  removeSlot(slot) {
    const at = this.#slots.indexOf(slot);
    if (at < 0 || this.restoring || this.#showMode) return;
    slot.clearClip();
    for (let id = at; id + 1 < this.#slots.length; id += 1) this.#slots[id].putCue(this.#slots[id + 1].takeCue());
    this.removeSlotsFrom(this.#slots.length - 1);
  }

  // Swaps the cue of `slot` with the one `step` places away (1 right, -1 left), keys and settings
  // with them; at either end of the board nothing moves.
  moveSlot(slot, step) {
    const other = this.#slots[slot.id + step];
    if (!other || this.restoring || this.#showMode) return;
    const standby = this.cueList.standby;
    const cues = [slot.takeCue(), other.takeCue()];
    slot.putCue(cues[1]);
    other.putCue(cues[0]);
    // The cue standing by keeps standing by where it went.
    if (standby === slot) this.cueList.stand(other);
    else if (standby === other) this.cueList.stand(slot);
  }

  // Moves the cue of `slot` to place `to`, the cues between moving over by one place.
  moveSlotTo(slot, to) {
    if (!this.#slots[to] || this.restoring || this.#showMode) return;
    const step = Math.sign(to - slot.id);
    for (let at = slot.id; at !== to; at += step) this.moveSlot(this.#slots[at], step);
  }

  // A change a project file would keep: slots call it for their own.
  noteChange() {
    this.#revision += 1;
    this.#announce("revised", { revision: this.#revision });
  }

  // The slot whose settings dialog was opened last; stays set after the dialog closes.
  get editedSlot() {
    return this.#edited;
  }

  editSlot(slot) {
    const previous = this.#edited;
    this.#edited = slot;
    this.#announce("edited-slot-changed", { slot, previous });
    // Whatever shows the slot's meter gets a reading at once.
    this.meterLoop.wake();
  }

  // The slot whose next key press becomes its key, or null.
  get keyRecordingSlot() {
    return this.#recording.slot;
  }

  recordKeyFor(slot) {
    if (!this.#showMode) this.#recording.start(slot);
  }

  // Ends a recording; answers the slot that was waiting, or null.
  endKeyRecording() {
    return this.#recording.end();
  }

  slotWithKey(code) {
    return this.#slots.find((slot) => slot.key === code) ?? null;
  }

  // The slot other than `slot` that holds `code` as its key, or null: a key fires one slot.
  keyOwner(slot, code) {
    return this.#slots.find((other) => other !== slot && other.key === code) ?? null;
  }

  // Dialogs are told by name; the meter loop draws every frame while any is open.
  setDialogOpen(name, open) {
    if (open === this.#dialogs.has(name)) return;
    if (open) this.#dialogs.add(name);
    else this.#dialogs.delete(name);
    this.#announce("dialog-changed");
    this.meterLoop.wake();
  }

  get dialogOpen() {
    return this.#dialogs.size > 0;
  }

  // Fires `slot` from its start. A cue set to play over the others leaves them playing; any other
  // cue stops every other one, those playing over included, but for the cues set to keep playing
  // (a bed under the scene). An empty slot fires nothing and leaves the others playing.
  fireCue(slot) {
    if (!slot.buffer) return;
    if (!playsOver(slot.settings)) {
      for (const other of this.#slots) {
        const sounding = other.activeSource || other.pausedAt !== null;
        if (other !== slot && sounding && !keepsPlaying(other.settings)) other.stop();
      }
    }
    slot.play();
  }

  // Fades one cue out over its own fade-out length where it has one on, else `seconds`.
  fadeOutCue(slot, seconds) {
    const { fadeOutEnabled, fadeOutMs } = slot.settings;
    slot.fadeOutAndStop(fadeOutEnabled && fadeOutMs > 0 ? fadeOutMs / 1000 : seconds);
  }

  stopAllCues() {
    for (const slot of this.#slots) slot.stop();
  }

  // Ends the scene softly: every cue that plays fades out over `seconds`, then stops.
  fadeOutAllCues(seconds) {
    for (const slot of this.#slots) slot.fadeOutAndStop(seconds);
  }

  // Runs `work` (a restore) once the restores before it have ended, so two restores never write the
  // same slots in turns; answers what `work` answers.
  restore(work) {
    const run = this.#restores.then(async () => {
      this.#restoring += 1;
      this.#announce("restore-started");
      try {
        return await work();
      } finally {
        this.#restoring -= 1;
        this.#announce("restore-ended");
      }
    });
    this.#restores = run.catch(() => {});
    return run;
  }

  // Whether a restore is writing the board: until it ends, the board is part old, part new.
  get restoring() {
    return this.#restoring > 0;
  }

  // How far a restore has come: `done` of `total` entries applied, `added` slots new to the board.
  restoreProgress(done, total, added) {
    this.#announce("restore-progress", { done, total, added });
  }

  // How far a restore has come with the project's clips (see clips-opening).
  clipsOpening(name, done, total) {
    this.#announce("clips-opening", { name, done, total });
  }

  // Something the user must read; shown by whoever listens, and kept for tools. `kind` is
  // "error" (a failure: it stays until dismissed) or "info" (a refusal, a device back: it leaves
  // by itself).
  notify(text, { kind = "error" } = {}) {
    const notice = { at: Date.now(), text, kind: kind === "info" ? "info" : "error" };
    this.#notices.push(notice);
    this.#announce("notice", { ...notice });
  }

  // The notices told so far, oldest first, each with its time.
  get notices() {
    return this.#notices.map((notice) => ({ ...notice }));
  }

  #announce(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }
}
