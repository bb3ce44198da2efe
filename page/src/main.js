// Page start-up, in the order the board depends on. This module owns the board and its document
// and hands them to whatever needs them; no other module holds either.
import { invoke, listen, listenedEvents } from "./bridge.js";
import { Board } from "./engine/board.js";
import { showBoard } from "./views/board.js";
import { watchDialogs } from "./views/dialogs.js";
import { watchHelpPanel } from "./views/help-panel.js";
import { watchHostDrags } from "./views/drops.js";
import { watchKeys } from "./views/keys.js";
import { showCueControls } from "./views/cue-controls.js";
import { showShowPanel } from "./views/show-panel.js";
import { watchShowMode } from "./views/show-mode.js";
import { showMasterLevel } from "./views/master-level.js";
import { showOutputDevice } from "./views/output-device.js";
import { watchRemote } from "./views/remote.js";
import { openAbout } from "./views/about.js";
import { showNotices, watchHostNotices } from "./views/notices.js";
import { reportPlayingCues } from "./project/playing-report.js";
import { projectText } from "./project/format.js";
import { ProjectDocument, restoreShowState, takeKeptBoard } from "./project/document.js";
import { checkStartupFile, loadProject, newProject, saveCurrentProject, saveProject, tellInterruptedOpening } from "./project/projects.js";
import { restoreProject } from "./project/restore.js";
import { locateMissingClips } from "./project/locate-clips.js";
import { setupSettingsDialog } from "./dialog/settings-dialog.js";

// Every slot's nodes belong to the board's one audio context.
const AudioContextClass = window.AudioContext || window.webkitAudioContext;
const board = new Board(new AudioContextClass());
const project = new ProjectDocument(board);
const show = { board, project };
showNotices(board);
watchHostNotices(board);
watchDialogs(board);
const dialog = setupSettingsDialog(board);

// The host's word that the page has loaded arrives as a user gesture: the one moment the audio
// context may start before the first cue, so the first key press is as quick as the rest.
listen("host-ready", () => {
  if (board.audioContext.state === "suspended") {
    board.audioContext.resume().catch((error) => console.error("Audio could not start:", error));
  }
});

const locate = () => locateMissingClips(board);
listen("request-save", (event) => saveProject(show, event));
listen("request-save-current", (event) => saveCurrentProject(show, event));
listen("request-load", () => loadProject(show));
listen("request-new", () => newProject(show));
listen("request-locate-clips", locate);
listen("open-about", openAbout);

// The board stands before the first wait, which is all a restore needs; `ready` settles once the
// host's drag events are subscribed.
showBoard(board, { openSettings: (slot) => dialog.open(slot), locateMissingClips: locate });
watchKeys(board);
showCueControls(board);
showShowPanel(board);
watchShowMode(board);
showMasterLevel(board);
showOutputDevice(board);
watchRemote(board);
reportPlayingCues(board);
board.meterLoop.start();
const ready = watchHostDrags(board);
watchHelpPanel();

// After the page's engine stopped, the board comes back as the host kept it; otherwise a project
// named on the command line is opened. The
// board is handed to the host only once it stands, so that a board page that stops while it
// restores cannot replace the kept board with a half-built one.
async function startBoard() {
  const kept = await takeKeptBoard();
  if (kept !== null) {
    // A board brought back after the engine stopped is as saved as it was: the host knows whether
    // it held changes. Its standby and show mode come back with it.
    console.warn("The board page stopped working and was started again; the board is restored");
    await restoreProject(board, kept.content);
    restoreShowState(board, kept.state);
    if (kept.changed === false) project.markSaved();
  } else {
    await checkStartupFile(show);
  }
  project.start();
  tellInterruptedOpening(board);
  // When the board stood, for measuring how long a start, or a restart after a crash, takes.
  return performance.now();
}
const boardStarted = startBoard();

// Handles for tests and tools that drive the page from outside: the board itself, and views of
// it; `ready` settles once the drag events are subscribed.
window.trevaloPage = {
  invoke,
  listen,
  listenedEvents,
  board,
  project,
  dialog,
  state: {
    get slots() {
      return board.slots;
    },
    get audioContext() {
      return board.audioContext;
    },
    get currentSlotId() {
      return board.editedSlot?.id ?? null;
    },
  },
  ready,
  boardStarted,
  keptBoardText: () => project.keptText,
  notices: () => board.notices,
  restoreProjectFromData: (text, options) => restoreProject(board, text, options),
  projectText: () => projectText(board.slots),
};
