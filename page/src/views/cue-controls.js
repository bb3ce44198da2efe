// The show run from the header: the GO button, the panic buttons (Stop all and Fade all, as
// Escape and Shift+Escape, also in the Show menu) and the status line under the header, which
// names the standby cue (its number and name) or says why GO would do nothing, and counts a
// project's clips in while it opens.
import { listen } from "../bridge.js";
import { FADE_OUT_STOP_SECONDS } from "../engine/settings.js";
import { byId, setText } from "./dom.js";
import { cueLabel } from "./labels.js";

export function standbyText(cueList) {
  const slot = cueList.standby;
  if (slot) return `Standby: ${cueLabel(slot)}`;
  if (cueList.ended) return "End of the cue list: GO does nothing until a cue stands by";
  return "No cue stands by: load a clip into a slot";
}

// Each header button and its menu item: [button id, host event, what it does].
const RUN_CONTROLS = [
  ["go-button", "request-go", (board) => board.cueList.go()],
  ["stop-all", "request-stop-all", (board) => board.stopAllCues()],
  ["fade-all", "request-fade-all", (board) => board.fadeOutAllCues(FADE_OUT_STOP_SECONDS)],
];

// How long the board keeps following a standby's card while the cards around it are laid out.
const FOLLOW_MS = 1000;
let following = null;

// Brings `card` into view once every listener has drawn the change, and again while the board's
// height settles: it lays out only the cards on screen, so cards scrolled past take their real
// size as they come near and move the ones after them. The user scrolling (wheel, pointer, the
// page keys) ends the following at once: the board never pulls back from where they went.
function followCard(card) {
  if (!card) return;
  const follow = () => card.isConnected && card.scrollIntoView({ block: "nearest", behavior: "instant" });
  queueMicrotask(follow);
  stopFollowing();
  const observer = new ResizeObserver(follow);
  observer.observe(card.closest("#slots-container") ?? card);
  following = observer;
  setTimeout(() => observer.disconnect(), FOLLOW_MS);
}

function stopFollowing() {
  following?.disconnect();
  following = null;
}

const SCROLL_KEYS = new Set(["PageUp", "PageDown", "Home", "End"]);

function watchUserScrolls() {
  const options = { capture: true, passive: true };
  for (const type of ["wheel", "pointerdown", "touchstart"]) window.addEventListener(type, stopFollowing, options);
  window.addEventListener("keydown", (event) => SCROLL_KEYS.has(event.key) && stopFollowing(), options);
}

export function showCueControls(board) {
  watchUserScrolls();
  for (const [id, event, run] of RUN_CONTROLS) {
    const button = byId(id);
    // A click must leave no focus behind, or Space would press the button as well as GO.
    button?.addEventListener("mousedown", (press) => press.preventDefault());
    button?.addEventListener("click", () => run(board));
    listen(event, () => run(board)).catch((error) => console.warn(`The menu's ${event} is not available:`, error));
  }
  const line = byId("status-line");
  // While a project opens, the line counts its clips in instead: the standby stands once the
  // board does.
  let opening = null;
  const draw = () => setText(line, opening ?? standbyText(board.cueList));
  board.addEventListener("clips-opening", ({ detail: { name, done, total } }) => {
    opening = `Opening ${name ?? "the board"}: ${done} of ${total} clips`;
    draw();
  });
  board.addEventListener("restore-ended", () => {
    if (board.restoring) return;
    opening = null;
    draw();
  });
  board.addEventListener("standby-changed", draw);
  // The board follows the standby: its card scrolls into view when it is not, whatever moved it.
  board.addEventListener("standby-changed", ({ detail: { slot } }) => {
    if (slot) followCard(byId(`slot-card-${slot.id}`));
  });
  // A window made smaller (a projector's screen, say) keeps the standby in view too.
  window.addEventListener("resize", () => {
    const slot = board.cueList.standby;
    if (slot) followCard(byId(`slot-card-${slot.id}`));
  });
  // The standby's name shows as it changes.
  board.addEventListener("revised", () => draw());
  draw();
}
