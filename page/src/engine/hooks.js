// What the engine tells the settings dialog. The engine names no dialog element and draws nothing
// of the dialog: it reports what changed on a slot, and the dialog (which knows which slot it
// edits and whether it is open) decides what to redraw. Until the dialog registers its handlers
// these do nothing, so the engine runs (and is tested) without a dialog.
export const dialogHooks = {
  // The slot's compressor or equalizer switch changed (toggleCompressor, toggleEq).
  compressorSwitched(_slot) {},
  eqSwitched(_slot) {},
  // The slot's clip path, name or region changed: a load began, or a failed one went back.
  fileChanged(_slot) {},
  // A newly decoded clip is in the slot's buffer.
  clipDecoded(_slot) {},
  // The meter loop read the slot's gain reduction: its one-decimal text and bar width in percent.
  reductionRead(_slot, _text, _percent) {},
  // One animation frame of the meter loop has passed: the live graphs may be redrawn.
  frame() {},
};

// Registers some or all of the dialog's handlers, by the names above.
export function setDialogHooks(hooks) {
  for (const [name, fn] of Object.entries(hooks)) {
    if (!(name in dialogHooks)) throw new Error(`Unknown dialog hook: ${name}`);
    dialogHooks[name] = fn;
  }
}
