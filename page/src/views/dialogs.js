// Tells the board which of the page's dialogs are open: while one is, keys typed belong to it and
// the meter loop draws every frame for its live graphs.
export function watchDialogs(board) {
  document.addEventListener("show.bs.modal", (event) => board.setDialogOpen(event.target.id, true));
  document.addEventListener("hidden.bs.modal", (event) => board.setDialogOpen(event.target.id, false));
}
