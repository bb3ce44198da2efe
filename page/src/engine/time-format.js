// The page's one way of writing a time: minutes, a colon and two-digit whole seconds. Pure.
export function formatTime(seconds) {
  // Anything that is not a usable number (missing, NaN, text, infinite) shows as the zero time
  // rather than as "NaN:NaN" on a card.
  if (!seconds || !Number.isFinite(seconds)) return "0:00";
  const minutes = Math.floor(seconds / 60);
  const wholeSeconds = Math.floor(seconds % 60);
  return `${minutes}:${String(wholeSeconds).padStart(2, "0")}`;
}

// A dB value with exactly one decimal; a small negative value keeps its sign ("-0.0").
export function formatOneDecimal(value) {
  return value.toFixed(1);
}

// A clip position to a tenth of a second, as the region fields show it: "1:02.5".
export function formatTenths(seconds) {
  const tenths = Math.round((Number.isFinite(seconds) && seconds > 0 ? seconds : 0) * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths % 600) / 10;
  return `${minutes}:${rest.toFixed(1).padStart(4, "0")}`;
}

// A typed clip position in seconds: "30", "30.25", "0:30" or "1:02.5"; null for anything else
// (an empty field included).
export function parseTimeText(text) {
  const match = /^\s*(?:(\d+):)?(\d+(?:[.,]\d*)?)\s*$/.exec(String(text));
  if (!match) return null;
  const seconds = Number(match[2].replace(",", "."));
  if (match[1] !== undefined && seconds >= 60) return null;
  return Number(match[1] ?? 0) * 60 + seconds;
}
