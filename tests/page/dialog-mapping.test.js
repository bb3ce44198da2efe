// The dialog's pure arithmetic, run directly in Node: the waveform view, ruler and region edits,
// the min/max summary against a scan of every sample, the compressor and equalizer scales, and
// how the controls read typed and stored numbers.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as wave from "../../page/src/dialog/waveform/mapping.js";
import { buildSummary, rangeExtremes, scanExtremes, startSummary } from "../../page/src/dialog/waveform/summary.js";
import * as comp from "../../page/src/dialog/compressor/mapping.js";
import * as eq from "../../page/src/dialog/equalizer/mapping.js";
import * as values from "../../page/src/dialog/control-values.js";
import { createDefaultSettings } from "../../page/src/engine/settings.js";

const near = (actual, expected, what, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected}`);

test("the waveform window: zoomed, clamped and stopped at the clip's ends", () => {
  // [duration, zoom, centre, start, end]
  const cases = [
    [10, 2, 0.1, 0, 5],
    [10, 2, 0.25, 0, 5],
    [10, 2, 0.5, 2.5, 7.5],
    [10, 2, 1, 5, 10],
    [10, 1, 0.9, 0, 10],
    [10, 4, 0.3, 1.75, 4.25],
    [0, 2, 0.5, 0, 0],
    [Number.NaN, 2, 0.5, 0, 0],
  ];
  for (const [duration, zoom, center, start, end] of cases) {
    const view = wave.computeView(duration, zoom, center);
    assert.deepEqual(view, { start, end, length: end - start }, `${duration} s at zoom ${zoom}, centre ${center}`);
  }
  assert.deepEqual([0, -2, Number.NaN, 3, 512, 2048].map(wave.clampZoom), [1, 1, 1, 3, 512, 512]);
  assert.deepEqual([-1, 0.4, 2, Number.NaN, Infinity].map(wave.clampCenter), [0, 0.4, 1, 0.5, 0.5]);
  // The scroll thumb between 0 and 250 asks for centres that all give the 0 to 5 s window.
  for (const thumb of ["0", "100", "250", ""]) {
    assert.deepEqual(wave.computeView(10, 2, wave.scrollCenter(thumb)), { start: 0, end: 5, length: 5 }, thumb);
  }
  assert.deepEqual(["1000", "1500", "-3", "abc"].map(wave.scrollCenter), [1, 1, 0, 0]);
  assert.equal(wave.regionCenter({ regionStart: 2, regionEnd: 4 }, 10), 0.3);
});

test("the ruler: the tick step follows the visible length, every fifth step from 0 is major", () => {
  const steps = [[600, 60], [300.1, 60], [300, 30], [121, 30], [120, 15], [61, 15], [60, 5], [31, 5], [30, 2],
    [11, 2], [10, 1], [6, 1], [5, 0.5], [2.5, 0.5], [2, 0.2], [1.5, 0.2], [1, 0.1], [0.05, 0.1]];
  for (const [length, step] of steps) assert.equal(wave.tickStep(length), step, `${length} s`);

  const ticks = wave.rulerTicks({ start: 0, end: 10, length: 10 }, 10, 1000);
  assert.deepEqual(ticks.map((t) => [t.x, t.t, t.major]), [...Array(11).keys()].map((s) => [s * 100, s, s % 5 === 0]));
  // Finest step: majors every 0.5 s, their labels repeating at whole seconds.
  const fine = wave.rulerTicks({ start: 0, end: 1, length: 1 }, 60, 1000).filter((t) => t.major);
  assert.deepEqual(fine.map((t) => Math.round(t.t * 10) / 10), [0, 0.5, 1]);
  // A window not starting on a step begins at the next step.
  const late = wave.rulerTicks({ start: 2.3, end: 7.3, length: 5 }, 10, 500);
  assert.deepEqual([late[0].t, late.at(-1).t, late.filter((t) => t.major).map((t) => t.t)], [2.5, 7, [2.5, 5]]);
});

test("columns, edge hits, resizes and drags", () => {
  const buffer = { sampleRate: 8000, length: 80000, duration: 10 };
  assert.deepEqual(wave.visibleSamples({ start: 2.5, end: 7.5, length: 5 }, buffer), { first: 20000, count: 40000 });
  assert.deepEqual(wave.visibleSamples({ start: 0, end: 10, length: 10 }, { length: 4410, duration: 0.1 }), { first: 0, count: 4410 });
  // Fewer samples than columns: some columns are empty, none reach past the samples.
  const ranges = [...Array(8).keys()].map((x) => wave.columnRange(x, 8, 96, 4, 100));
  assert.deepEqual(ranges, [[96, 96], [96, 97], [97, 97], [97, 98], [98, 98], [98, 99], [99, 99], [99, 100]]);
  assert.deepEqual(wave.columnRange(3, 4, 99, 5, 100), [100, 100]);

  const view = { start: 0, end: 10, length: 10 };
  const region = { regionStart: 2, regionEnd: 4 };
  // [x, edge hit]
  for (const [x, edge] of [[200, "start"], [190, "start"], [210, "start"], [211, null], [189, null], [400, "end"], [410, "end"], [411, null]]) {
    assert.equal(wave.hitEdge(x, region, view, 1000), edge, `x ${x}`);
  }
  assert.equal(wave.hitEdge(505, { regionStart: 5, regionEnd: 5.1 }, view, 1000), "start");

  near(wave.resizedStart(600, 1000, view, 10, 4), 3.99, "start past the end");
  near(wave.resizedStart(-50, 1000, view, 10, 4), 0, "start before the clip");
  near(wave.resizedStart(5, 1000, view, 10, 0.005), 0, "start of a region shorter than the minimum");
  near(wave.resizedEnd(100, 1000, view, 10, 2), 2.01, "end past the start");
  near(wave.resizedEnd(1400, 1000, view, 10, 2), 10, "end past the clip");
  near(wave.resizedEnd(1400, 1000, view, 10, 9.995), 10, "end near the clip's end");

  assert.equal(wave.regionFromDrag(300, 302, view, 1000), null);
  assert.deepEqual(wave.regionFromDrag(700, 200, view, 1000), [2, 7]);
  assert.deepEqual(wave.regionFromDrag(600, 1200, { start: 5, end: 7.5, length: 2.5 }, 1000), [6.5, 7.5]);
});

test("the selection text", () => {
  // [region start, end, text]
  const cases = [
    [5.6, 12.3, "0:05 - 0:12 (len 0:06)"],
    [0, 65, "0:00 - 1:05 (len 1:05)"],
    [4, 2, "None (full file)"],
    [null, 3, "None (full file)"],
  ];
  for (const [regionStart, regionEnd, text] of cases) assert.equal(wave.selectionText({ regionStart, regionEnd }), text);
  assert.equal(wave.selectionText(null), "None (full file)");
});

test("the summary gives every range the extremes a scan of every sample gives", () => {
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  for (const length of [1, 63, 64, 65, 1000, 16384, 70000, 1_200_001]) {
    const data = new Float32Array(length);
    for (let i = 0; i < length; i += 1) data[i] = Math.fround(Math.sin(i / 37) * random());
    const summary = buildSummary(data);
    // The same summary built in small slices.
    const build = startSummary(data);
    let sliced = null;
    while (!sliced) sliced = build.step(4096);
    for (let n = 0; n < 300; n += 1) {
      const from = Math.floor(random() * length);
      const to = from + Math.floor(random() * (random() < 0.5 ? 200 : length - from + 1));
      const expected = scanExtremes(data, from, Math.min(to, length), [0, 0]);
      assert.deepEqual(rangeExtremes(data, summary, from, Math.min(to, length), [0, 0]), expected, `${length}: ${from}..${to}`);
      assert.deepEqual(rangeExtremes(data, sliced, from, Math.min(to, length), [0, 0]), expected, `${length} sliced`);
    }
    assert.deepEqual(rangeExtremes(data, summary, 0, length, [0, 0]), scanExtremes(data, 0, length, [0, 0]));
  }
});

test("compressor scales, curve, threshold from the pointer and handle label", () => {
  for (const [db, x, y] of [[-100, 0, 200], [0, 400, 0], [-50, 200, 100], [-24, 304, 48]]) {
    near(comp.mapDbToX(db, 400), x, `x of ${db}`);
    near(comp.mapDbToY(db, 200), y, `y of ${db}`);
    near(comp.mapXToDb(x, 400), db, `dB at ${x}`);
  }
  // [x of 400, threshold]: the edges, the middle, beyond the edges, a half rounding up.
  for (const [x, threshold] of [[0, -100], [400, 0], [200, -50], [-30, -100], [460, 0], [398, 0], [2, -99], [198, -50], [197.9, -51]]) {
    assert.equal(comp.thresholdAt(x, 400), threshold, `x ${x}`);
  }
  assert.ok(Object.is(comp.thresholdAt(399, 400), 0), "no negative zero");
  const settings = { threshold: -40, ratio: 4, outGain: 6 };
  // [input, output]
  for (const [input, output] of [[-100, -94], [-40, -34], [-20, -29], [0, -24]]) {
    near(comp.outputLevel(input, settings), output, `input ${input}`);
  }
  for (const input of [-100, -50, -10]) near(comp.outputLevel(input, { threshold: -30, ratio: 1, outGain: -5 }), input - 5, "ratio 1");
  // [reduction, threshold, label]
  for (const [reduction, threshold, label] of [[-5.26, -24, "-5.3 dB"], [-0.1, -24, "-24 dB"], [-0.11, -30.5, "-0.1 dB"], [0, -30.5, "-30.5 dB"]]) {
    assert.equal(comp.handleLabel(reduction, threshold), label);
  }
});

test("equalizer scales, handle order and hits, dragged values", () => {
  for (const [freq, x] of [[20, 0], [200, 100], [2000, 200], [20000, 300]]) {
    near(eq.mapFreqToX(freq, 300), x, `x of ${freq}`, 1e-9);
    near(eq.mapXToFreq(x, 300), freq, `freq at ${x}`, 1e-6);
  }
  for (const [db, y] of [[20, 0], [0, 90], [-20, 180], [10, 45]]) {
    near(eq.mapEqDbToY(db, 180), y, `y of ${db}`);
    near(eq.mapYToEqDb(y, 180), db, `dB at ${y}`);
  }
  const settings = createDefaultSettings().eq;
  assert.deepEqual(eq.eqHandles(settings).map((h) => h.label), ["1", "2", "3", "4"]);
  settings.hp.enabled = true;
  settings.lp.enabled = true;
  settings.hp.freq = 200;
  assert.deepEqual(eq.eqHandles(settings).map((h) => h.label), ["HP", "LP", "1", "2", "3", "4"]);
  // HP and band 1 both at 200 Hz, 0 dB: the high-pass comes first. [x, y, target]
  const cases = [
    [100, 90, { type: "hp" }],
    [106, 97, { type: "hp" }],
    [107, 97.2, null],
    [eq.mapFreqToX(800, 300), 90, { type: "band", index: 1 }],
    [eq.mapFreqToX(10000, 300), 94, { type: "lp" }],
  ];
  for (const [x, y, target] of cases) assert.deepEqual(eq.eqTargetAt(settings, x, y, 300, 180), target, `${x}, ${y}`);
  settings.hp.enabled = false;
  assert.deepEqual(eq.eqTargetAt(settings, 100, 90, 300, 180), { type: "band", index: 0 });

  // [x, y, frequency, gain]: corners, beyond the edges, a half dB rounding up.
  for (const [x, y, freq, gain] of [[0, 0, 20, 20], [-40, -40, 20, 20], [300, 180, 20000, -20], [350, 400, 20000, -20],
    [200, 90, 2000, 0], [200, 92.25, 2000, 0], [200, 87.75, 2000, 1]]) {
    assert.deepEqual(eq.draggedValues(x, y, 300, 180), { freq, gain }, `${x}, ${y}`);
  }
});

test("typed and stored numbers as the dialog reads them", () => {
  assert.deepEqual(["250.7", "", "-5", "12abc", "abc", "0", "1e3"].map(values.parseFadeMs), [250, 0, 0, 12, 0, 0, 1]);
  assert.deepEqual(["60000", "60001", "1e308", "99999999999"].map(values.parseFadeMs), [60000, 60000, 1, 60000]);
  assert.deepEqual([150.9, -20.7, undefined, "300", Number.NaN, 2 ** 32 + 5].map(values.storedFadeMs), [150, -20, 0, 0, 0, 5]);
  assert.deepEqual([0, -1, 0.5, undefined, Number.NaN, 2048, 4].map(values.storedZoom), [1, 1, 1, 1, 1, 2048, 4]);
  assert.deepEqual([undefined, "0.2", Number.NaN, 7, 0.25].map(values.storedCenter), [0.5, 0.5, 0.5, 7, 0.25]);
  assert.deepEqual(["35", "", " ", "-", "2.5", "1e3"].map(values.parseEqValue), [35, null, null, null, 2.5, 1000]);
  // [control, value, text]
  for (const [name, value, text] of [["threshold", -24, "-24 dB"], ["threshold", -30.5, "-30.5 dB"], ["ratio", 4, "4"], ["ratio", 4.5, "4.5"],
    ["attack", 0.003, "0.003 s"], ["release", 0.25, "0.25 s"], ["out-gain", 0, "0 dB"]]) {
    assert.equal(values.compressorValueText(name, value), text);
  }
  assert.deepEqual(["threshold", "out-gain"].map(values.compressorKey), ["threshold", "outGain"]);
});
