// The dialog's own controls: file, key, loop, fades and the compressor sliders. Each acts at once
// on the edited slot; there is nothing to confirm or cancel.
import { isReservedKey } from "../engine/key-codes.js";
import { keyLabel } from "../engine/key-labels.js";
import { pickClip } from "../views/clip-picker.js";
import { byId } from "../views/dom.js";
import { keyIsFree } from "../views/keys.js";
import { midiText } from "../views/remote.js";
import { compressorKey, compressorValueText, parseFadeMs } from "./control-values.js";

export const COMPRESSOR_CONTROLS = ["threshold", "ratio", "attack", "release", "out-gain"];

// Sets a compressor slider (which snaps the value to its step) and writes the exact value beside
// it.
export function setControl(name, value) {
  const range = byId(`rng-${name}`);
  if (range) range.value = value;
  const text = byId(`val-${name}`);
  if (text) text.textContent = compressorValueText(name, value);
}

// The slot's MIDI trigger as it reads, or what the dialog waits for.
export function showMidiTrigger(dialog) {
  const { els, slot, board } = dialog;
  const learning = slot !== null && board.midiLearningSlot === slot;
  if (els.midiTrigger) els.midiTrigger.value = learning ? "Play a note or move a control..." : midiText(slot?.settings.midi);
  if (els.learnMidi) {
    els.learnMidi.textContent = learning ? "Stop learning" : "Learn MIDI";
    els.learnMidi.classList.toggle("active", learning);
  }
}

// The key field reads the key's label; its tooltip names the code stored in the project.
export function showKeyIn(field, code) {
  if (!field) return;
  field.value = code ? keyLabel(code) : "";
  field.title = code ?? "";
}

function clearKey(dialog) {
  const { slot } = dialog;
  if (!slot) return;
  slot.setKey(null);
  showKeyIn(dialog.els.keyField, null);
}

// Every key is captured, Tab and Escape included: no character is typed and the focus stays.
// The press then goes on to the dialog and the page's own key handler.
function captureKey(dialog, event) {
  event.preventDefault();
  const { slot } = dialog;
  // A held key records its first press only.
  if (!slot || event.repeat) return;
  const code = event.code;
  // Escape and a modifier alone are the board's own: never a cue's key.
  if (isReservedKey(code) || !keyIsFree(dialog.board, slot, code)) return;
  slot.setKey(code);
  showKeyIn(dialog.els.keyField, code);
}

function wireFade(dialog, toggle, field, text, enabledKey, msKey) {
  toggle?.addEventListener("change", () => dialog.slot?.update({ [enabledKey]: toggle.checked }));
  field?.addEventListener("input", () => {
    const { slot } = dialog;
    if (!slot) return;
    const ms = parseFadeMs(field.value);
    slot.update({ [msKey]: ms });
    if (text) text.textContent = `${ms} ms`;
  });
}

export function setupControls(dialog) {
  const { els } = dialog;
  // The clip goes to the slot edited when the pick returns. The load shows the path in the
  // dialog, and the previous one again should it fail.
  els.loadFile?.addEventListener("click", () => pickClip(() => dialog.slot));
  els.clearKey?.addEventListener("click", () => clearKey(dialog));
  const { keyField } = els;
  keyField?.addEventListener("click", () => keyField.focus());
  keyField?.addEventListener("keydown", (event) => captureKey(dialog, event));

  els.loop?.addEventListener("change", () => dialog.slot?.update({ loop: els.loop.checked }));
  els.playOver?.addEventListener("change", () => dialog.slot?.update({ playOver: els.playOver.checked }));
  els.keepPlaying?.addEventListener("change", () => dialog.slot?.update({ keepPlaying: els.keepPlaying.checked }));
  // The next MIDI message that can fire a cue becomes the slot's trigger; a second click stops
  // waiting for one.
  els.learnMidi?.addEventListener("click", () => {
    const { board, slot } = dialog;
    if (!slot) return;
    if (board.midiLearningSlot === slot) board.endMidiLearning();
    else board.learnMidiFor(slot);
  });
  els.clearMidi?.addEventListener("click", () => {
    dialog.board.endMidiLearning();
    dialog.slot?.update({ midi: null });
  });
  dialog.board.addEventListener("midi-learning-changed", () => showMidiTrigger(dialog));
  // A name or a note is kept as typed; an empty field takes it out of the record.
  els.cueName?.addEventListener("input", () => dialog.slot?.update({ name: els.cueName.value }));
  els.cueNotes?.addEventListener("input", () => dialog.slot?.update({ notes: els.cueNotes.value }));
  els.compressorToggle?.addEventListener("change", () => dialog.slot?.update({ compressorEnabled: els.compressorToggle.checked }));
  els.eqToggle?.addEventListener("change", () => dialog.slot?.update({ eqEnabled: els.eqToggle.checked }));

  wireFade(dialog, els.fadeInToggle, byId("rng-fadein"), byId("val-fadein"), "fadeInEnabled", "fadeInMs");
  wireFade(dialog, els.fadeOutToggle, byId("rng-fadeout"), byId("val-fadeout"), "fadeOutEnabled", "fadeOutMs");

  for (const name of COMPRESSOR_CONTROLS) {
    const range = byId(`rng-${name}`);
    range?.addEventListener("input", () => {
      const { slot } = dialog;
      if (!slot) return;
      const value = Number(range.value);
      slot.update({ compressor: { [compressorKey(name)]: value } });
      setControl(name, value);
    });
  }
}
