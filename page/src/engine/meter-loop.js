// The page's one per-frame loop: playback progress and gain-reduction meter of every card, the
// meter mirrored into the settings dialog, and the dialog's live graphs while it is open. It keeps
// no state of its own; every frame is computed afresh from the slots and the audio clock.
import { state } from "../state.js";
import { dialogHooks } from "./hooks.js";
import { playableLength, progressElapsed, progressLength } from "./region.js";
import { formatOneDecimal, formatTime } from "./time-format.js";

// Reduction that fills a meter bar.
const METER_FULL_SCALE_DB = 30;

const byId = (id) => document.getElementById(id);

// Widths in pixels of the sliders and meter tracks, kept by an observer rather than read in the
// loop: a read after the loop's own writes would force a layout in every frame. 0 until known.
const widths = new WeakMap();
const resizes = typeof ResizeObserver === "function"
  ? new ResizeObserver((entries) => {
    for (const entry of entries) widths.set(entry.target, entry.contentRect.width);
  })
  : null;

function elementWidth(element) {
  if (!widths.has(element)) {
    widths.set(element, 0);
    resizes?.observe(element);
  }
  return widths.get(element);
}

// Write only what changed, so an idle board costs no layout work per frame; each answers whether
// it wrote.
function setText(element, text) {
  if (!element || element.textContent === text) return false;
  element.textContent = text;
  return true;
}

// A bar is written only when it moves by a pixel of its track or more, or comes to an end of it
// (a meter at rest reads exactly 0): a steady reduction wobbles by fractions of a pixel from one
// frame to the next, and every write repaints the bar.
function setWidth(element, percent) {
  const width = `${percent}%`;
  if (!element || element.style.width === width) return false;
  const track = element.parentElement ? elementWidth(element.parentElement) : 0;
  const shown = Number.parseFloat(element.style.width);
  const atEnd = percent === 0 || percent === 100;
  if (!atEnd && track > 0 && Math.abs(shown - percent) < 100 / track) return false;
  element.style.width = width;
  return true;
}

function updateProgress(slot, now) {
  // While the user drags the slider, it and the time label belong to the user.
  if (!slot.activeSource || !slot.buffer || slot.isDraggingSeek) return;
  const duration = slot.buffer.duration;
  // Recomputed from the start of the playback every frame, so the display never drifts.
  const position = slot.startOffset + (now - slot.startTime);
  const elapsed = progressElapsed(position, duration, slot.settings.loop, slot);
  const seek = byId(`slot-seek-${slot.id}`);
  if (seek) {
    // An attribute write restyles the slider even when the value is the same.
    const max = String(progressLength(duration, slot));
    if (seek.max !== max) seek.max = max;
    // A write restyles and repaints the slider, so it is written only when its thumb moves: by
    // at least one step (it only takes values on its step) and one pixel. A long clip's thumb
    // moves a pixel every second or so, which keeps a playing card cheap to draw.
    const step = Number(seek.step) || 0;
    const pixel = Number(seek.max) / elementWidth(seek);
    const still = Math.max(step / 2, Number.isFinite(pixel) ? pixel : 0);
    if (!(Math.abs(Number(seek.value) - elapsed) < still)) seek.value = elapsed;
  }
  setText(byId(`slot-time-elapsed-${slot.id}`), formatTime(elapsed));
}

function updateMeter(slot) {
  const reduction = slot.getReduction();
  const percent = Math.min(100, (Math.abs(reduction) / METER_FULL_SCALE_DB) * 100);
  const value = formatOneDecimal(reduction);
  const moved = setWidth(byId(`slot-meter-${slot.id}`), percent);
  const relabelled = setText(byId(`slot-gr-val-${slot.id}`), `${value} dB`);
  dialogHooks.reductionRead(slot, value, percent);
  return moved || relabelled;
}

// Slots and dialog drawing that failed once; their errors are logged a single time instead of
// sixty times a second.
const reportedFailures = new WeakSet();
const dialogFailure = {};

function reportOnce(key, message, error) {
  if (reportedFailures.has(key)) return;
  reportedFailures.add(key);
  console.error(message, error);
}

// One update of every card and the dialog. A slot that cannot be read (a broken settings record,
// say) is skipped for the frame, so one bad slot never freezes the other cards.
// Answers whether anything on the board can still change from one frame to the next: a slot
// plays, a meter moved in this frame (a compressor still releasing after a stop), or a slot
// could not be read. A meter that reads the same twice has come to rest: without a playback
// nothing feeds the compressors any more.
export function updateFrame() {
  const now = state.audioContext ? state.audioContext.currentTime : 0;
  let moving = false;
  for (const slot of state.slots) {
    try {
      updateProgress(slot, now);
      if (updateMeter(slot) || slot.activeSource) moving = true;
    } catch (error) {
      moving = true;
      reportOnce(slot, `Slot ${slot.id} skipped by the meter loop:`, error);
    }
  }
  try {
    dialogHooks.frame();
  } catch (error) {
    reportOnce(dialogFailure, "Settings dialog graphs skipped by the meter loop:", error);
  }
  return moving;
}

let started = false;
let scheduled = false;
// Frames in a row in which nothing moved. The loop rests only after half a second of them, so an
// audio engine that lags a frame behind cannot leave a meter standing short of its rest.
let quietFrames = 0;
const QUIET_FRAMES_BEFORE_REST = 30;

// Frames are only asked for while something can move: a board at rest with no dialog open costs
// no frame at all, which matters on a laptop left open through a show. Whatever can set something
// moving (a playback, a compressor switch, a dialog opening) wakes the loop, and the first frame
// after waking draws exactly what a loop that never slept would draw.
function frame() {
  scheduled = false;
  let moving = true;
  try {
    moving = updateFrame() || document.body.classList.contains("modal-open");
  } finally {
    quietFrames = moving ? 0 : quietFrames + 1;
    if (quietFrames < QUIET_FRAMES_BEFORE_REST) schedule();
  }
}

function schedule() {
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame(frame);
}

// Makes sure the loop runs at least one more frame, and on for as long as anything moves.
export function wakeMeterLoop() {
  if (!started) return;
  quietFrames = 0;
  schedule();
}

// Starts the loop for the life of the page with an update at once; later calls only wake it, so
// there is only ever one loop.
export function startMeterLoop() {
  if (started) {
    wakeMeterLoop();
    return;
  }
  started = true;
  // Bootstrap marks the page while any dialog shows; the live graphs need frames all that time.
  document.addEventListener("show.bs.modal", wakeMeterLoop);
  scheduled = true;
  frame();
}

// Shows the slot's playable length (its region, or its clip) as the card's total time and as the
// seek slider's range.
export function updateSlotDurationUi(slot) {
  const total = byId(`slot-time-total-${slot.id}`);
  if (!total) return;
  const length = playableLength(slot.buffer ? slot.buffer.duration : null, slot);
  total.textContent = formatTime(length);
  const seek = byId(`slot-seek-${slot.id}`);
  if (seek) seek.max = length > 0 ? length : 0;
}
