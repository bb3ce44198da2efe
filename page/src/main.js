// Page start-up, in the order the board depends on.
import { invoke, listen } from "./bridge.js";
import { createAudioContext, state } from "./state.js";
import { init } from "./views/board.js";
import { setupSettingsDialog } from "./dialog/settings-dialog.js";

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

// Saving, loading and the About dialog come with their own modules; until then the menu items
// leave a trace in the console instead of failing silently.
const notReadyYet = (name) => () => console.info(`${name}: not available in this build`);
listen("request-save", notReadyYet("request-save"));
listen("request-load", notReadyYet("request-load"));
listen("open-about", notReadyYet("open-about"));

// Not awaited: init has built the board before its first wait, which is all the start-up
// project check needs.
const ready = init();

// Opens a project named on the command line; projects are not loaded by this build yet.
async function checkStartupFile() {}
checkStartupFile();

// Handles for tests and tools that drive the page from outside; `ready` settles once the drag
// events are subscribed.
window.trevaloPage = { invoke, listen, state, ready };
