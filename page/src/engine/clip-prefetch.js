// Clips read and decoded ahead of the slots that will take them, for a restore: while one slot
// takes its clip, the next ones are already being read and decoded, so a board of many clips is
// ready sooner. The host decodes two clips at a time (one per core of a small machine); the loads
// started ahead keep it busy while the clips decoded before are still copied into their buffers.
// No clip starts more than three slots ahead of the slot taking its own, so a large board never
// holds many clips nobody has taken yet.
import { loadClip } from "./clip-decoder.js";

const UNDER_WAY = 4;

export class ClipPrefetch {
  #paths;
  #context;
  // Loads started for indexes not taken yet.
  #loads = new Map();
  #next = 0;
  #taken = -1;
  #running = 0;
  #stopped = false;

  // `paths`: the clips in the order their slots take them.
  constructor(paths, context) {
    this.#paths = paths;
    this.#context = context;
  }

  // The clip at `index` of the paths, as loadClip answers it (null once `abandoned()`, the
  // taker's own test, says its load is no longer wanted), and the next one started.
  take(index, abandoned = () => false) {
    this.#taken = index;
    const load = this.#loads.get(index) ?? this.#start(index);
    for (const waiting of this.#loads.keys()) if (waiting <= index) this.#loads.delete(waiting);
    this.#startAhead();
    return load.then((audio) => (abandoned() ? null : audio));
  }

  // Nothing more starts; clips under way are dropped when they end.
  stop() {
    this.#stopped = true;
    this.#loads.clear();
  }

  #startAhead() {
    while (!this.#stopped && this.#running < UNDER_WAY && this.#next < this.#taken + UNDER_WAY && this.#next < this.#paths.length) {
      this.#loads.set(this.#next, this.#start(this.#next));
    }
  }

  #start(index) {
    this.#next = Math.max(this.#next, index + 1);
    this.#running += 1;
    const load = loadClip(this.#paths[index], this.#context, () => this.#stopped);
    const ended = () => {
      this.#running -= 1;
      this.#startAhead();
    };
    // A clip started ahead and never taken has nobody left to hear how it ends.
    load.then(ended, ended);
    return load;
  }
}
