// Checks that write out the whole board (its unsaved changes, the copy the host keeps for a
// restart) cost in proportion to its slots: on a board of hundreds they run less often, so that a
// large board at rest costs what a small one does.
import { state } from "../state.js";

const SLOTS_AT_FULL_PACE = 64;

// Runs `check` every `intervalMs` on a board of up to 64 slots, proportionally less often on a
// larger one.
export function repeatForBoard(check, intervalMs) {
  const next = () => setTimeout(() => {
    try {
      check();
    } finally {
      next();
    }
  }, intervalMs * Math.max(1, state.slots.length / SLOTS_AT_FULL_PACE));
  next();
}
