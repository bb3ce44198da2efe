// The dialog's own controls: file, key, loop, fades and the compressor sliders. Each acts at once
// on the edited slot; there is nothing to confirm or cancel.
import { isReservedKey } from "../engine/key-codes.js";
import { pickClip } from "../views/clip-picker.js";
import { byId } from "../views/dom.js";
import { keyIsFree } from "../views/keys.js";
import { editedSlot } from "./canvas.js";
import { drawCompressionCurve } from "./compressor/renderer.js";
import { compressorKey, compressorValueText, parseFadeMs } from "./control-values.js";
import { dialogElements as els } from "./elements.js";

export const COMPRESSOR_CONTROLS = ["threshold", "ratio", "attack", "release", "out-gain"];

// Sets a compressor slider (which snaps the value to its step) and writes the exact value beside
// it.
export function setControl(name, value) {
  const range = byId(`rng-${name}`);
  if (range) range.value = value;
  const text = byId(`val-${name}`);
  if (text) text.textContent = compressorValueText(name, value);
}

// The clip goes to the slot edited when the pick returns. The load shows the path in the dialog,
// and the previous one again should it fail.
const chooseFile = () => pickClip(editedSlot);

function clearKey() {
  const slot = editedSlot();
  if (!slot) return;
  slot.setKey(null);
  els.keyField.value = "";
}

// Every key is captured, Tab and Escape included: no character is typed and the focus stays.
// The press then goes on to the dialog and the page's own key handler.
function captureKey(event) {
  event.preventDefault();
  const slot = editedSlot();
  // A held key records its first press only.
  if (!slot || event.repeat) return;
  const code = event.code;
  // Escape and a modifier alone are the board's own: never a cue's key.
  if (isReservedKey(code) || !keyIsFree(slot, code)) return;
  slot.setKey(code);
  els.keyField.value = code;
}

function wireFade(toggle, field, text, enabledKey, msKey) {
  toggle?.addEventListener("change", () => {
    const slot = editedSlot();
    if (slot) slot.settings[enabledKey] = toggle.checked;
  });
  field?.addEventListener("input", () => {
    const slot = editedSlot();
    if (!slot) return;
    const ms = parseFadeMs(field.value);
    slot.settings[msKey] = ms;
    if (text) text.textContent = `${ms} ms`;
  });
}

export function setupControls() {
  els.loadFile?.addEventListener("click", chooseFile);
  els.clearKey?.addEventListener("click", clearKey);
  const { keyField } = els;
  keyField?.addEventListener("click", () => keyField.focus());
  keyField?.addEventListener("keydown", captureKey);

  els.loop?.addEventListener("change", () => {
    const slot = editedSlot();
    if (!slot) return;
    slot.settings.loop = els.loop.checked;
    slot.applySettings();
  });
  els.playOver?.addEventListener("change", () => editedSlot()?.setPlaysOver(els.playOver.checked));
  els.compressorToggle?.addEventListener("change", () => editedSlot()?.toggleCompressor(els.compressorToggle.checked));
  els.eqToggle?.addEventListener("change", () => editedSlot()?.toggleEq(els.eqToggle.checked));

  wireFade(els.fadeInToggle, byId("rng-fadein"), byId("val-fadein"), "fadeInEnabled", "fadeInMs");
  wireFade(els.fadeOutToggle, byId("rng-fadeout"), byId("val-fadeout"), "fadeOutEnabled", "fadeOutMs");

  for (const name of COMPRESSOR_CONTROLS) {
    const range = byId(`rng-${name}`);
    range?.addEventListener("input", () => {
      const slot = editedSlot();
      if (!slot) return;
      const value = Number(range.value);
      slot.settings.compressor[compressorKey(name)] = value;
      slot.applySettings();
      setControl(name, value);
      drawCompressionCurve();
    });
  }
}
