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
