// The slot settings dialog: one Bootstrap modal that edits one slot at a time, the slot named by
// `state.currentSlotId`. Opening fills every control from the slot; the engine's reports about
// slots reach the dialog here, and the dialog decides what to redraw.
import { setDialogHooks } from "../engine/hooks.js";
import { playsOver } from "../engine/settings.js";
import { state } from "../state.js";
import { byId, setText } from "../views/dom.js";
import { editedSlot } from "./canvas.js";
import { drawCompressionCurve } from "./compressor/renderer.js";
import { setupCompressorEditor } from "./compressor/drag.js";
import { COMPRESSOR_CONTROLS, setControl, setupControls } from "./controls.js";
import { compressorKey, storedCenter, storedFadeMs, storedZoom } from "./control-values.js";
import { collectDialogElements, dialogElements as els } from "./elements.js";
import { generateEqControls } from "./equalizer/controls.js";
import { setupEqEditor } from "./equalizer/drag.js";
import { drawEqCurve } from "./equalizer/renderer.js";
import { setupWaveformEditor } from "./waveform/interaction.js";
import { drawWaveform, updateWaveformScrollUi, updateWaveformSelectionLabel } from "./waveform/renderer.js";
import { prepareSummary } from "./waveform/summary-cache.js";
import { waveformState } from "./waveform/view-state.js";

let bsModal = null;

const isEditing = (slot) => state.currentSlotId === slot.id;

// What the engine reports, turned into the dialog's own updates.
const engineHooks = {
  compressorSwitched(slot) {
    if (!isEditing(slot)) return;
    if (els.compressorToggle) els.compressorToggle.checked = Boolean(slot.settings.compressorEnabled);
    drawCompressionCurve();
  },
  eqSwitched(slot) {
    if (!isEditing(slot)) return;
    if (els.eqToggle) els.eqToggle.checked = Boolean(slot.settings.eqEnabled);
    drawEqCurve();
  },
  fileChanged(slot) {
    if (!isEditing(slot)) return;
    if (els.filePath) els.filePath.value = slot.filePath || "";
    updateWaveformSelectionLabel(slot);
    drawWaveform();
  },
  clipDecoded(slot) {
    prepareSummary(slot.buffer);
    if (!isEditing(slot)) return;
    updateWaveformSelectionLabel(slot);
    drawWaveform();
    updateWaveformScrollUi(slot);
  },
  // Kept current also while the dialog is hidden, so it is right the moment the dialog opens.
  reductionRead(slot, text, percent) {
    if (!isEditing(slot)) return;
    setText(els.reductionText, text);
    const width = `${percent}%`;
    if (els.reductionBar && els.reductionBar.style.width !== width) els.reductionBar.style.width = width;
  },
  // The live graphs (spectrum, reduction label) are the costly part: drawn only while a dialog
  // is open, and only for a processor that is on.
  frame() {
    const slot = editedSlot();
    if (!slot || !document.body.classList.contains("modal-open")) return;
    if (slot.settings.eqEnabled) drawEqCurve();
    if (slot.settings.compressorEnabled) drawCompressionCurve();
  },
};

// Bootstrap shows the dialog only after its backdrop has faded in; until then the canvases have
// no size, so they are drawn again once it is visible.
function onShown() {
  drawWaveform();
  const slot = editedSlot();
  if (slot && slot.buffer) updateWaveformScrollUi(slot);
  drawCompressionCurve();
  drawEqCurve();
}

export function setupSettingsDialog() {
  collectDialogElements();
  if (!els.modal) return;
  bsModal = new bootstrap.Modal(els.modal);
  els.modal.addEventListener("shown.bs.modal", onShown);
  setupControls();
  setupWaveformEditor();
  setupCompressorEditor();
  setupEqEditor();
  setDialogHooks(engineHooks);
}

export function openSettings(id) {
  state.currentSlotId = id;
  const slot = state.slots[id];
  const { settings } = slot;
  waveformState.zoom = storedZoom(settings.waveformZoom);
  waveformState.center = storedCenter(settings.waveformZoomCenter);
  if (els.slotNumber) els.slotNumber.textContent = `#${id + 1}`;
  if (els.filePath) els.filePath.value = slot.filePath || "";
  if (els.keyField) els.keyField.value = slot.key || "";
  if (els.loop) els.loop.checked = Boolean(settings.loop);
  if (els.playOver) els.playOver.checked = playsOver(settings);
  if (els.compressorToggle) els.compressorToggle.checked = Boolean(settings.compressorEnabled);
  if (els.eqToggle) els.eqToggle.checked = Boolean(settings.eqEnabled);
  for (const name of COMPRESSOR_CONTROLS) setControl(name, settings.compressor[compressorKey(name)]);
  generateEqControls(slot);
  drawCompressionCurve();
  drawEqCurve();
  updateWaveformSelectionLabel(slot);
  drawWaveform();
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
  bsModal?.show();
  updateWaveformScrollUi(slot);
}
