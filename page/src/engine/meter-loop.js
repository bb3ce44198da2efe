// The board's one per-frame loop: every slot's playback progress and gain reduction, announced on
// the slot for whatever shows it, and a `frame` event on the board for the live graphs of an
// open dialog (its `detail.now`: the audio clock's time it drew). Every frame is computed afresh
// from the slots and the audio clock. The loop holds only what it needs to run at all and to do
// no more than what moved: whether it runs and has a frame asked for, how many frames in a row
// were still, each meter's last reading, whether a wake asks for every reading, and the failures
// it has reported.
import { progressElapsed, progressLength } from "./region.js";
import { formatOneDecimal } from "./time-format.js";

// Reduction that fills a meter bar.
const METER_FULL_SCALE_DB = 30;

// Announces the slot's progress; answers how long (in seconds) whatever shows it can go without
// another frame if the playback goes on: `redrawIn`, which each view lowers from none (Infinity)
// to the time of its next visible change. Without a view every frame counts.
function updateProgress(slot, now) {
  // While the user drags the slider, it and the time label belong to the user; letting go seeks,
  // which wakes the loop.
  if (!slot.activeSource || !slot.buffer || slot.isDraggingSeek) return Infinity;
  const duration = slot.buffer.duration;
  // Recomputed from the start of the playback every frame, so the display never drifts.
  const position = slot.startOffset + (now - slot.startTime);
  const elapsed = progressElapsed(position, duration, slot.settings.loop, slot);
  const detail = { elapsed, length: progressLength(duration, slot), redrawIn: Infinity };
  slot.dispatchEvent(new CustomEvent("progress", { detail }));
  return detail.redrawIn === Infinity ? 0 : detail.redrawIn;
}

const AT_REST = { text: formatOneDecimal(0), percent: 0 };

// While only playbacks move, most frames would draw nothing: a cue's time label changes once a
// second and a long clip's slider moves a pixel every second or so. The loop then waits for the
// next change the views announced (at most half a second) instead of drawing sixty frames a
// second, which on a machine without a GPU costs several percent of a core per playing cue. A
// moving meter or an open dialog takes every frame. Waits shorter than a few frames are not worth
// a timer.
const MAX_PAUSE_S = 0.5;
const MIN_PAUSE_S = 0.05;
const FRAME_S = 1 / 60;
// Frames in a row in which nothing moved before the loop rests: half a second of them, so an
// audio engine that lags a frame behind cannot leave a meter standing short of its rest.
const QUIET_FRAMES_BEFORE_REST = 30;

// Frames are only asked for while something can move: a board at rest with no dialog open costs
// no frame at all, which matters on a laptop left open through a show. Whatever can set something
// moving (a playback, a compressor switch, a dialog opening) wakes the loop, and the first frame
// after waking draws exactly what a loop that never slept would draw.
export class MeterLoop {
  #board;
  // The last reading of each slot's meter; a slot not read yet shows a meter at rest.
  #readings = new WeakMap();
  // Set by a wake: the next frame announces every reading, moved or not.
  #announceAll = true;
  // Slots that failed once; their errors are logged a single time instead of sixty a second.
  #reported = new WeakSet();
  #started = false;
  #scheduled = false;
  #pause = 0;
  #pauseTimer = null;
  #quietFrames = 0;

  constructor(board) {
    this.#board = board;
  }

  // A reading is announced when it moved, so a frame costs the meters at rest nothing; and in the
  // first frame after a wake, so whatever shows it then is put right. Answers whether it moved.
  #updateMeter(slot, all) {
    const reduction = slot.getReduction();
    const percent = Math.min(100, (Math.abs(reduction) / METER_FULL_SCALE_DB) * 100);
    const text = formatOneDecimal(reduction);
    const last = this.#readings.get(slot) ?? AT_REST;
    const moved = text !== last.text || percent !== last.percent;
    if (moved) this.#readings.set(slot, { text, percent });
    if (moved || all) slot.dispatchEvent(new CustomEvent("reduction", { detail: { text, percent } }));
    return moved;
  }

  // One frame's readings of every slot, announced on the slots, then the board's `frame`. A slot
  // that cannot be read (a broken settings record, say) is skipped for the frame, so one bad slot
  // never freezes the others.
  // Answers whether anything on the board can still change from one frame to the next: a slot
  // plays, a meter moved in this frame (a compressor still releasing after a stop), or a slot
  // could not be read. A meter that reads the same twice has come to rest: without a playback
  // nothing feeds the compressors any more.
  // The frame also sets how long the loop may wait for its next frame, as the views said.
  updateFrame() {
    const board = this.#board;
    const now = board.audioContext.currentTime;
    const all = this.#announceAll;
    this.#announceAll = false;
    let moving = false;
    let everyFrame = false;
    let soonest = Infinity;
    for (const slot of board.slots) {
      try {
        const redrawIn = updateProgress(slot, now);
        if (slot.activeSource) {
          moving = true;
          soonest = Math.min(soonest, redrawIn);
        }
        if (this.#updateMeter(slot, all)) moving = everyFrame = true;
      } catch (error) {
        moving = everyFrame = true;
        if (!this.#reported.has(slot)) {
          this.#reported.add(slot);
          console.error(`Slot ${slot.id} skipped by the meter loop:`, error);
        }
      }
    }
    this.#pause = everyFrame ? 0 : Math.min(soonest, MAX_PAUSE_S);
    // With the audio clock's time the frame was drawn for.
    board.dispatchEvent(new CustomEvent("frame", { detail: { now } }));
    return moving;
  }

  #frame() {
    this.#scheduled = false;
    let moving = true;
    this.#pause = 0;
    try {
      const dialogOpen = this.#board.dialogOpen;
      moving = this.updateFrame() || dialogOpen;
      if (dialogOpen) this.#pause = 0;
    } finally {
      this.#quietFrames = moving ? 0 : this.#quietFrames + 1;
      if (this.#quietFrames < QUIET_FRAMES_BEFORE_REST) this.#schedule(moving ? this.#pause : 0);
    }
  }

  // The next frame, after `wait` seconds. The timer ends a frame early, so that the frame after it
  // falls on the change it waits for rather than behind it.
  #schedule(wait = 0) {
    if (this.#scheduled) return;
    this.#scheduled = true;
    const frame = () => this.#frame();
    if (!(wait >= MIN_PAUSE_S)) {
      requestAnimationFrame(frame);
      return;
    }
    this.#pauseTimer = setTimeout(() => {
      this.#pauseTimer = null;
      requestAnimationFrame(frame);
    }, (wait - FRAME_S) * 1000);
  }

  // Makes sure the loop runs at least one more frame, and on for as long as anything moves. A loop
  // waiting for a change takes its next frame at once instead.
  wake() {
    if (!this.#started) return;
    this.#quietFrames = 0;
    this.#announceAll = true;
    if (this.#pauseTimer !== null) {
      clearTimeout(this.#pauseTimer);
      this.#pauseTimer = null;
      this.#scheduled = false;
    }
    this.#schedule();
  }

  // Starts the loop for the life of the board with a frame at once; later calls only wake it, so
  // there is only ever one loop.
  start() {
    if (this.#started) {
      this.wake();
      return;
    }
    this.#started = true;
    this.#scheduled = true;
    this.#frame();
  }
}
