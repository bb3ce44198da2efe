// The pure helpers of the engine: the time format, the region rule and the clip-position
// arithmetic that playback, seeking and the progress display share.
import { test } from "node:test";
import assert from "node:assert/strict";
import { formatOneDecimal, formatTime } from "../../page/src/engine/time-format.js";
import {
  playRange,
  playableLength,
  progressElapsed,
  progressLength,
  regionApplies,
  seekTarget,
} from "../../page/src/engine/region.js";
import { createDefaultSettings } from "../../page/src/engine/settings.js";
import { fadeEnvelope } from "../../page/src/engine/fades.js";

const region = (regionStart, regionEnd) => ({ regionStart, regionEnd });
const noRegion = region(null, null);
const twoToFive = region(2, 5);

test("formatTime writes minutes and two-digit whole seconds, and the zero time for non-numbers", () => {
  const cases = [
    [0, "0:00"], [0.4, "0:00"], [5.9, "0:05"], [59.99, "0:59"], [60, "1:00"], [65, "1:05"],
    [3725, "62:05"], [undefined, "0:00"], [null, "0:00"], [NaN, "0:00"], ["65", "0:00"],
    [Infinity, "0:00"],
  ];
  for (const [seconds, text] of cases) assert.equal(formatTime(seconds), text, `formatTime(${seconds})`);
});

test("reductions are written with one decimal and keep their sign when rounding to zero", () => {
  for (const [value, text] of [[0, "0.0"], [-0.04, "-0.0"], [-5.26, "-5.3"], [-45, "-45.0"]]) {
    assert.equal(formatOneDecimal(value), text);
  }
});

test("a region counts only with both bounds set and the end after the start", () => {
  const cases = [
    [noRegion, false], [region(2, null), false], [region(null, 5), false], [region(5, 2), false],
    [region(2, 2), false], [twoToFive, true], [region(0, 0.5), true],
  ];
  for (const [r, applies] of cases) assert.equal(regionApplies(r), applies, JSON.stringify(r));
});

test("play starts inside the clip or the region and is bounded by the region end", () => {
  // [offset, region, start, length] on a 10 s clip.
  const cases = [
    [0, noRegion, 0, null], [4, noRegion, 4, null], [10, noRegion, 0, null], [12, noRegion, 0, null],
    [-1, noRegion, 0, null], [NaN, noRegion, 0, null],
    [0, twoToFive, 2, 3], [3, twoToFive, 3, 2], [5, twoToFive, 2, 3], [6, twoToFive, 2, 3],
    [1, twoToFive, 2, 3], [10, twoToFive, 2, 3],
    [0, region(5, 2), 0, null],
  ];
  for (const [offset, r, start, length] of cases) {
    assert.deepEqual(playRange(10, offset, r), { start, length }, `offset ${offset}, ${JSON.stringify(r)}`);
  }
});

test("a seek value counts from the region start and is clamped to the playable span", () => {
  const cases = [
    [1.5, twoToFive, 3.5], [10, twoToFive, 5], [-1, twoToFive, 2], [0, twoToFive, 2],
    [4, noRegion, 4], [12, noRegion, 10], [-3, noRegion, 0],
  ];
  for (const [time, r, target] of cases) assert.equal(seekTarget(time, 10, r), target, `seek ${time}`);
});

test("the playable length is the region, the clip, or nothing without a clip", () => {
  assert.equal(playableLength(null, twoToFive), 0);
  assert.equal(playableLength(10, twoToFive), 3);
  assert.equal(playableLength(10, region(5, 2)), 10);
  assert.equal(progressLength(10, twoToFive), 3);
  assert.equal(progressLength(10, noRegion), 10);
});

test("the elapsed display wraps for a looping whole clip and stops at the end otherwise", () => {
  // [position, duration, loop, region, elapsed]
  const cases = [
    [5, 4, true, noRegion, 1], [3.5, 4, true, noRegion, 3.5], [5, 4, false, noRegion, 4],
    [5, 0, true, noRegion, 5],
    [3, 10, false, twoToFive, 1], [6, 10, true, twoToFive, 3], [1, 10, false, twoToFive, 0],
  ];
  for (const [position, duration, loop, r, elapsed] of cases) {
    assert.equal(progressElapsed(position, duration, loop, r), elapsed, `${position}/${duration} loop ${loop}`);
  }
});

test("a playback's gain envelope: fades apart, a fade-out longer than the play time, fades that overlap", () => {
  const set = (value, time) => ["setValueAtTime", value, time];
  const ramp = (value, time) => ["linearRampToValueAtTime", value, time];
  // [fade-in s, fade-out s, time to the end, steps]
  const cases = [
    [0, 0, 10, [set(1, 0)]],
    [0.5, 0, 10, [set(0, 0), ramp(1, 0.5)]],
    [0, 1, 10, [set(1, 0), set(1, 9), ramp(0, 10)]],
    [0, 5, 2, [set(1, 0), set(1, 0), ramp(0, 2)]],
    [0, 1, 0, [set(1, 0)]],
    [0.5, 1, 10, [set(0, 0), ramp(1, 0.5), set(1, 9), ramp(0, 10)]],
    [1, 1, 2, [set(0, 0), ramp(1, 1), set(1, 1), ramp(0, 2)]],
    [2, 2, 3, [set(0, 0), ramp(0.75, 1.5), ramp(0, 3)]],
    [0.5, 5, 2, [set(0, 0), ramp(0.8, 0.4), ramp(0, 2)]],
    [5, 1, 3, [set(0, 0), ramp(0.5, 2.5), ramp(0, 3)]],
  ];
  for (const [fadeIn, fadeOut, timeToEnd, steps] of cases) {
    const rounded = fadeEnvelope(fadeIn, fadeOut, timeToEnd).map(([m, v, t]) => [m, Math.round(v * 1e9) / 1e9, Math.round(t * 1e9) / 1e9]);
    assert.deepEqual(rounded, steps, `in ${fadeIn}, out ${fadeOut}, end ${timeToEnd}`);
  }
});

test("a fresh settings record holds the defaults in the order projects are written in", () => {
  const settings = createDefaultSettings();
  assert.equal(
    JSON.stringify(settings),
    JSON.stringify({
      loop: false, volume: 1, compressorEnabled: false, eqEnabled: false,
      fadeInEnabled: false, fadeOutEnabled: false, fadeInMs: 100, fadeOutMs: 100,
      waveformZoom: 1, waveformZoomCenter: 0.5,
      compressor: { threshold: -24, ratio: 4, attack: 0.003, release: 0.25, outGain: 0 },
      eq: {
        hp: { freq: 100, q: 0.7, enabled: false },
        lp: { freq: 10000, q: 0.7, enabled: false },
        bands: [200, 800, 2000, 5000].map((freq) => ({ freq, q: 1, gain: 0, type: "peaking" })),
      },
    }),
  );
  assert.notEqual(createDefaultSettings().eq.bands[0], settings.eq.bands[0], "every slot owns its record");
});
