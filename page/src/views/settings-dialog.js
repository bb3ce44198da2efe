// The slot settings dialog. Its controls and editors arrive with the dialog itself; until then
// the gear buttons only record which slot the dialog edits, which the engine already reads to
// keep the dialog in step with that slot.
import { state } from "../state.js";

// Creates the dialog's Modal object and installs its listeners; the board page has no dialog
// markup yet, so there is nothing to set up.
export function setupSettingsDialog() {}

export function openSettings(id) {
  state.currentSlotId = id;
}
