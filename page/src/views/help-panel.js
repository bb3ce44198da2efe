// Help opens in a panel beside the board instead of replacing the board page, so the board, its
// sound and its keys go on untouched while the operator reads. The panel shows the help page's
// own text, fetched from the app the first time the panel opens.
import { byId } from "./dom.js";

async function helpContent() {
  const response = await fetch("help.html");
  if (!response.ok) throw new Error(`the help page answered ${response.status}`);
  const help = new DOMParser().parseFromString(await response.text(), "text/html");
  // The page's own heading and way back stay behind: the panel has its own.
  return [...help.querySelectorAll("body > .container > section")];
}

export function watchHelpPanel() {
  const panel = byId("helpPanel");
  const body = byId("help-panel-body");
  if (!panel || !body) return;
  let filled = null;
  panel.addEventListener("show.bs.offcanvas", () => {
    filled ??= helpContent()
      .then((sections) => body.replaceChildren(...sections))
      .catch((error) => {
        filled = null;
        body.textContent = `Help could not be shown: ${error?.message ?? error}`;
      });
  });
  // The panel takes the focus as it opens; the focus goes back to the board as it closes, so that
  // Space or Enter never presses a control the panel's button left focused.
  panel.addEventListener("hidden.bs.offcanvas", () => document.activeElement?.blur());
}
