// A slot's card: its markup, its elements looked up once, the slot drawn from the slot's own
// events, and the controls that act on that slot alone (volume, compressor switch, seek slider,
// minimise and expand). What a card starts on the board (settings, Load, key recording) is wired
// by the board view.
//
// Every card carries both views of its slot, the full view and the mini view; the card's
// `minimized` class picks the visible one, so whatever is drawn reaches both and a view switch
// never shows stale text.
import { playableLength, progressElapsed } from "../engine/region.js";
import { FADE_OUT_STOP_SECONDS, cueName, keepsPlaying, notesFirstLine, playsOver } from "../engine/settings.js";
import { NO_CLIP_NAME } from "../engine/sound-slot.js";
import { formatTime } from "../engine/time-format.js";
import { observedWidth, setText } from "./dom.js";
import { keyLabel } from "../engine/key-labels.js";
import { RECORDING_BADGE_TEXT, volumeLabel } from "./labels.js";
import { midiText } from "./remote.js";

// The seek slider's step once a clip is in.
const LOADED_SEEK_STEP = 0.01;

// The marks of how a cue plays, each shown while its setting is on: [name in the ids, icon
// classes, title, word]. The mini view shows their icons; the full view a line of them with
// their words, under the cue's name.
const CUE_MARKS = [
  ["over", "bi-layers play-over-mark", "Plays over other cues", "Over"],
  ["keep", "bi-pin-angle-fill keep-playing-mark", "Keeps playing when another cue fires", "Keep"],
  ["fade-in", "bi-arrow-up-right fade-mark", "Fades in", "Fade in"],
  ["fade-out", "bi-arrow-down-right fade-mark", "Fades out", "Fade out"],
];

function miniMarks(i) {
  return CUE_MARKS.map(([name, classes, title]) =>
    `<i id="slot-${name}-mini-${i}" class="bi ${classes} me-2" title="${title}" hidden></i>`).join("\n");
}

function fullMarks(i) {
  const marks = CUE_MARKS.map(([name, classes, title, word]) =>
    `<span id="slot-${name}-${i}" class="cue-mark" title="${title}" hidden><i class="bi ${classes}"></i> ${word}</span>`);
  return `<div class="cue-marks text-center mb-2">${marks.join("\n")}</div>`;
}

