// Tells the board which of the page's dialogs are open: while one is, the meter loop draws every
// frame for its live graphs. And Escape, the stop key, closes whatever dialog or panel is open
// wherever the focus is, not only from inside it.
export function watchDialogs(board) {
  document.addEventListener("show.bs.modal", (event) => board.setDialogOpen(event.target.id, true));
  document.addEventListener("hidden.bs.modal", (event) => board.setDialogOpen(event.target.id, false));
  window.addEventListener("keydown", (event) => {
    if (event.code !== "Escape" || event.repeat || board.keyRecordingSlot !== null) return;
    for (const open of document.querySelectorAll(".modal.show, .offcanvas.show")) {
      const kind = open.classList.contains("modal") ? window.bootstrap?.Modal : window.bootstrap?.Offcanvas;
      kind?.getInstance(open)?.hide();
    }
  });
}
