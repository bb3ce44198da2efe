// The slot's processing chain: which stages a signal passes and in which order, rendered offline
// through the real Web Audio nodes.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { openEngine } from "../support/engine.js";

let browser;
let page;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
  page = await openEngine(browser.context);
});
after(() => browser?.close());

const db = (ratio) => 20 * Math.log10(ratio);
const renderTone = (options) => page.evaluate((o) => window.engine.renderTone(o), options);

test("a new slot passes the signal unchanged, and output gain counts only with the compressor on", async () => {
  const plain = await renderTone({});
  assert.ok(plain.maxDiff < 1e-6, `fresh chain alters the signal by ${plain.maxDiff}`);

  const outGainOnly = await renderTone({ patch: { compressor: { outGain: 10 } } });
  assert.ok(outGainOnly.maxDiff < 1e-6, "output gain acts with the compressor off");

  // A ratio of 1 compresses nothing, so the two renders differ only by the output gain.
  const flat = { compressor: { ratio: 1, outGain: 0 } };
  const unity = await renderTone({ patch: flat, compressor: true });
  const boosted = await renderTone({ patch: { compressor: { ratio: 1, outGain: 10 } }, compressor: true });
  assert.ok(Math.abs(db(boosted.outRms / unity.outRms) - 10) < 0.1, "output gain +10 dB with the compressor on");
});

test("a render puts the board's own audio context back, also when it fails", async () => {
  const kept = await page.evaluate(async () => {
    const { renderTone, state } = window.engine;
    const board = state.audioContext;
    await renderTone({});
    const afterRender = state.audioContext === board;
    // A section the slot cannot read breaks the render half way.
    const failed = await renderTone({ patch: { compressor: null } }).then(() => false, () => true);
    return { afterRender, failed, afterFailure: state.audioContext === board };
  });
  assert.deepEqual(kept, { afterRender: true, failed: true, afterFailure: true });
});

test("the equaliser acts only while it is on, whatever its filters are set to", async () => {
  const cases = [
    // [what, patch, eq on, tone Hz, expected change in dB]
    ["band 2 +12 dB, equaliser off", { eq: { bands: [null, { gain: 12 }] } }, false, 800, 0],
    ["band 2 +12 dB, equaliser on", { eq: { bands: [null, { gain: 12 }] } }, true, 800, 12],
    ["all bands at 0 dB, equaliser on", {}, true, 800, 0],
    ["high-pass at 2 kHz, equaliser off", { eq: { hp: { enabled: true, freq: 2000 } } }, false, 200, 0],
    ["high-pass at 2 kHz, equaliser on", { eq: { hp: { enabled: true, freq: 2000 } } }, true, 200, -40],
    ["low-pass at 200 Hz, equaliser on", { eq: { lp: { enabled: true, freq: 200 } } }, true, 5000, -60],
    ["band 3 as lowshelf stays peaking", { eq: { bands: [null, null, { type: "lowshelf", gain: 12, freq: 4000 }] } }, true, 200, 0],
  ];
  for (const [what, patch, eq, frequency, expected] of cases) {
    const { inRms, outRms } = await renderTone({ patch, eq, frequency });
    const change = db(outRms / inRms);
    // Strong cuts only need to be strong; the exact depth is the filter's business.
    const ok = expected <= -40 ? change < -30 : Math.abs(change - expected) < 0.5;
    assert.ok(ok, `${what}: ${change.toFixed(2)} dB, expected ${expected} dB`);
  }
});

test("the chain is wired in signal order from the switches", async () => {
  const chains = await page.evaluate(() => {
    const { offlineBoard } = window.engine;
    const board = offlineBoard(128 / 44100);
    {
      const [slot] = board.slots;
      const names = new Map([
        [slot.inputNode, "input"], [slot.eqNodes.hp, "hp"], [slot.eqNodes.lp, "lp"],
        ...slot.eqNodes.bands.map((band, i) => [band, `band${i + 1}`]),
        [slot.compressorNode, "compressor"], [slot.outGainNode, "outGain"], [slot.analyser, "analyser"],
        [slot.volumeNode, "volume"], [board.output, "master"],
      ]);
      // Follows the connections each rewiring makes, from the input to the end.
      const chainAfter = (change) => {
        const next = new Map();
        const real = AudioNode.prototype.connect;
        AudioNode.prototype.connect = function connect(target, ...rest) {
          next.set(names.get(this), names.get(target));
          return real.call(this, target, ...rest);
        };
        try {
          change();
        } finally {
          AudioNode.prototype.connect = real;
        }
        const chain = ["input"];
        while (next.has(chain.at(-1))) chain.push(next.get(chain.at(-1)));
        return chain.join(" > ");
      };
      // A quiet slot stops at its volume; one that sounds reaches the speakers.
      const quiet = chainAfter(() => slot.update({ compressorEnabled: false }));
      slot.buffer = new AudioBuffer({ length: 128, sampleRate: 44100 });
      slot.play();
      return {
        quiet,
        fresh: chainAfter(() => slot.update({ compressorEnabled: false })),
        eqOn: chainAfter(() => slot.update({ eqEnabled: true })),
        hpWithEqOff: chainAfter(() => slot.update({ eqEnabled: false, eq: { hp: { enabled: true } } })),
        hpThenEqOn: chainAfter(() => slot.update({ eqEnabled: true })),
        everything: chainAfter(() => slot.update({ compressorEnabled: true, eq: { lp: { enabled: true } } })),
        compressorOnly: chainAfter(() => slot.update({ eqEnabled: false })),
      };
    }
  });
  const bands = "band1 > band2 > band3 > band4";
  assert.deepEqual(chains, {
    quiet: "input > analyser > volume",
    fresh: "input > analyser > volume > master",
    eqOn: `input > ${bands} > analyser > volume > master`,
    hpWithEqOff: "input > analyser > volume > master",
    hpThenEqOn: `input > hp > ${bands} > analyser > volume > master`,
    everything: `input > hp > ${bands} > lp > compressor > outGain > analyser > volume > master`,
    compressorOnly: "input > compressor > outGain > analyser > volume > master",
  });
});