// The card's markup as a new slot shows it. Ids end in the slot id; texts are fixed, so nothing
// user-made is parsed.
function cardMarkup(i) {
  return `
    <div class="slot-content-mini">
      <div class="d-flex align-items-center flex-grow-1 overflow-hidden">
        <span class="slot-number slot-number-mini me-2" title="Stand cue ${i + 1} by">${i + 1}</span>
        <span id="slot-key-mini-${i}" class="badge bg-secondary key-badge key-badge-mini me-2"
          title="Click to bind key">-</span>
${miniMarks(i)}
        <i id="slot-midi-mini-${i}" class="bi bi-music-note-beamed midi-mark me-2" hidden></i>
        <span id="slot-name-mini-${i}" class="text-truncate fw-bold me-2 slot-name-mini">${NO_CLIP_NAME}</span>
      </div>
      <div class="d-flex align-items-center">
        <span class="playing-mark playing-mark-mini me-2"><i class="bi bi-play-fill playing-icon"></i
          ><span id="slot-time-left-mini-${i}" class="playing-left"></span></span>
        <button type="button" class="btn btn-settings btn-settings-mini me-2" title="Settings"
          ><i class="bi bi-gear-fill"></i></button>
        <button type="button" class="btn-toggle-view" data-action="expand" title="Expand"
          ><i class="bi bi-arrows-angle-expand"></i></button>
      </div>
    </div>
    <div class="slot-content-full p-3">
      <div class="d-flex justify-content-between align-items-center mb-3">
        <div class="d-flex align-items-center overflow-hidden">
          <span class="slot-number me-2" title="Stand cue ${i + 1} by">${i + 1}</span>
          <span id="slot-key-${i}" class="badge bg-secondary key-badge key-badge-full p-2"
            title="Click to bind key">-</span>
          <i id="slot-midi-${i}" class="bi bi-music-note-beamed midi-mark ms-2" hidden></i>
        </div>
        <div class="d-flex align-items-center">
          <button type="button" class="btn btn-primary btn-settings btn-settings-full me-2" title="Settings"
            ><i class="bi bi-gear-fill"></i></button>
          <div class="dropdown card-menu me-1">
            <button type="button" class="btn-toggle-view" data-bs-toggle="dropdown" aria-expanded="false"
              title="Move or remove this slot"><i class="bi bi-three-dots-vertical"></i></button>
            <ul class="dropdown-menu dropdown-menu-end">
              <li><button type="button" class="dropdown-item" data-slot-action="left">Move left</button></li>
              <li><button type="button" class="dropdown-item" data-slot-action="right">Move right</button></li>
              <li><button type="button" class="dropdown-item text-danger" data-slot-action="remove">Remove slot</button></li>
            </ul>
          </div>
          <button type="button" class="btn-toggle-view" data-action="minimize" title="Minimize"
            ><i class="bi bi-arrows-angle-contract"></i></button>
        </div>
      </div>
      <div id="slot-name-${i}" class="text-truncate fw-bold mb-3 text-center fs-5">${NO_CLIP_NAME}</div>
      ${fullMarks(i)}
      <div id="slot-problem-${i}" class="slot-problem text-truncate text-center mb-3" hidden></div>
      <div id="slot-notes-${i}" class="slot-notes text-truncate text-center mb-2" hidden></div>
      <div id="slot-empty-controls-${i}" class="text-center mb-3">
        <button type="button" class="btn btn-success btn-lg btn-load-quick w-100"
          ><i class="bi bi-folder-plus"></i> Load</button>
        <button type="button" class="btn btn-outline-danger btn-sm btn-locate-missing w-100 mt-2"
          ><i class="bi bi-search"></i> Locate Missing Clips...</button>
      </div>
      <div class="slot-times d-flex justify-content-between align-items-center text-muted px-1">
        <span id="slot-time-elapsed-${i}" class="slot-time">0:00</span>
        <span class="playing-mark"><i class="bi bi-play-fill playing-icon"></i
          ><span class="playing-word">Playing</span><span id="slot-time-left-${i}" class="playing-left"></span></span>
        <span id="slot-time-total-${i}" class="slot-time">0:00</span>
      </div>
      <input type="range" id="slot-seek-${i}" class="form-range mb-2" min="0" value="0" step="0.1" disabled />
      <div class="btn-group btn-group-sm w-100 mb-3 cue-buttons" role="group" aria-label="Cue ${i + 1}" hidden>
        <button type="button" class="btn btn-outline-secondary" data-cue="play" title="Play this cue (by the board's rule)"
          ><i class="bi bi-play-fill"></i></button>
        <button type="button" class="btn btn-outline-secondary" data-cue="pause" title="Pause or resume this cue"
          ><i class="bi bi-pause-fill"></i></button>
        <button type="button" class="btn btn-outline-secondary" data-cue="fade" title="Fade this cue out (Shift and its key)"
          ><i class="bi bi-volume-down-fill"></i></button>
        <button type="button" class="btn btn-outline-secondary" data-cue="stop" title="Stop this cue"
          ><i class="bi bi-stop-fill"></i></button>
      </div>
      <div class="mb-1 d-flex justify-content-between">
        <small class="text-muted">Volume</small>
        <small id="slot-vol-val-${i}" class="text-muted">0.0 dB</small>
      </div>
      <input type="range" id="slot-vol-${i}" class="form-range mb-3" min="0" max="1" step="0.01" value="1" />
      <div class="mb-1 d-flex justify-content-between align-items-center">
        <small class="text-muted">Gain Reduction<span id="slot-gr-val-${i}" class="fw-normal"
          style="margin-left: 5px">0.0 dB</span></small>
        <div class="form-check form-switch" title="Toggle Compressor">
          <input type="checkbox" id="slot-comp-toggle-${i}" class="form-check-input" />
        </div>
      </div>
      <div class="meter-container" title="Gain Reduction">
        <div id="slot-meter-${i}" class="meter-bar" style="width: 0%"></div>
      </div>
    </div>`;
}

