// The page's one per-frame loop: every slot's playback progress and gain reduction, announced on
// the slot for its card, the reduction mirrored into the settings dialog, and the dialog's live
// graphs while it is open. Every frame is computed afresh from the slots and the audio clock. The
// loop holds only what it needs to run at all and to do no more than what moved: whether it runs
// and has a frame asked for, how many frames in a row were still, each meter's last reading,
// whether a wake asks for every reading, and the failures it has reported.
import { state } from "../state.js";
import { dialogHooks } from "./hooks.js";
import { progressElapsed, progressLength } from "./region.js";
import { formatOneDecimal } from "./time-format.js";

// Reduction that fills a meter bar.
const METER_FULL_SCALE_DB = 30;

function updateProgress(slot, now) {
  // While the user drags the slider, it and the time label belong to the user.
  if (!slot.activeSource || !slot.buffer || slot.isDraggingSeek) return;
  const duration = slot.buffer.duration;
  // Recomputed from the start of the playback every frame, so the display never drifts.
  const position = slot.startOffset + (now - slot.startTime);
  const elapsed = progressElapsed(position, duration, slot.settings.loop, slot);
  slot.dispatchEvent(new CustomEvent("progress", { detail: { elapsed, length: progressLength(duration, slot) } }));
}

// The last reading of each slot's meter; a slot not read yet shows a meter at rest.
const readings = new WeakMap();
const AT_REST = { text: formatOneDecimal(0), percent: 0 };
// Set by a wake: the next frame announces every reading, moved or not.
let announceAll = true;

// A reading is announced when it moved, so a frame costs the meters at rest nothing; and in the
// first frame after a wake, so whatever a card shows then is put right. The dialog's mirror hears
// every reading, for whichever slot it edits by then. Answers whether the meter moved.
function updateMeter(slot, all) {
  const reduction = slot.getReduction();
  const percent = Math.min(100, (Math.abs(reduction) / METER_FULL_SCALE_DB) * 100);
  const text = formatOneDecimal(reduction);
  const last = readings.get(slot) ?? AT_REST;
  const moved = text !== last.text || percent !== last.percent;
  if (moved) readings.set(slot, { text, percent });
  if (moved || all) slot.dispatchEvent(new CustomEvent("reduction", { detail: { text, percent } }));
  dialogHooks.reductionRead(slot, text, percent);
  return moved;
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

// One frame's readings of every slot, announced to the cards and the dialog. A slot that cannot be
// read (a broken settings record, say) is skipped for the frame, so one bad slot never freezes the
// other cards.
// Answers whether anything on the board can still change from one frame to the next: a slot
// plays, a meter moved in this frame (a compressor still releasing after a stop), or a slot
// could not be read. A meter that reads the same twice has come to rest: without a playback
// nothing feeds the compressors any more.
export function updateFrame() {
  const now = state.audioContext ? state.audioContext.currentTime : 0;
  const all = announceAll;
  announceAll = false;
  let moving = false;
  for (const slot of state.slots) {
    try {
      updateProgress(slot, now);
      if (updateMeter(slot, all) || slot.activeSource) moving = true;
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
  announceAll = true;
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
