// Show mode from the header's lock button, Ctrl+Shift+L (keys.js) or the host's menu: the body carries
// `show-mode` while the board is locked, so editing controls show as unavailable, and the header
// says so plainly. The host hears of each change, so that it asks no question about replacing
// the show (a load, a dropped project, a new one) and only tells the page, which says why not.
import { invoke, listen } from "../bridge.js";
import { SHOW_MODE_REFUSALS } from "../project/projects.js";
import { byId } from "./dom.js";

export function watchShowMode(board) {
  const button = byId("show-mode-button");
  const toggle = () => board.setShowMode(!board.showMode);
  button?.addEventListener("mousedown", (event) => event.preventDefault());
  button?.addEventListener("click", toggle);
  listen("toggle-show-mode", toggle).catch((error) => console.warn("The menu's show mode is not available:", error));
  listen("show-mode-refused", ({ payload }) => {
    board.notify(Object.hasOwn(SHOW_MODE_REFUSALS, payload?.what) ? SHOW_MODE_REFUSALS[payload.what] : SHOW_MODE_REFUSALS.load, { kind: "info" });
  }).catch((error) => console.warn("The host's show mode refusals are not available:", error));
  board.addEventListener("show-mode-changed", ({ detail: { on } }) => {
    invoke("set_show_mode", { on }).catch((error) => console.warn("The host did not hear of show mode:", error));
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
