// Keys the board keeps for itself: Escape stops (and with Shift fades) everything, and a modifier
// alone never reaches a cue (it is held for the keys it modifies). No slot may be bound to them.
const RESERVED = new Set([
  "Escape",
  "ShiftLeft",
  "ShiftRight",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
  "OSLeft",
  "OSRight",
  "CapsLock",
  "Fn",
  "FnLock",
]);

export const isReservedKey = (code) => RESERVED.has(code);
