// What a key press means on the board, decided in one place for every key the page answers: the
// app's shortcuts, cue keys, GO and the standby keys. A cue key fires only with no Ctrl, Alt or
// Meta held, so that a shortcut never also fires the cue bound to its letter or digit; Shift keeps
// its meaning for a cue (fade it out). Pure: the caller says what the board and the focus hold.

// [modifiers, code, action]: the app's shortcuts, matched with exactly these modifiers held.
const SHORTCUTS = [
  ["", "Escape", "stop-all"],
  ["Shift", "Escape", "fade-all"],
  ["Ctrl", "ArrowUp", "master-up"],
  ["Ctrl", "ArrowDown", "master-down"],
  ["Ctrl", "Digit0", "master-zero"],
  ["Ctrl", "Numpad0", "master-zero"],
  ["Ctrl+Shift", "KeyL", "show-mode"],
  // The menu's own keys: the window takes them before the page hears of them, and the page does
  // nothing with them should one come through.
  ["Ctrl", "KeyN", "menu"],
  ["Ctrl", "KeyO", "menu"],
  ["Ctrl", "KeyS", "menu"],
  ["Ctrl+Shift", "KeyS", "menu"],
  ["Ctrl", "KeyQ", "menu"],
  // Unmodified keys of the board's own, when no cue holds them.
  ["", "Space", "go"],
  ["", "ArrowUp", "standby-up"],
  ["", "ArrowDown", "standby-down"],
];

// Actions a held key repeats; every other action takes a key's first press only.
const REPEATING = new Set(["master-up", "master-down"]);

const modifiersOf = (press) =>
  [press.ctrlKey && "Ctrl", press.altKey && "Alt", press.metaKey && "Meta", press.shiftKey && "Shift"]
    .filter(Boolean)
    .join("+");

const shortcutFor = (press) => {
  const modifiers = modifiersOf(press);
  return SHORTCUTS.find(([keys, code]) => keys === modifiers && code === press.code)?.[2] ?? null;
};

// The action of a key press `press` ({ code, shiftKey, ctrlKey, altKey, metaKey, repeat }), or
// null for none. `context`: `cueKey` (a slot holds this code), `typing` (a text field has the
// focus), `standbyKeys` (Up and Down may move the standby: no dialog open, no slider focused).
// A cue key held by a slot wins over the board's own unmodified keys (a cue on Space is fired by
// Space, not GO).
export function keyAction(press, { cueKey = false, typing = false, standbyKeys = true } = {}) {
  const shortcut = shortcutFor(press);
  let action = null;
  if (shortcut === "stop-all" || shortcut === "fade-all") action = shortcut;
  else if (typing) action = null;
  else if (press.ctrlKey || press.altKey || press.metaKey) action = shortcut;
  else if (cueKey) action = press.shiftKey ? "fade-cue" : "fire-cue";
  else if (shortcut === "standby-up" || shortcut === "standby-down") action = standbyKeys ? shortcut : null;
  else action = shortcut;
  if (press.repeat && !REPEATING.has(action)) return null;
  return action;
}
