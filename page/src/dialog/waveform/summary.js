// Minima and maxima of a clip's samples in blocks of several sizes, so a waveform column finds the
// exact extremes of its sample range without reading every sample: an hour at 48 kHz is 173
// million samples, and the waveform is redrawn on every pointer move. Pure: no DOM.
//
// Level 0 holds blocks of BASE samples, each further level blocks of FANOUT blocks of the level
// below. A range is covered by the largest aligned blocks that fit in it and single samples at
// its ragged ends, so the result is the one a scan of every sample gives.
const BASE = 64;
const FANOUT = 16;
// Samples summarised per step of a build, a few milliseconds of work.
export const BUILD_STEP_SAMPLES = 1 << 20;

// An incremental build over `data` (a Float32Array). `step()` summarises the next slice and
// answers the finished summary once all is done, null before.
export function startSummary(data) {
  const blocks = Math.ceil(data.length / BASE);
  const mins = new Float32Array(blocks);
  const maxs = new Float32Array(blocks);
  let next = 0;
  return {
    step(samples = BUILD_STEP_SAMPLES) {
      const stop = Math.min(blocks, next + Math.ceil(samples / BASE));
      for (let b = next; b < stop; b += 1) {
        const end = Math.min(data.length, (b + 1) * BASE);
        let min = Infinity;
        let max = -Infinity;
        for (let i = b * BASE; i < end; i += 1) {
          const v = data[i];
          if (v < min) min = v;
          if (v > max) max = v;
        }
        mins[b] = min;
        maxs[b] = max;
      }
      next = stop;
      return next < blocks ? null : finish(data.length, { size: BASE, mins, maxs });
    },
  };
}

// The upper levels are small (1/16 of the one below), so they are made in one go.
function finish(length, base) {
  const levels = [base];
  for (let below = base; below.mins.length > FANOUT; ) {
    const count = Math.ceil(below.mins.length / FANOUT);
    const mins = new Float32Array(count);
    const maxs = new Float32Array(count);
    for (let b = 0; b < count; b += 1) {
      const end = Math.min(below.mins.length, (b + 1) * FANOUT);
      let min = Infinity;
      let max = -Infinity;
      for (let i = b * FANOUT; i < end; i += 1) {
        if (below.mins[i] < min) min = below.mins[i];
        if (below.maxs[i] > max) max = below.maxs[i];
      }
      mins[b] = min;
      maxs[b] = max;
    }
    below = { size: below.size * FANOUT, mins, maxs };
    levels.push(below);
  }
  return { length, levels };
}

export function buildSummary(data) {
  return startSummary(data).step(data.length);
}

// Minimum and maximum of data[from, to), read from the summary where whole blocks fit. Writes
// them into `out` ([min, max]); an empty range gives [Infinity, -Infinity].
export function rangeExtremes(data, summary, from, to, out) {
  let min = Infinity;
  let max = -Infinity;
  let p = from;
  const { levels } = summary;
  while (p < to) {
    if (p % BASE !== 0 || p + BASE > to) {
      // Single samples up to the next block boundary (or the end of the range).
      const stop = Math.min(to, p - (p % BASE) + BASE);
      for (; p < stop; p += 1) {
        const v = data[p];
        if (v < min) min = v;
        if (v > max) max = v;
      }
      continue;
    }
    let k = levels.length - 1;
    while (k > 0 && (p % levels[k].size !== 0 || p + levels[k].size > to)) k -= 1;
    const level = levels[k];
    const b = p / level.size;
    if (level.mins[b] < min) min = level.mins[b];
    if (level.maxs[b] > max) max = level.maxs[b];
    p += level.size;
  }
  out[0] = min;
  out[1] = max;
  return out;
}

// The same by reading every sample: the reference the summary must match.
export function scanExtremes(data, from, to, out) {
  let min = Infinity;
  let max = -Infinity;
  for (let i = from; i < to; i += 1) {
    const v = data[i];
    if (v < min) min = v;
    if (v > max) max = v;
  }
  out[0] = min;
  out[1] = max;
  return out;
}
