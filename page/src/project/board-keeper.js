// The board handed to the host as it changes. The page's engine can crash or be killed; the
// host then starts the board page again and offers it the board last handed over, so a show
// goes on with its clips, keys and settings. A second's delay is all that can be lost.
import { invoke } from "../bridge.js";
import { state } from "../state.js";
import { repeatForBoard } from "./board-pace.js";
import { projectText } from "./format.js";
import { restoreInProgress } from "./restore.js";

// How often the board is compared with the one the host has; only a change is sent.
export const KEEP_INTERVAL_MS = 1000;

let kept = null;

// The board text the host holds (or refused), for tools that wait for the hand-over.
export const keptBoardText = () => kept;

// Starts handing the board over; the first comparison runs at once.
export function startKeepingBoard() {
  let sending = false;
  // A board half restored is never handed over: a crash during a load brings back the board as
  // it was before the load, or the loaded one whole.
  const keep = async () => {
    if (sending || restoreInProgress()) return;
    const text = projectText(state.slots);
    if (text === kept) return;
    sending = true;
    try {
      await invoke("keep_board_snapshot", { content: text });
    } catch (error) {
      console.warn("The board could not be handed to the host for a restart:", error);
    } finally {
      // A board the host refused is not offered again until it changes.
      kept = text;
      sending = false;
    }
  };
  keep();
  repeatForBoard(keep, KEEP_INTERVAL_MS);
}

// The board the host kept when the page's engine stopped, or null at an ordinary start.
export async function takeKeptBoard() {
  try {
    return await invoke("take_board_snapshot");
  } catch (error) {
    console.warn("The host's kept board could not be asked for:", error);
    return null;
  }
}
