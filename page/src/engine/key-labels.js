// Key codes as a person reads them on the keyboard. A slot stores the UI Events code (the key's
// place, whatever the layout); cards, messages and Help show the label. Pure.

// Labels of the places whose name is not already what the key shows, as on a US keyboard.
const LABELS = new Map([
  ["Space", "Space"],
  ["ArrowLeft", "←"],
  ["ArrowRight", "→"],
  ["ArrowUp", "↑"],
  ["ArrowDown", "↓"],
  ["Minus", "-"],
  ["Equal", "="],
  ["BracketLeft", "["],
  ["BracketRight", "]"],
  ["Backslash", "\\"],
  ["IntlBackslash", "\\"],
  ["Semicolon", ";"],
  ["Quote", "'"],
  ["Backquote", "`"],
  ["Comma", ","],
  ["Period", "."],
  ["Slash", "/"],
  ["ShiftLeft", "Left Shift"],
  ["ShiftRight", "Right Shift"],
  ["ControlLeft", "Left Ctrl"],
  ["ControlRight", "Right Ctrl"],
  ["AltLeft", "Left Alt"],
  ["AltRight", "Right Alt"],
  ["Delete", "Del"],
  ["Insert", "Ins"],
  ["PageUp", "Page Up"],
  ["PageDown", "Page Down"],
  ["NumpadAdd", "Num +"],
  ["NumpadSubtract", "Num -"],
  ["NumpadMultiply", "Num *"],
  ["NumpadDivide", "Num /"],
  ["NumpadDecimal", "Num ."],
  ["NumpadComma", "Num ,"],
  ["NumpadEqual", "Num ="],
  ["NumpadEnter", "Num Enter"],
]);

// "KeyA" reads "A", "Digit1" "1", "Numpad1" "Num 1", "F5" "F5"; a code the table does not know
// is split into its words ("PrintScreen" reads "Print Screen"). No key reads "-".
export function keyLabel(code) {
  if (!code) return "-";
  if (LABELS.has(code)) return LABELS.get(code);
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit(\d)$/.exec(code);
  if (digit) return digit[1];
  const numpad = /^Numpad(\d)$/.exec(code);
  if (numpad) return `Num ${numpad[1]}`;
  return code.replace(/([a-z])([A-Z0-9])/g, "$1 $2");
}
