// The board as a document: whether it holds changes a save would write, and the copy of it the
// host keeps for a restart. The board counts its revisions (every change a project file would keep
// raises the count); the board is unsaved while its revision is not the one last saved or
// loaded. A board changed back by hand to what was saved is seen to be so when its copy for a
// restart is next written out, and counts as saved again. The host shows that in the window's title and asks before closing or loading over
// unsaved changes, so it is told whenever the answer flips. The page's engine can crash or be
// killed; the host then starts the board page again and offers it the board last handed over, so
// a show goes on with its clips, keys and settings.
import { invoke } from "../bridge.js";
import { projectText } from "./format.js";

// The copy for a restart is handed over at most this often: a second is all a crash can lose.
const KEEP_INTERVAL_MS = 1000;
// A host that could not be told is told again after this long.
const RETRY_MS = 1000;

export class ProjectDocument {
  #board;
  // The revision last saved or loaded; null while that is not known (a board brought back after
  // the page's engine stopped), which counts as unsaved until the next save.
  #saved = null;
  // The project text of that revision, or null when not known.
  #savedText = null;
  #started = false;
  // What the host was last told: unsaved or not, or null when it has not been told, and the
  // revision it was told for.
  #reported = null;
  #reportedRevision = null;
  // The revision a save under way is writing, or null.
  #saving = null;
  #reportQueued = false;
  // The board text the host holds (or refused), and when it was last handed over.
  #kept = null;
  #keptState = null;
  #keptAt = -Infinity;
  #keepTimer = null;
  #sending = false;

  constructor(board) {
    this.#board = board;
    for (const type of ["revised", "restore-ended"]) board.addEventListener(type, () => this.#revised());
    // What a restart brings back beside the board: show mode and the standby cue.
    for (const type of ["show-mode-changed", "standby-changed"]) board.addEventListener(type, () => this.#started && this.#queueKeep());
  }

  get unsaved() {
    return this.#saved !== this.#board.revision;
  }

  // The board now matches a saved or loaded project; `revision` and `text` are the ones a save
  // wrote, when a change came while it was saving.
  markSaved(revision = this.#board.revision, text = projectText(this.#board.slots)) {
    this.#saved = revision;
    this.#savedText = text;
    this.#queueReport();
  }

  // A save of `revision` is under way, or (null) none is. The host takes a save's end as the board
  // saved up to the revision it wrote, so it hears at once of a change that comes during a save.
  noteSaving(revision) {
    this.#saving = revision;
  }

  // The board differs from its file in a way no revision shows (a restore that changed it).
  markUnsaved() {
    this.#saved = null;
    this.#savedText = null;
    this.#queueReport();
  }

  // The board text the host holds (or refused), and what was kept beside it as JSON text, for
  // tools that wait for the hand-over.
  get keptText() {
    return this.#kept;
  }

  get keptState() {
    return this.#keptState;
  }

  // Starts telling the host, once the board first stands: its state of changes and the copy for a
  // restart, both at once and then as the board changes.
  start() {
    this.#started = true;
    this.#queueReport();
    this.#queueKeep();
  }

  #revised() {
    if (!this.#started) return;
    this.#queueReport();
    this.#queueKeep();
  }

  // Told once the handlers of the change have done their part (a save marks itself saved after
  // the board is written).
  #queueReport() {
    if (!this.#started || this.#reportQueued) return;
    this.#reportQueued = true;
    setTimeout(() => {
      this.#reportQueued = false;
      this.#report();
    }, 0);
  }

  #report() {
    // A board half restored says nothing; the restore settles the answer when it ends.
    if (this.#board.restoring) return;
    const changed = this.unsaved;
    const { revision } = this.#board;
    const pastSave = this.#saving !== null && revision > this.#saving && !(this.#reportedRevision > this.#saving);
    if (changed === this.#reported && !pastSave) return;
    this.#reported = changed;
    this.#reportedRevision = revision;
    invoke("project_changed", { changed, revision }).catch((error) => {
      this.#reported = null;
      this.#reportedRevision = null;
      console.warn("The host could not be told of the board's changes:", error);
      setTimeout(() => this.#queueReport(), RETRY_MS);
    });
  }

  #queueKeep() {
    if (this.#keepTimer !== null) return;
    const wait = Math.max(0, this.#keptAt + KEEP_INTERVAL_MS - performance.now());
    this.#keepTimer = setTimeout(() => {
      this.#keepTimer = null;
      this.#keep();
    }, wait);
  }

  // A board half restored is never handed over: a crash during a load brings back the board as
  // it was before the load, or the loaded one whole. The end of the restore hands it over.
  async #keep() {
    if (this.#board.restoring) return;
    if (this.#sending) {
      this.#queueKeep();
      return;
    }
    const revision = this.#board.revision;
    const text = projectText(this.#board.slots);
    if (this.#saved !== revision && text === this.#savedText) this.markSaved(revision, text);
    const state = showState(this.#board);
    const stateText = JSON.stringify(state);
    if (text === this.#kept && stateText === this.#keptState) return;
    this.#sending = true;
    this.#keptAt = performance.now();
    try {
      await invoke("keep_board_snapshot", { content: text, state });
    } catch (error) {
      console.warn("The board could not be handed to the host for a restart:", error);
    } finally {
      // A board the host refused is not offered again until it changes.
      this.#kept = text;
      this.#keptState = stateText;
      this.#sending = false;
    }
  }
}

// What no project holds but a show must not lose to a restart: show mode and the standby cue.
const showState = (board) => ({ showMode: board.showMode, standby: board.cueList.standby?.id ?? null });

// Puts back what `showState` kept, on the board restored from the same hand-over.
export function restoreShowState(board, state) {
  const standby = board.slots[state?.standby];
  if (standby) board.cueList.stand(standby);
  if (state?.showMode === true) board.setShowMode(true);
}

// The board the host kept when the page's engine stopped, or null at an ordinary start:
// { content (the board's text), state (what showState kept), changed (whether it held unsaved
// changes) }.
export async function takeKeptBoard() {
  try {
    return await invoke("take_board_snapshot");
  } catch (error) {
    console.warn("The host's kept board could not be asked for:", error);
    return null;
  }
}
