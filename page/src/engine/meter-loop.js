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

// Announces the slot's progress; answers how long (in seconds) whatever shows it can go without
// another frame if the playback goes on: `redrawIn`, which a view lowers from none to the time of
// its next visible change. Without a view every frame counts.
function updateProgress(slot, now) {
  // While the user drags the slider, it and the time label belong to the user; letting go seeks,
  // which wakes the loop.
  if (!slot.activeSource || !slot.buffer || slot.isDraggingSeek) return Infinity;
  const duration = slot.buffer.duration;
  // Recomputed from the start of the playback every frame, so the display never drifts.
  const position = slot.startOffset + (now - slot.startTime);
  const elapsed = progressElapsed(position, duration, slot.settings.loop, slot);
  const detail = { elapsed, length: progressLength(duration, slot), redrawIn: 0 };
  slot.dispatchEvent(new CustomEvent("progress", { detail }));
  return detail.redrawIn;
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
// The frame also sets `pause`: how long the loop may wait for its next frame, as the views said.
export function updateFrame() {
  const now = state.audioContext ? state.audioContext.currentTime : 0;
  const all = announceAll;
  announceAll = false;
  let moving = false;
  let everyFrame = false;
  let soonest = Infinity;
  for (const slot of state.slots) {
    try {
      const redrawIn = updateProgress(slot, now);
      if (slot.activeSource) {
        moving = true;
        soonest = Math.min(soonest, redrawIn);
      }
      if (updateMeter(slot, all)) moving = everyFrame = true;
    } catch (error) {
      moving = everyFrame = true;
      reportOnce(slot, `Slot ${slot.id} skipped by the meter loop:`, error);
    }
  }
  pause = everyFrame ? 0 : Math.min(soonest, MAX_PAUSE_S);
  try {
    dialogHooks.frame();
  } catch (error) {
    reportOnce(dialogFailure, "Settings dialog graphs skipped by the meter loop:", error);
  }
  return moving;
}

let started = false;
let scheduled = false;
// While only playbacks move, most frames would draw nothing: a cue's time label changes once a
// second and a long clip's slider moves a pixel every second or so. The loop then waits for the
// next change the cards announced (at most half a second) instead of drawing sixty frames a
// second, which on a machine without a GPU costs several percent of a core per playing cue. A
// moving meter or an open dialog takes every frame. Waits shorter than a few frames are not worth
// a timer.
const MAX_PAUSE_S = 0.5;
const MIN_PAUSE_S = 0.05;
const FRAME_S = 1 / 60;
let pause = 0;
let pauseTimer = null;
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
  pause = 0;
  try {
    const dialogOpen = document.body.classList.contains("modal-open");
    moving = updateFrame() || dialogOpen;
    if (dialogOpen) pause = 0;
  } finally {
    quietFrames = moving ? 0 : quietFrames + 1;
    if (quietFrames < QUIET_FRAMES_BEFORE_REST) schedule(moving ? pause : 0);
  }
}

// The next frame, after `wait` seconds. The timer ends a frame early, so that the frame after it
// falls on the change it waits for rather than behind it.
function schedule(wait = 0) {
  if (scheduled) return;
  scheduled = true;
  if (!(wait >= MIN_PAUSE_S)) {
    requestAnimationFrame(frame);
    return;
  }
  pauseTimer = setTimeout(() => {
    pauseTimer = null;
    requestAnimationFrame(frame);
  }, (wait - FRAME_S) * 1000);
}

// Makes sure the loop runs at least one more frame, and on for as long as anything moves. A loop
// waiting for a change takes its next frame at once instead.
export function wakeMeterLoop() {
  if (!started) return;
  quietFrames = 0;
  announceAll = true;
  if (pauseTimer !== null) {
    clearTimeout(pauseTimer);
    pauseTimer = null;
    scheduled = false;
  }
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
