// Tells the board which of the page's dialogs are open: while one is, the meter loop draws every
// frame for its live graphs. And Escape, the stop key, closes whatever dialog or panel is open
// wherever the focus is, not only from inside it.
export function watchDialogs(board) {
  keepClickedFocus();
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

// Bootstrap focuses a modal itself once it has finished opening, which would take the focus from
// a field the operator clicked into while it opened (and send what they type to the board, where
// Space is GO). The field clicked last keeps the focus whenever its dialog finishes opening.
function keepClickedFocus() {
  let focused = null;
  document.addEventListener("show.bs.modal", () => {
    focused = null;
  });
  document.addEventListener("focusin", (event) => {
    if (event.target instanceof Element && !event.target.classList.contains("modal")) focused = event.target;
  });
  document.addEventListener("shown.bs.modal", (event) => {
    const modal = event.target;
    if (focused && focused !== document.activeElement && modal.contains(focused) && focused.isConnected) {
      focused.focus({ preventScroll: true });
    }
    focused = null;
  });
}
