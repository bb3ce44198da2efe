// The About dialog, opened from the application menu through its hidden Bootstrap toggler, so
// that a second About closes it and About over another dialog replaces that dialog.
export function openAbout() {
  document.getElementById("about-modal-opener")?.click();
}