// The card element of slot `i`, showing a new slot.
export function createCardElement(i) {
  const card = document.createElement("div");
  card.className = "card slot-card";
  card.id = `slot-card-${i}`;
  card.innerHTML = cardMarkup(i);
  return card;
}

// A bar is written only when it moves by a pixel of its track or more, or comes to an end of it
// (a meter at rest reads exactly 0): a steady reduction wobbles by fractions of a pixel from one
// frame to the next, and every write repaints the bar.
function setWidth(element, percent) {
  const width = `${percent}%`;
  if (element.style.width === width) return;
  const track = element.parentElement ? observedWidth(element.parentElement) : 0;
  const shown = Number.parseFloat(element.style.width);
  const atEnd = percent === 0 || percent === 100;
  if (!atEnd && track > 0 && Math.abs(shown - percent) < 100 / track) return;
  element.style.width = width;
}

// Draws a slot on its card from the slot's events and the board's, until destroyed. `times` is
// the board view's choice of time shown: { shown: "elapsed" or "remaining", switch() }.
export class CardView {
  #board;
  #times;
  #slot;
  #card;
  #els;
  // Ends every subscription and listener of the view at once.
  #ending = new AbortController();
  // The time played that the label shows, in seconds: 0 while the slot does not play.
  #elapsed = 0;

  constructor(board, slot, card, times) {
    this.#board = board;
    this.#times = times;
    this.#slot = slot;
    this.#card = card;
    const id = slot.id;
    const find = (selector) => card.querySelector(selector);
    this.#els = {
      names: [find(`#slot-name-${id}`), find(`#slot-name-mini-${id}`)],
      problem: find(`#slot-problem-${id}`),
      notes: find(`#slot-notes-${id}`),
      numbers: [...this.#card.querySelectorAll(".slot-number")],
      cueButtons: [...this.#card.querySelectorAll("[data-cue]")],
      badges: [find(`#slot-key-${id}`), find(`#slot-key-mini-${id}`)],
      marks: new Map(CUE_MARKS.map(([name]) => [name, [find(`#slot-${name}-${id}`), find(`#slot-${name}-mini-${id}`)]])),
      playingWord: find(".playing-word"),
      timesLeft: [find(`#slot-time-left-${id}`), find(`#slot-time-left-mini-${id}`)],
      midiMarks: [find(`#slot-midi-${id}`), find(`#slot-midi-mini-${id}`)],
      elapsed: find(`#slot-time-elapsed-${id}`),
      total: find(`#slot-time-total-${id}`),
      seek: find(`#slot-seek-${id}`),
      volume: find(`#slot-vol-${id}`),
      volumeText: find(`#slot-vol-val-${id}`),
      compressor: find(`#slot-comp-toggle-${id}`),
      reductionText: find(`#slot-gr-val-${id}`),
      meter: find(`#slot-meter-${id}`),
      minimize: find('[data-action="minimize"]'),
      expand: find('[data-action="expand"]'),
    };
    this.#listen();
    this.#wireControls();
    this.redrawTime();
    this.#drawStandby();
  }

  // Stops drawing the slot and lets go of the card's controls.
  destroy() {
    this.#ending.abort();
  }

  #showKey() {
    for (const badge of this.#els.badges) {
      badge.textContent = keyLabel(this.#slot.key);
      badge.title = this.#slot.key ? `${this.#slot.key}: click to bind another key` : "Click to bind key";
      badge.classList.remove("recording");
    }
  }

  #showKeyRecording() {
    for (const badge of this.#els.badges) {
      badge.textContent = RECORDING_BADGE_TEXT;
      badge.classList.add("recording");
    }
  }

