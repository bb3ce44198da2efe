// Page start-up, in the order the board depends on.
import { invoke, listen } from "./bridge.js";
import { createAudioContext, state } from "./state.js";
import { init } from "./views/board.js";
import { watchHostDrags } from "./views/drops.js";
import { projectText } from "./project/format.js";
import { keptBoardText, startKeepingBoard, takeKeptBoard } from "./project/board-keeper.js";
import { keepBoardOnHelpLinks, takeBoardSnapshot } from "./project/help-snapshot.js";
import { markSaved, watchChanges } from "./project/changes.js";
import { checkStartupFile, loadProject, saveCurrentProject, saveProject, tellInterruptedOpening } from "./project/projects.js";
import { restoreProjectFromData } from "./project/restore.js";
import { locateMissingClips } from "./project/locate-clips.js";
import { openAbout } from "./views/about.js";
import { notices } from "./notices.js";
import { openSettings, setupSettingsDialog } from "./dialog/settings-dialog.js";

// Every slot's nodes belong to this one context, so it must exist before the first slot.
createAudioContext();
setupSettingsDialog();

// The host's word that the page has loaded arrives as a user gesture: the one moment the audio
// context may start before the first cue, so the first key press is as quick as the rest.
listen("host-ready", () => {
  if (state.audioContext.state === "suspended") {
    state.audioContext.resume().catch((error) => console.error("Audio could not start:", error));
  }
});

listen("request-save", saveProject);
listen("request-save-current", saveCurrentProject);
listen("request-load", loadProject);
listen("request-locate-clips", locateMissingClips);
listen("open-about", openAbout);

// The board stands before the first wait, which is all a restore needs; `ready` settles once the
// host's drag events are subscribed.
init({ openSettings, locateMissingClips });
const ready = watchHostDrags();
keepBoardOnHelpLinks();

// Back from the help page the board comes back as it was left; after the page's engine
// stopped, as the host kept it; otherwise a project named on the command line is opened. The
// board is handed to the host only once it stands, so that a board page that stops while it
// restores cannot replace the kept board with a half-built one.
async function startBoard() {
  const snapshot = takeBoardSnapshot();
  if (snapshot.board !== null) {
    await restoreProjectFromData(snapshot.board);
    if (snapshot.saved !== null) markSaved(snapshot.saved);
  } else {
    const kept = await takeKeptBoard();
    if (kept !== null) {
      console.warn("The board page stopped working and was started again; the board is restored");
      await restoreProjectFromData(kept);
    } else {
      await checkStartupFile();
    }
  }
  startKeepingBoard();
  // A board brought back after the engine stopped has no known saved state: it counts as
  // changed until saved.
  watchChanges();
  tellInterruptedOpening();
  // When the board stood, for measuring how long a start, or a restart after a crash, takes.
  return performance.now();
}
const boardStarted = startBoard();

// Handles for tests and tools that drive the page from outside; `ready` settles once the drag
// events are subscribed.
window.trevaloPage = {
  invoke,
  listen,
  state,
  ready,
  boardStarted,
  keptBoardText,
  notices,
  restoreProjectFromData,
  projectText: () => projectText(state.slots),
};
