// Show mode from the header's lock button, Ctrl+Shift+L or the host's menu: the body carries
// `show-mode` while the board is locked, so editing controls show as unavailable, and the header
// says so plainly.
import { listen } from "../bridge.js";
import { byId } from "./dom.js";

export function watchShowMode(board) {
  const button = byId("show-mode-button");
  const toggle = () => board.setShowMode(!board.showMode);
  button?.addEventListener("mousedown", (event) => event.preventDefault());
  button?.addEventListener("click", toggle);
  window.addEventListener("keydown", (event) => {
    if (event.code !== "KeyL" || !event.ctrlKey || !event.shiftKey || event.altKey || event.repeat) return;
    event.preventDefault();
    toggle();
  });
  listen("toggle-show-mode", toggle).catch((error) => console.warn("The menu's show mode is not available:", error));
  board.addEventListener("show-mode-changed", ({ detail: { on } }) => {
    document.body.classList.toggle("show-mode", on);
    // An open slot's settings close: nothing in them may change now.
    if (on) window.bootstrap?.Modal.getInstance(byId("settingsModal"))?.hide();
    if (!button) return;
    button.setAttribute("aria-pressed", String(on));
    button.classList.toggle("btn-warning", on);
    button.classList.toggle("btn-outline-secondary", !on);
    button.querySelector("i").className = on ? "bi bi-lock-fill" : "bi bi-unlock";
  });
}