  #listen() {
    const { signal } = this.#ending;
    const on = (type, draw) => this.#slot.addEventListener(type, draw, { signal });
    on("clip-changed", () => this.#drawClip());
    on("probed", (event) => this.#drawProbed(event.detail.duration));
    on("loaded", () => this.#drawLoaded());
    on("unloaded", () => this.#drawUnloaded());
    on("length-changed", () => this.#drawLength());
    on("loading-changed", () => this.#card.classList.toggle("loading", this.#slot.loading));
    on("started", () => {
      this.#card.classList.remove("paused", "fading");
      this.#card.classList.add("playing");
      setText(this.#els.playingWord, "Playing");
    });
    // The card stays marked as playing while the sound fades, until it has ended.
    on("fading", () => {
      this.#card.classList.add("fading");
      setText(this.#els.playingWord, "Fading");
    });
    on("stopped", () => this.#drawStopped());
    on("paused", () => this.#drawPaused());
    on("settings-changed", ({ detail }) => {
      this.#drawSettings();
      if (!detail?.patch || "name" in detail.patch || "notes" in detail.patch) this.#drawClip();
    });
    on("key-changed", () => this.#showKey());
    on("minimized-changed", () => {
      this.#card.classList.toggle("minimized", this.#slot.isMinimized);
      this.#board.meterLoop.wake();
    });
    this.#board.addEventListener("standby-changed", ({ detail }) => {
      if (detail.slot === this.#slot || detail.previous === this.#slot) this.#drawStandby();
    }, { signal });
    this.#board.addEventListener("key-recording-changed", ({ detail }) => {
      if (detail.slot === this.#slot) this.#showKeyRecording();
      else if (detail.previous === this.#slot) this.#showKey();
    }, { signal });
    on("progress", (event) => this.#drawProgress(event.detail));
    on("reduction", (event) => this.#drawReduction(event.detail));
  }

  // The full view's name becomes a field: Enter or leaving it keeps the text as the cue's name
  // (an empty text goes back to the file name), Escape leaves the name as it was.
  #renameInPlace() {
    const element = this.#els.names[0];
    if (element.isContentEditable || this.#board.showMode) return;
    const before = element.textContent;
    element.contentEditable = "plaintext-only";
    element.classList.add("renaming");
    element.focus();
    document.getSelection()?.selectAllChildren(element);
    const finish = (keep) => {
      element.removeEventListener("keydown", onKey);
      element.removeEventListener("blur", onBlur);
      element.contentEditable = "false";
      element.classList.remove("renaming");
      const text = element.textContent.trim();
      if (keep && text !== before) this.#slot.update({ name: text === this.#slot.fileName ? "" : text });
      else this.#drawClip();
    };
    const onKey = (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        element.blur();
      } else if (event.key === "Escape") {
        finish(false);
      }
    };
    const onBlur = () => finish(true);
    element.addEventListener("keydown", onKey);
    element.addEventListener("blur", onBlur);
  }

  #drawStandby() {
    this.#card.classList.toggle("standby", this.#board.cueList.standby === this.#slot);
  }

  #drawClip() {
    const { fileName, clipMissing, clipError, settings } = this.#slot;
    const name = cueName(settings);
    for (const element of this.#els.names) {
      element.textContent = name ?? fileName;
      element.title = name === null ? "" : fileName;
    }
    const notes = notesFirstLine(settings);
    setText(this.#els.notes, notes);
    this.#els.notes.hidden = notes === "";
    this.#card.classList.toggle("clip-missing", clipMissing);
    this.#card.classList.toggle("clip-unplayable", clipError !== null);
    const problem = clipError === null ? "" : `Could not load: ${clipError}`;
    setText(this.#els.problem, problem);
    this.#els.problem.title = problem;
    this.#els.problem.hidden = clipError === null;
  }

  #drawProbed(duration) {
    const { total, seek } = this.#els;
    total.textContent = formatTime(duration);
    seek.max = duration;
    seek.value = 0;
    seek.disabled = false;
    seek.step = LOADED_SEEK_STEP;
  }

  // A clip the host could not probe still decodes: it becomes seekable now.
  #drawLoaded() {
    const { seek } = this.#els;
    seek.disabled = false;
    seek.step = LOADED_SEEK_STEP;
    this.#els.cueButtons[0].parentElement.hidden = false;
    this.#drawLength();
    this.#drawTime(0);
  }

  #drawUnloaded() {
    const { seek } = this.#els;
    seek.value = 0;
    seek.disabled = true;
    this.#els.cueButtons[0].parentElement.hidden = true;
  }

  // The playable length (the region, or the clip) as the total time and the slider's range.
  #drawLength() {
    const slot = this.#slot;
    const length = playableLength(slot.buffer ? slot.buffer.duration : null, slot);
    this.#els.total.textContent = formatTime(length);
    this.#els.seek.max = length > 0 ? length : 0;
    this.#drawTime(this.#elapsed);
  }

  #drawPaused() {
    const slot = this.#slot;
    this.#card.classList.add("paused");
    const elapsed = progressElapsed(slot.pausedAt, slot.buffer.duration, slot.settings.loop, slot);
    this.#els.seek.value = elapsed;
    this.#drawTime(elapsed);
  }

  #drawStopped() {
    this.#card.classList.remove("playing", "paused", "fading");
    for (const label of this.#els.timesLeft) setText(label, "");
    this.#els.seek.value = 0;
    this.#drawTime(0);
  }

  #drawSettings() {
    const { settings } = this.#slot;
    const { volume, compressorEnabled } = settings;
    const els = this.#els;
    if (Number(els.volume.value) !== volume) els.volume.value = volume;
    setText(els.volumeText, volumeLabel(volume));
    els.compressor.checked = Boolean(compressorEnabled);
    const { fadeInEnabled, fadeInMs, fadeOutEnabled, fadeOutMs } = settings;
    const shown = {
      over: [playsOver(settings)],
      keep: [keepsPlaying(settings)],
      "fade-in": [fadeInEnabled && fadeInMs > 0, `Fades in over ${fadeInMs / 1000} s`],
      "fade-out": [fadeOutEnabled && fadeOutMs > 0, `Fades out over ${fadeOutMs / 1000} s`],
    };
    for (const [name, [on, title]] of Object.entries(shown)) {
      for (const mark of els.marks.get(name)) {
        mark.hidden = !on;
        // Written only on a mark shown, and when it differs: a settings change that touches no
        // mark leaves the card's markup as it is.
        if (on && title !== undefined && mark.title !== title) mark.title = title;
      }
    }
    const trigger = midiText(settings.midi);
    const title = trigger === "" ? "" : `Fired by MIDI: ${trigger}`;
    for (const mark of els.midiMarks) {
      mark.hidden = trigger === "";
      // Written only when it differs: a settings change that touches no trigger leaves the card's
      // markup as it is.
      if (mark.title !== title) mark.title = title;
    }
  }

  // Runs every frame while the slot plays, so it writes only what moved; tells the loop in
  // `detail.redrawIn` when it next has something to write (see meter-loop.js).
  #drawProgress(detail) {
    const { elapsed, length } = detail;
    const { seek } = this.#els;
    // An attribute write restyles the slider even when the value is the same.
    const max = String(length);
    if (seek.max !== max) seek.max = max;
    // A write restyles and repaints the slider, so it is written only when its thumb moves: by
    // at least one step (it only takes values on its step) and one pixel. A long clip's thumb
    // moves a pixel every second or so, which keeps a playing card cheap to draw.
    const step = Number(seek.step) || 0;
    const pixel = Number(seek.max) / observedWidth(seek);
    const still = Math.max(step / 2, Number.isFinite(pixel) ? pixel : 0);
    if (!(Math.abs(Number(seek.value) - elapsed) < still)) seek.value = elapsed;
    this.#drawTime(elapsed, length);
    const timeLeft = length - elapsed;
    const left = `-${formatTime(Math.max(0, timeLeft))}`;
    for (const label of this.#els.timesLeft) setText(label, left);
    // A minimised card shows no thumb (expanding wakes the loop); a slider whose width is not
    // known yet needs every frame.
    let thumbIn = 0;
    if (this.#slot.isMinimized) thumbIn = Infinity;
    else if (observedWidth(seek) > 0) thumbIn = still - (elapsed - Number(seek.value));
    const labelIn = Math.min(timeLeft % 1 || 1, 1 - (elapsed % 1));
    detail.redrawIn = Math.min(detail.redrawIn, Math.max(0, Math.min(thumbIn, labelIn, timeLeft)));
  }

  // The time label: the time played, or (see `times`) the time left as "-1:23".
  #drawTime(elapsed, length = this.#length()) {
    this.#elapsed = elapsed;
    const text = this.#times.shown === "remaining" ? `-${formatTime(Math.max(0, length - elapsed))}` : formatTime(elapsed);
    setText(this.#els.elapsed, text);
  }

  #length() {
    const slot = this.#slot;
    return playableLength(slot.buffer ? slot.buffer.duration : null, slot);
  }

  // Shows the time as the board view now shows it (see `times`).
  redrawTime() {
    this.#drawTime(this.#elapsed);
  }

  // Runs every frame while the loop runs, for every card, so a card at rest writes nothing.
  #drawReduction({ text, percent }) {
    setWidth(this.#els.meter, percent);
    setText(this.#els.reductionText, `${text} dB`);
  }

  #wireControls() {
    const slot = this.#slot;
    const card = this.#card;
    const { volume, compressor, seek, elapsed, total, minimize, expand } = this.#els;
    const options = { signal: this.#ending.signal };

    minimize.addEventListener("click", () => slot.setMinimized(true), options);
    for (const number of this.#els.numbers) number.addEventListener("click", () => this.#board.cueList.stand(slot), options);
    const cueActions = {
      play: () => this.#board.fireCue(slot),
      pause: () => (slot.pausedAt === null ? slot.pause() : slot.resume()),
      fade: () => this.#board.fadeOutCue(slot, FADE_OUT_STOP_SECONDS),
      stop: () => slot.stop(),
    };
    for (const button of this.#els.cueButtons) {
      // A click leaves no focus behind, or Space (GO) would press the button again.
      button.addEventListener("mousedown", (event) => event.preventDefault(), options);
      button.addEventListener("click", () => cueActions[button.dataset.cue](), options);
    }
    this.#els.names[0].addEventListener("dblclick", () => this.#renameInPlace(), options);
    for (const label of [elapsed, total]) label.addEventListener("click", () => this.#times.switch(), options);
    expand.addEventListener("click", () => slot.setMinimized(false), options);
    // Heard at once, also while the slot plays. In show mode the controls go back to the slot's
    // own values instead.
    const locked = () => {
      if (!this.#board.showMode) return false;
      this.#drawSettings();
      return true;
    };
    volume.addEventListener("input", () => locked() || slot.update({ volume: Number(volume.value) }), options);
    compressor.addEventListener("change", () => locked() || slot.update({ compressorEnabled: compressor.checked }), options);

    // While the slider is held, the meter loop leaves it and the time label alone; the playback
    // moves only when it is let go. A drag that ends where it began fires no `change`, so the
    // release (anywhere in the page) or the loss of focus ends the hold as well.
    const endSeekHold = () => {
      slot.isDraggingSeek = false;
    };
    seek.addEventListener("input", () => {
      slot.isDraggingSeek = true;
      this.#drawTime(Number(seek.value));
    }, options);
    seek.addEventListener("change", () => {
      endSeekHold();
      if (!this.#board.showMode) slot.seek(Number(seek.value));
    }, options);
    seek.addEventListener("blur", endSeekHold, options);
    for (const type of ["pointerup", "pointercancel"]) {
      document.addEventListener(type, endSeekHold, { ...options, capture: true });
    }

    // The web view's own drag events on the card. Files arrive only through the host's drag
    // events (see drops.js); preventing the defaults keeps the web view from opening a dropped
    // file itself.
    card.addEventListener("dragover", (event) => {
      event.preventDefault();
      card.classList.add("drag-over");
    }, options);
    for (const type of ["dragleave", "drop"]) {
      card.addEventListener(type, (event) => {
        event.preventDefault();
        card.classList.remove("drag-over");
      }, options);
    }
  }
}
