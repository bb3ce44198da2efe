// Clip-position arithmetic shared by playback, seeking and the progress display. Pure: every
// function takes the slot's region fields (any object with `regionStart` and `regionEnd`) and
// numbers, and touches nothing else.
import { clamp } from "../numbers.js";

// A region counts only when both bounds are numbers and the end lies after the start; a half-set
// or inverted region means the whole clip.
export function regionApplies({ regionStart, regionEnd }) {
  return typeof regionStart === "number" && typeof regionEnd === "number" && regionEnd > regionStart;
}

// Where a playback asked to start at `offset` really starts, and for how long it plays: `length`
// is null when it runs to the clip end (or loops). An offset at or past the clip end wraps to the
// start, and one outside the region starts at the region start.
export function playRange(duration, offset, region) {
  let start = Number.isFinite(offset) && offset > 0 && offset < duration ? offset : 0;
  if (!regionApplies(region)) return { start, length: null };
  if (start < region.regionStart || start >= region.regionEnd) start = region.regionStart;
  return { start, length: region.regionEnd - start };
}

// The clip position a seek slider value stands for: the slider counts from the region start when
// a region applies, from the clip start otherwise.
export function seekTarget(time, duration, region) {
  const t = Number.isFinite(time) ? time : 0;
  if (regionApplies(region)) {
    return region.regionStart + clamp(t, 0, region.regionEnd - region.regionStart);
  }
  return clamp(t, 0, duration);
}

// Length shown as a slot's total time: the region when one applies, else the clip; 0 without a
// clip (`duration` null).
export function playableLength(duration, region) {
  if (duration === null) return 0;
  return regionApplies(region) ? region.regionEnd - region.regionStart : duration;
}

// Full scale of the progress display: the region length or the clip length.
export function progressLength(duration, region) {
  const length = regionApplies(region) ? region.regionEnd - region.regionStart : duration;
  return Math.max(0, length);
}

// Elapsed time to show for a playback at clip `position`. A looping whole-clip playback wraps the
// way its source does; anything else stops at its end. With a region it counts from the region
// start.
export function progressElapsed(position, duration, loop, region) {
  if (regionApplies(region)) {
    return clamp(position, region.regionStart, region.regionEnd) - region.regionStart;
  }
  if (loop) return duration > 0 ? position % duration : position;
  return clamp(position, 0, duration);
}
