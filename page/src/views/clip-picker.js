// A clip for a slot, picked in the host's file dialog: from a card's Load button or the settings
// dialog's.
import { invoke } from "../bridge.js";

// `slotOnAnswer` names the slot when the dialog answers, which may be another than when it was
// asked for (the settings dialog may have moved on). A cancelled or failed pick changes nothing;
// a failed pick showed the user no dialog, so there is nothing to tell them. The load reports
// its own failures.
export async function pickClip(slotOnAnswer) {
  let path;
  try {
    path = await invoke("pick_audio_file");
  } catch (error) {
    console.error("Could not open the file picker:", error);
    return;
  }
  const slot = slotOnAnswer();
  if (path && slot) slot.loadFile(path);
}
