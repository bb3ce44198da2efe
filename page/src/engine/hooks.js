// Redraw calls from the engine into the settings dialog. They do nothing until the dialog's
// modules register their drawing functions, so the engine runs (and is tested) without a dialog.
export const dialogHooks = {
  drawWaveform() {},
  updateWaveformSelectionLabel(_slot) {},
  updateWaveformScrollUi(_slot) {},
  drawCompressionCurve() {},
  drawEqCurve() {},
};

// Registers some or all of the dialog's drawing functions, by the names above.
export function setDialogHooks(hooks) {
  for (const [name, fn] of Object.entries(hooks)) {
    if (!(name in dialogHooks)) throw new Error(`Unknown dialog hook: ${name}`);
    dialogHooks[name] = fn;
  }
}
