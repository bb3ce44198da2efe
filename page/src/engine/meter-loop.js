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

// Writes only what changed, so an idle board costs no layout work per frame.
function setText(element, text) {
  if (element && element.textContent !== text) element.textContent = text;
}

function setWidth(element, percent) {
  const width = `${percent}%`;
  if (element && element.style.width !== width) element.style.width = width;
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
    // The slider only takes values on its step, so a write between two steps would restyle it
    // for nothing; writing once per step keeps eight playing cards cheap.
    const step = Number(seek.step) || 0;
    if (!(Math.abs(Number(seek.value) - elapsed) < step / 2)) seek.value = elapsed;
  }
  setText(byId(`slot-time-elapsed-${slot.id}`), formatTime(elapsed));
}

function updateMeter(slot) {
  const reduction = slot.getReduction();
  const percent = Math.min(100, (Math.abs(reduction) / METER_FULL_SCALE_DB) * 100);
  const value = formatOneDecimal(reduction);
  setWidth(byId(`slot-meter-${slot.id}`), percent);
  setText(byId(`slot-gr-val-${slot.id}`), `${value} dB`);
  // Written even while the dialog is hidden, so it is current the moment it opens.
  if (state.currentSlotId === slot.id) {
    setText(byId("val-reduction"), value);
    setWidth(byId("modal-reduction-bar"), percent);
  }
}

// The graphs are the costly part: drawn only while a dialog is open, and only for a processor
// that is on.
function redrawDialogGraphs() {
  const slot = state.currentSlotId === null ? undefined : state.slots[state.currentSlotId];
  if (!slot || !document.body.classList.contains("modal-open")) return;
  if (slot.settings.eqEnabled) dialogHooks.drawEqCurve();
  if (slot.settings.compressorEnabled) dialogHooks.drawCompressionCurve();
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
export function updateFrame() {
  const now = state.audioContext ? state.audioContext.currentTime : 0;
  for (const slot of state.slots) {
    try {
      updateProgress(slot, now);
      updateMeter(slot);
    } catch (error) {
      reportOnce(slot, `Slot ${slot.id} skipped by the meter loop:`, error);
    }
  }
  try {
    redrawDialogGraphs();
  } catch (error) {
    reportOnce(dialogFailure, "Settings dialog graphs skipped by the meter loop:", error);
  }
}

let running = false;

// Starts the loop for the life of the page; later calls do nothing, so there is only ever one.
export function startMeterLoop() {
  if (running) return;
  running = true;
  const frame = () => {
    try {
      updateFrame();
    } finally {
      requestAnimationFrame(frame);
    }
  };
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