test("settings reach the nodes: band types, compressor values, dB to linear output gain", async () => {
  const nodes = await page.evaluate(() => {
    const { offlineBoard } = window.engine;
    {
      const [slot] = offlineBoard(128 / 44100).slots;
      const { bands } = slot.settings.eq;
      const read = () => ({
        types: slot.eqNodes.bands.map((n) => n.type),
        threshold: slot.compressorNode.threshold.value,
        ratio: slot.compressorNode.ratio.value,
        knee: slot.compressorNode.knee.value,
        outGain: slot.outGainNode.gain.value,
        volume: slot.volumeNode.gain.value,
        fftSize: slot.analyser.fftSize,
      });
      slot.update({
        compressor: { threshold: -30, ratio: 8, outGain: 6 },
        volume: 0.5,
        eq: { bands: ["lowshelf", "lowshelf", "highshelf", "highshelf"].map((type) => ({ type })) },
      });
      const shelves = read();
      // A record written by hand may lack a type, or hold an empty one.
      delete bands[0].type;
      slot.update({ eq: { bands: [undefined, undefined, undefined, { type: "" }] } });
      return { shelves, missingTypes: read().types };
    }
  });
  assert.deepEqual(nodes.shelves.types, ["lowshelf", "peaking", "peaking", "highshelf"]);
  assert.deepEqual(nodes.missingTypes, ["peaking", "peaking", "peaking", "peaking"]);
  assert.equal(nodes.shelves.threshold, -30);
  assert.equal(nodes.shelves.ratio, 8);
  assert.equal(nodes.shelves.knee, 30, "the knee stays at its default");
  assert.ok(Math.abs(nodes.shelves.outGain - 1.9953) < 1e-4);
  assert.equal(nodes.shelves.volume, 0.5);
  assert.equal(nodes.shelves.fftSize, 2048);
});

test("switching the equaliser and compressor during playback neither stops nor restarts it", async () => {
  const result = await page.evaluate(async () => {
    const { offlineBoard, positionRamp, starts } = window.engine;
    const board = offlineBoard(2);
    const context = board.audioContext;
    {
      const [slot] = board.slots;
      slot.buffer = positionRamp(context, 2);
      const startsBefore = starts.length;
      slot.play();
      const source = slot.activeSource;
      let sameSource = true;
      const at = (time, change) => context.suspend(time).then(() => {
        change();
        sameSource &&= slot.activeSource === source;
        context.resume();
      });
      at(0.5, () => slot.update({ eqEnabled: true }));
      at(1.0, () => slot.update({ compressorEnabled: true }));
      at(1.5, () => slot.update({ compressorEnabled: false }));
      at(1.75, () => {});
      const output = (await context.startRendering()).getChannelData(0);
      // Where the chain is transparent, each sample must still be the clip at the same position.
      const offPosition = (from, to) => {
        let worst = 0;
        for (let i = Math.round(from * 44100); i < Math.round(to * 44100); i += 1) {
          worst = Math.max(worst, Math.abs(output[i] - i / 44100 / 10));
        }
        return worst;
      };
      let compressedPeak = 0;
      for (let i = 1.01 * 44100; i < 1.5 * 44100; i += 1) compressedPeak = Math.max(compressedPeak, Math.abs(output[i]));
      return {
        sameSource,
        extraStarts: starts.length - startsBefore - 1,
        beforeAndWithEq: offPosition(0, 1),
        afterCompressor: offPosition(1.55, 2),
        compressedPeak,
      };
    }
  });
  assert.equal(result.sameSource, true);
  assert.equal(result.extraStarts, 0, "no new source was started");
  assert.ok(result.beforeAndWithEq < 1e-4, `position lost around the equaliser switch: ${result.beforeAndWithEq}`);
  assert.ok(result.afterCompressor < 1e-4, `position lost around the compressor switch: ${result.afterCompressor}`);
  assert.ok(result.compressedPeak > 0.05, "the playback went on through the compressor");
});

test("the reduction reads 0 with the compressor off even while the node still reports one", async () => {
  const reductions = await page.evaluate(async () => {
    const { renderTone } = window.engine;
    await renderTone({ amplitude: 1, compressor: true, patch: { compressor: { threshold: -50, ratio: 20 } } });
    const slot = window.engine.lastSlot;
    // Read as while the slot plays: a slot at rest reduces nothing, whatever its node last said.
    slot.activeSource = { stop() {} };
    const on = slot.getReduction();
    slot.update({ compressorEnabled: false });
    return { on, node: slot.compressorNode.reduction, off: slot.getReduction() };
  });
  assert.ok(reductions.on < -10, `a loud tone is reduced: ${reductions.on}`);
  assert.equal(reductions.node, reductions.on, "the node keeps its last value");
  assert.equal(reductions.off, 0);
});
