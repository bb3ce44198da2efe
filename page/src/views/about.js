// The About dialog, opened from the application menu through its hidden Bootstrap toggler, so
// that a second About closes it and About over another dialog replaces that dialog.
import { byId } from "./dom.js";

export function openAbout() {
  byId("about-modal-opener")?.click();
}
