// What the board tells the user (a failure, a restore's report, a refusal) is shown as it is told.
export function showNotices(board) {
  board.addEventListener("notice", ({ detail }) => alert(detail.text));
}
