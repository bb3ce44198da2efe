// The show run from the header: the GO button and the status line under the header, which names
// the standby cue (its number and name) or says why GO would do nothing.
import { listen } from "../bridge.js";
import { cueName } from "../engine/settings.js";
import { byId, setText } from "./dom.js";

export function standbyText(cueList) {
  const slot = cueList.standby;
  if (slot) return `Standby: ${slot.id + 1} · ${cueName(slot.settings) ?? slot.fileName}`;
  if (cueList.ended) return "End of the cue list: GO does nothing until a cue stands by";
  return "No cue stands by: load a clip into a slot";
}

export function showCueControls(board) {
  const button = byId("go-button");
  // A click must leave no focus behind, or Space would press the button as well as GO.
  button?.addEventListener("mousedown", (event) => event.preventDefault());
  button?.addEventListener("click", () => board.cueList.go());
  listen("request-go", () => board.cueList.go()).catch((error) => console.warn("The menu's GO is not available:", error));
  const line = byId("status-line");
  const draw = () => setText(line, standbyText(board.cueList));
  board.addEventListener("standby-changed", draw);
  // The standby's name shows as it changes.
  board.addEventListener("revised", () => draw());
  draw();
}
