// The slot settings dialog: one Bootstrap modal that edits one slot at a time, the board's edited
// slot. Opening fills every control from the slot and subscribes to it, as a card does; closing
// ends the subscription. The dialog's parts are handed one object:
//   { board, els (the elements), view (the waveform view), slot (the edited slot, or null) }.
import { keepsPlaying, playsOver } from "../engine/settings.js";
import { byId, setText } from "../views/dom.js";
import { drawCompressionCurve } from "./compressor/renderer.js";
import { setupCompressorEditor } from "./compressor/drag.js";
import { COMPRESSOR_CONTROLS, setControl, setupControls, showKeyIn, showMidiTrigger } from "./controls.js";
import { compressorKey, storedCenter, storedFadeMs, storedZoom } from "./control-values.js";
import { collectDialogElements } from "./elements.js";
import { generateEqControls } from "./equalizer/controls.js";
import { setupEqEditor } from "./equalizer/drag.js";
import { drawEqCurve } from "./equalizer/renderer.js";
import { setupWaveformEditor } from "./waveform/interaction.js";
import { drawWaveform, updateWaveformScrollUi, updateWaveformSelectionLabel } from "./waveform/renderer.js";
import { prepareSummary } from "./waveform/summary-cache.js";
import { createWaveformView } from "./waveform/view-state.js";

// What the edited slot tells, drawn in the dialog while it is open.
function watchSlot(dialog, slot, signal, close) {
  const { els } = dialog;
  const on = (type, draw) => slot.addEventListener(type, draw, { signal });
  // The graph of whatever a change touched is drawn again, whoever made the change.
  on("settings-changed", ({ detail: { patch } }) => {
    const { settings } = slot;
    const touched = (...keys) => patch === null || keys.some((key) => key in patch);
    if (touched("compressorEnabled", "compressor")) {
      if (els.compressorToggle) els.compressorToggle.checked = Boolean(settings.compressorEnabled);
      drawCompressionCurve(dialog);
    }
    if (touched("midi")) showMidiTrigger(dialog);
    if (touched("eqEnabled", "eq")) {
      if (els.eqToggle) els.eqToggle.checked = Boolean(settings.eqEnabled);
      drawEqCurve(dialog);
    }
  });
  on("clip-changed", () => {
    if (els.filePath) els.filePath.value = slot.filePath || "";
    updateWaveformSelectionLabel(dialog);
    drawWaveform(dialog);
  });
  // A slot taken off the board (by a project loaded over it) is not edited any more.
  on("removed", close);
  on("loaded", () => {
    updateWaveformSelectionLabel(dialog);
    drawWaveform(dialog);
    updateWaveformScrollUi(dialog);
  });
  on("reduction", ({ detail: { text, percent } }) => {
    setText(els.reductionText, text);
    const width = `${percent}%`;
    if (els.reductionBar && els.reductionBar.style.width !== width) els.reductionBar.style.width = width;
  });
  // The live graphs (spectrum, reduction label) are the costly part: drawn every frame while the
  // dialog is open, and only for a processor that is on. A drawing that fails is reported once and
  // never stops the meter loop.
  let failed = false;
  dialog.board.addEventListener("frame", () => {
    try {
      if (slot.settings.eqEnabled) drawEqCurve(dialog);
      if (slot.settings.compressorEnabled) drawCompressionCurve(dialog);
    } catch (error) {
      if (!failed) console.error("Settings dialog graphs skipped by the meter loop:", error);
      failed = true;
    }
  }, { signal });
}

// Fills every control from the edited slot.
function fill(dialog) {
  const { els, slot, view } = dialog;
  const { settings } = slot;
  view.zoom = storedZoom(settings.waveformZoom);
  view.center = storedCenter(settings.waveformZoomCenter);
  if (els.slotNumber) els.slotNumber.textContent = `#${slot.id + 1}`;
  if (els.filePath) els.filePath.value = slot.filePath || "";
  showKeyIn(els.keyField, slot.key);
  showMidiTrigger(dialog);
  if (els.loop) els.loop.checked = Boolean(settings.loop);
  if (els.playOver) els.playOver.checked = playsOver(settings);
  if (els.keepPlaying) els.keepPlaying.checked = keepsPlaying(settings);
  if (els.cueName) els.cueName.value = settings.name ?? "";
  if (els.cueNotes) els.cueNotes.value = settings.notes ?? "";
  if (els.compressorToggle) els.compressorToggle.checked = Boolean(settings.compressorEnabled);
  if (els.eqToggle) els.eqToggle.checked = Boolean(settings.eqEnabled);
  for (const name of COMPRESSOR_CONTROLS) setControl(name, settings.compressor[compressorKey(name)]);
  generateEqControls(dialog);
  drawCompressionCurve(dialog);
  drawEqCurve(dialog);
  updateWaveformSelectionLabel(dialog);
  drawWaveform(dialog);
  for (const [toggle, enabled, msKey, suffix] of [
    [els.fadeInToggle, settings.fadeInEnabled, "fadeInMs", "fadein"],
    [els.fadeOutToggle, settings.fadeOutEnabled, "fadeOutMs", "fadeout"],
  ]) {
    if (toggle) toggle.checked = Boolean(enabled);
    const ms = storedFadeMs(settings[msKey]);
    const text = byId(`val-${suffix}`);
    if (text) text.textContent = `${ms} ms`;
    const field = byId(`rng-${suffix}`);
    if (field) field.value = ms;
  }
}

// Sets up the dialog on `board`; answers the dialog, whose `open(slot)` edits a slot.
export function setupSettingsDialog(board) {
  const dialog = {
    board,
    els: collectDialogElements(),
    view: createWaveformView(),
    get slot() {
      return board.editedSlot;
    },
  };
  // Every decoded clip's waveform summary is built ahead, so the dialog opens on it at once.
  board.addEventListener("slot-added", ({ detail: { slot } }) => {
    slot.addEventListener("loaded", () => prepareSummary(slot.buffer));
  });
  const { modal } = dialog.els;
  if (!modal) return { ...dialog, open: (slot) => board.editSlot(slot) };
  const bsModal = new bootstrap.Modal(modal);
  let watching = null;
  const stopWatching = () => {
    watching?.abort();
    watching = null;
  };
  // Bootstrap shows the dialog only after its backdrop has faded in; until then the canvases have
  // no size, so they are drawn again once it is visible.
  modal.addEventListener("shown.bs.modal", () => {
    drawWaveform(dialog);
    if (dialog.slot?.buffer) updateWaveformScrollUi(dialog);
    drawCompressionCurve(dialog);
    drawEqCurve(dialog);
  });
  modal.addEventListener("hidden.bs.modal", () => {
    stopWatching();
    // A trigger is learnt only while its dialog is open.
    board.endMidiLearning();
  });
  setupControls(dialog);
  setupWaveformEditor(dialog);
  setupCompressorEditor(dialog);
  setupEqEditor(dialog);

  dialog.open = (slot) => {
    stopWatching();
    board.editSlot(slot);
    watching = new AbortController();
    watchSlot(dialog, slot, watching.signal, () => bsModal.hide());
    fill(dialog);
    bsModal.show();
    updateWaveformScrollUi(dialog);
  };
  return dialog;
}
