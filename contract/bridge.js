// The bridge between the host and the page, in one place: every command the page calls, with its
// arguments and its answer, and every event the host sends, with its payload. The host's command
// table takes each command's arguments from here and names its events from here (the build writes
// them into a header: scripts/bridge-contract.mjs); the page calls and listens only to what is
// named here, and the page tests' fake host checks every call against it.
//
// Argument kinds (the host checks them before a command runs):
//   text    a string                    path    a string the host's path rules accept
//   flag    true or false               texts   an array of at most 4096 strings
//   token   a whole number >= 0, null or left out
//   value   any JSON value, null included (the command checks it)
//   object  an object, null or left out
// An answer that fails is a text saying why.

export const ARGUMENT_KINDS = ["text", "path", "flag", "texts", "token", "value", "object"];

export const COMMANDS = {
  get_startup_file: { arguments: {}, answer: "the project path named on the command line, or null" },
  read_audio_file: { arguments: { path: "path" }, answer: "the clip's bytes (or, asked piecewise, the clip open)" },
  read_text_file: { arguments: { path: "path" }, answer: "the file's text; only a path the host has shown the page" },
  get_audio_duration: { arguments: { path: "path" }, answer: "the clip's length in seconds, probed" },
  pick_audio_file: { arguments: {}, answer: "the clip chosen in the file dialog, or null when cancelled" },
  load_project: { arguments: {}, answer: "the chosen (or dropped) project's text, or \"\" when cancelled" },
  new_project: { arguments: {}, answer: "null: the host leaves the project's file" },
  save_project: {
    arguments: { content: "text", token: "token", revision: "token" },
    answer: "the path written (Save As asks where), or null when cancelled",
  },
  save_current_project: {
    arguments: { content: "text", token: "token", revision: "token" },
    answer: "the path written (to the project's own file, else asked), or null when cancelled",
  },
  project_changed: { arguments: { changed: "flag", revision: "token" }, answer: "null" },
  set_show_mode: { arguments: { on: "flag" }, answer: "null" },
  project_opened: { arguments: { opened: "flag" }, answer: "null" },
  project_offer: { arguments: {}, answer: "the path of a project dropped on the window, or null" },
  take_interrupted_opening: { arguments: {}, answer: "the project whose opening ended the page, or null" },
  keep_board_snapshot: { arguments: { content: "text", state: "object" }, answer: "null" },
  take_board_snapshot: { arguments: {}, answer: "{ content, state, changed } kept before the page ended, or null" },
  find_moved_clips: { arguments: { paths: "texts" }, answer: "per path, the clip found beside the project, or null" },
  locate_clips: { arguments: { paths: "texts" }, answer: "per path, the clip found in the chosen folder, or null" },
  read_preferences: { arguments: {}, answer: "the page's preferences as an object" },
  write_preference: { arguments: { name: "text", value: "value" }, answer: "null once written" },
  output_device: { arguments: {}, answer: "{ name, description, chosen, available, notice? }" },
  cues_playing: { arguments: { names: "texts" }, answer: "null" },
};

// Host to page: each event's payload.
export const EVENTS = {
  "host-ready": "null: the host's side of the bridge is set up",
  "host-notice": "{ text }: something the user must read",
  "output-device": "{ name, description, chosen, available, notice? }: the device the sound plays on",
  "request-test-tone": "null: Audio > Test Tone",
  "drag-enter": "[paths]: files dragged over the window",
  "drag-over": "{ position: { x, y } }",
  "drag-leave": "null",
  "drag-drop": "[paths]: files dropped on the window",
  remote: "an action of OSC or MIDI: { action: go, stop or fade }, { action: \"cue\", cue, verb } or { action: \"master\", db }",
  midi: "{ type, channel, number, value }: a MIDI message, for the triggers and their learning",
  "remote-status": "{ text, kind? }: a state of the remote control to tell",
  "show-mode-refused": "{ what }: a host action show mode refused (\"quit\", \"dialog\")",
  "request-load": "null: File > Load Project, unsaved changes answered",
  "request-new": "null: File > New Project, unsaved changes answered",
  "request-save": "null: File > Save Project As",
  "request-save-current": "{ token? }: File > Save, or a save the host waits for",
  "request-locate-clips": "null: File > Locate Missing Clips",
  "request-go": "null: Show > GO",
  "request-stop-all": "null: Show > Stop All",
  "request-fade-all": "null: Show > Fade All",
  "toggle-show-mode": "null: View > Show Mode",
  "open-about": "null: Help > About",
};
