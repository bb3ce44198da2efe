// Number helpers shared by the engine, the views and the editors. Pure.

// `value` held to [low, high].
export function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}
