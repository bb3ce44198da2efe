// The show run as a cue list: the board's order is the cue order, one slot stands by, and GO
// fires it by the board's rule and stands the next cue with a clip by. The board owns one; it
// tells on the board:
//   standby-changed   detail { slot, previous, ended }: slot is null when none stands by; ended
//                     when GO ran past the last cue
//
// Nothing of it goes into a project: a show opened anew stands its first cue by.

// A second GO this soon after one is a double press, not a second cue.
export const GO_GUARD_SECONDS = 0.3;

export class CueList {
  #board;
  #now;
  #standby = null;
  #ended = false;
  #lastGo = -Infinity;

  constructor(board, now = () => performance.now() / 1000) {
    this.#board = board;
    this.#now = now;
    // After a load the first cue with a clip stands by; so it does when the first clip arrives on
    // a board that had none, unless GO ran past the last cue since.
    board.addEventListener("restore-ended", () => this.#standFirst());
    board.addEventListener("slot-added", ({ detail }) => {
      detail.slot.addEventListener("loaded", () => {
        if (this.#standby === null && !this.#ended && !board.restoring) this.#standFirst();
      });
    });
    board.addEventListener("slots-removed", () => {
      if (this.#standby !== null && !board.slots.includes(this.#standby)) this.#standFirst();
    });
  }

  get standby() {
    return this.#standby;
  }

  // The cue GO stands by after the standby: the next one with a clip; null when none.
  get next() {
    return this.#standby ? this.#withClip(this.#standby.id + 1, 1) : null;
  }

  // Whether GO ran past the last cue (and nothing has stood by since).
  get ended() {
    return this.#ended;
  }

  // Stands `slot` by (a click on its card's number).
  stand(slot) {
    this.#set(slot, false);
  }

  // Fires the standby cue and stands the next cue with a clip by. Answers whether a cue fired: not
  // within GO_GUARD_SECONDS of the last GO, and not with no cue standing by.
  go() {
    const now = this.#now();
    if (now - this.#lastGo < GO_GUARD_SECONDS) return false;
    const slot = this.#standby;
    if (slot === null) return false;
    this.#lastGo = now;
    this.#board.fireCue(slot);
    const next = this.#withClip(slot.id + 1, 1);
    this.#set(next, next === null);
    return true;
  }

  // Moves the standby to the cue with a clip `step` (1 or -1) away; from the end of the list,
  // back to the last cue.
  move(step) {
    const { slots } = this.#board;
    const from = this.#standby?.id ?? (step < 0 ? slots.length : -1);
    const next = this.#withClip(from + step, step);
    if (next !== null) this.#set(next, false);
  }

  #standFirst() {
    this.#set(this.#withClip(0, 1), false);
  }

  // The first slot holding audio from id `from` on, going `step` at a time; null past either end.
  #withClip(from, step) {
    const { slots } = this.#board;
    for (let id = from; id >= 0 && id < slots.length; id += step) {
      if (slots[id].buffer) return slots[id];
    }
    return null;
  }

  #set(slot, ended) {
    const previous = this.#standby;
    if (slot === previous && ended === this.#ended) return;
    this.#standby = slot;
    this.#ended = ended;
    this.#board.dispatchEvent(new CustomEvent("standby-changed", { detail: { slot, previous, ended } }));
  }
}
