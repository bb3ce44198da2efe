// The settings dialog's elements, looked up once when the page starts (the markup is static).
// A missing element stays null, and whoever uses it skips it.
import { byId } from "../views/dom.js";

const IDS = {
  modal: "settingsModal",
  slotNumber: "modal-slot-id",
  filePath: "file-path-display",
  loadFile: "btn-load-file",
  keyField: "key-binding-input",
  clearKey: "btn-clear-key",
  loop: "loop-toggle",
  playOver: "play-over-toggle",
  keepPlaying: "keep-playing-toggle",
  midiTrigger: "midi-trigger-display",
  learnMidi: "btn-learn-midi",
  clearMidi: "btn-clear-midi",
  cueName: "cue-name-input",
  cueNotes: "cue-notes-input",
  waveform: "waveform-canvas",
  scroll: "waveform-scroll",
  ruler: "waveform-ruler",
  selectionLabel: "waveform-selection-label",
  regionStart: "region-start-input",
  regionEnd: "region-end-input",
  zoomIn: "waveform-zoom-in",
  zoomOut: "waveform-zoom-out",
  zoomReset: "waveform-zoom-reset",
  clearSelection: "btn-clear-selection",
  fadeInToggle: "fadein-toggle",
  fadeOutToggle: "fadeout-toggle",
  compressorToggle: "modal-comp-toggle",
  compressor: "compressor-canvas",
  reductionText: "val-reduction",
  reductionBar: "modal-reduction-bar",
  eqToggle: "modal-eq-toggle",
  eq: "eq-canvas",
  eqControls: "eq-controls-container",
};

export function collectDialogElements() {
  return Object.fromEntries(Object.entries(IDS).map(([name, id]) => [name, byId(id)]));
}
