// The compressor curve and the equalizer editors in the board page: threshold drags, the handle
// drawn where the curve bends, the band cards, typed values, type selectors, the HP and LP
// switches, handle hits and drags, and the equalizer graph with the equalizer off.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { openEngine } from "../support/engine.js";
import { canvasPoint, dragOnCanvas, openSettingsOf, pixelAt } from "../support/dialog.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

const HANDLE = [255, 193, 7, 255];

const compressorShown = (page) =>
  page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    return [slot.settings.compressor.threshold, slot.compressorNode.threshold.value,
      document.getElementById("rng-threshold").value, document.getElementById("val-threshold").textContent];
  });

const size = (page, id) => page.evaluate((i) => ({ w: document.getElementById(i).width, h: document.getElementById(i).height }), id);

test("a press or drag on the compressor graph sets the threshold from the pointer's x alone", async () => {
  const page = await openEngine(browser.context);
  await openSettingsOf(page, 0);
  const { w, h } = await size(page, "compressor-canvas");
  // [what, press, moves; threshold after]
  const cases = [
    ["press at the left edge", { x: 0, y: 20 }, [], -100],
    ["press at the right edge", { x: w, y: 20 }, [], 0],
    ["press in the middle", { x: w / 2, y: h - 5 }, [], -50],
    ["drag past the right edge", { x: w / 2, y: 20 }, [{ x: w + 200, y: 20 }], 0],
    ["drag past the left edge", { x: w / 2, y: 20 }, [{ x: -200, y: 80 }], -100],
    ["vertical moves only", { x: w / 2, y: 10 }, [{ x: w / 2, y: h - 10 }, { x: w / 2, y: -40 }], -50],
  ];
  for (const [what, press, moves, threshold] of cases) {
    const start = await canvasPoint(page, "compressor-canvas", press.x, press.y);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    for (const move of moves) {
      const to = await canvasPoint(page, "compressor-canvas", move.x, move.y);
      await page.mouse.move(to.x, to.y, { steps: 4 });
    }
    await page.mouse.up();
    const [stored, node, slider, label] = await compressorShown(page);
    assert.deepEqual([stored, node, Number(slider), label], [threshold, threshold, threshold, `${threshold} dB`], what);
  }
  // Moves after the release change nothing.
  const away = await canvasPoint(page, "compressor-canvas", 10, 10);
  await page.mouse.move(away.x, away.y);
  assert.equal((await compressorShown(page))[0], -50);
  await page.close();
});

test("the threshold handle is drawn where the curve bends", async () => {
  const page = await openEngine(browser.context);
  // [threshold, output gain, ratio]
  const cases = [
    [-30, 0, 4],
    [-60, 10, 2],
    [-50, -6, 1],
  ];
  for (const [threshold, outGain, ratio] of cases) {
    await page.evaluate(([t, g, r]) => Object.assign(window.engine.state.slots[0].settings.compressor, { threshold: t, outGain: g, ratio: r }),
      [threshold, outGain, ratio]);
    await openSettingsOf(page, 0);
    const { w, h } = await size(page, "compressor-canvas");
    const x = Math.round(((threshold + 100) / 100) * w);
    const y = Math.round(h - ((threshold + outGain + 100) / 100) * h);
    assert.deepEqual(await pixelAt(page, "compressor-canvas", x, y), HANDLE, `threshold ${threshold}, gain ${outGain}`);
    // Inside a grid cell, away from curve and handle: transparent, so the element's background
    // shows.
    assert.deepEqual(await pixelAt(page, "compressor-canvas", Math.round(w * 0.1), Math.round(h * 0.1)), [0, 0, 0, 0]);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.body.classList.contains("modal-open"));
  }
  await page.close();
});

// The band cards as shown: title, switch, selector and field values.
function readCards() {
  return [...document.querySelectorAll("#eq-controls-container .eq-band-card")].map((card) => ({
    title: card.querySelector(".eq-band-title").textContent,
    on: card.querySelector(".form-check-input")?.checked ?? null,
    type: card.querySelector("select")?.value ?? null,
    fields: [...card.querySelectorAll(".eq-param-row")].map((row) =>
      `${row.querySelector(".eq-param-label").textContent} ${row.querySelector("input").value}`),
  }));
}

test("the six band cards show the equalizer record and edit it as typed", async () => {
  const page = await openEngine(browser.context);
  await page.evaluate(() => {
    const { eq } = window.engine.state.slots[0].settings;
    eq.hp.enabled = true;
    eq.bands[3].type = "bandpass";
    eq.bands[2].q = 0.35;
  });
  await openSettingsOf(page, 0);
  assert.equal(await page.evaluate(() => document.getElementById("eq-controls-container").className), "eq-grid");
  assert.deepEqual(await page.evaluate(readCards), [
    { title: "HP", on: true, type: null, fields: ["Freq 100", "Q 0.7"] },
    { title: "B1", on: null, type: "peaking", fields: ["Freq 200", "Q 1", "Gain 0"] },
    { title: "B2", on: null, type: null, fields: ["Freq 800", "Q 1", "Gain 0"] },
    { title: "B3", on: null, type: null, fields: ["Freq 2000", "Q 0.35", "Gain 0"] },
    // A stored type neither option names shows the first option.
    { title: "B4", on: null, type: "peaking", fields: ["Freq 5000", "Q 1", "Gain 0"] },
    { title: "LP", on: false, type: null, fields: ["Freq 10000", "Q 0.7"] },
  ]);

  const field = (card, row) => page.locator("#eq-controls-container .eq-band-card").nth(card - 1).locator(".eq-param-row input").nth(row - 1);
  // [field, typed, stored value read from, stored, the node's parameter]
  const cases = [
    [field(3, 1), "35", "bands.1.freq", 35, ["bands.1", "frequency", 35]],
    [field(3, 1), "50000", "bands.1.freq", 50000, ["bands.1", "frequency", "nyquist"]],
    // No number: the setting stays as it was.
    [field(3, 1), "", "bands.1.freq", 50000, null],
    [field(4, 3), "-35", "bands.2.gain", -35, null],
    [field(1, 2), "2.5", "hp.q", 2.5, ["hp", "Q", 2.5]],
  ];
  for (const [input, typed, member, stored, node] of cases) {
    await input.fill(typed);
    const read = await page.evaluate(([m, n]) => {
      const slot = window.engine.state.slots[0];
      const get = (root, path) => path.split(".").reduce((object, part) => object[part], root);
      return [get(slot.settings.eq, m), n && get(slot.eqNodes, n[0])[n[1]].value, slot.eqNodes.hp.context.sampleRate];
    }, [member, node]);
    assert.equal(read[0], stored, `${member} "${typed}"`);
    if (node) {
      const expected = node[2] === "nyquist" ? read[2] / 2 : node[2];
      assert.ok(Math.abs(read[1] - expected) < 1e-3, `${member} node ${read[1]}`);
    }
  }
  await page.close();
});

test("the type selectors and the HP and LP switches act on the chain at once", async () => {
  const page = await openEngine(browser.context);
  await openSettingsOf(page, 0);
  await page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    // Every rewiring starts by taking the input node off the chain.
    window.rewired = 0;
    const disconnect = slot.inputNode.disconnect.bind(slot.inputNode);
    slot.inputNode.disconnect = (...args) => {
      window.rewired += 1;
      disconnect(...args);
    };
  });
  await page.selectOption("#eq-controls-container .eq-band-card:nth-child(2) select", "lowshelf");
  await page.selectOption("#eq-controls-container .eq-band-card:nth-child(5) select", "highshelf");
  await page.click("#eq-toggle-hp");
  await page.click("#eq-toggle-lp");
  await page.click("#eq-toggle-lp");
  assert.deepEqual(await page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    const { eq } = slot.settings;
    return {
      types: [eq.bands[0].type, eq.bands[3].type, slot.eqNodes.bands[0].type, slot.eqNodes.bands[3].type],
      switches: [eq.hp.enabled, eq.lp.enabled],
      rewired: window.rewired,
    };
  }), { types: ["lowshelf", "highshelf", "lowshelf", "highshelf"], switches: [true, false], rewired: 3 });
  await page.close();
});

// The EQ graph's bitmap point of a frequency and a gain.
const eqPoint = (w, h, freq, gain) => ({
  x: ((Math.log10(freq) - Math.log10(20)) / 3) * w,
  y: h - ((gain + 20) / 40) * h,
});

test("equalizer handles: the high-pass wins a shared spot, drags hold to the graph, the fields follow", async () => {
  const page = await openEngine(browser.context);
  await page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    slot.update({ eqEnabled: true, eq: { hp: { freq: 200, enabled: true } } });
  });
  await openSettingsOf(page, 0);
  const { w, h } = await size(page, "eq-canvas");
  const eq = () => page.evaluate(() => {
    const { hp, bands } = window.engine.state.slots[0].settings.eq;
    return { hp: hp.freq, b1: [bands[0].freq, bands[0].gain], b4: [bands[3].freq, bands[3].gain] };
  });
  const b1Fields = () => page.evaluate(() => [...document.querySelectorAll("#eq-controls-container .eq-band-card:nth-child(2) input")].map((i) => i.value));

  // The high-pass and band 1 share 200 Hz at 0 dB: the press takes the high-pass, whose drag
  // moves its frequency only.
  const shared = eqPoint(w, h, 200, 0);
  await dragOnCanvas(page, "eq-canvas", { x: shared.x + 4, y: shared.y + 3 }, { x: w + 40, y: 5 });
  assert.deepEqual(await eq(), { hp: 20000, b1: [200, 0], b4: [5000, 0] });

  // Band 1 to the top-left corner and beyond: 20 Hz, +20 dB; band 4 past the right edge.
  await dragOnCanvas(page, "eq-canvas", shared, { x: -50, y: -50 });
  const b4 = eqPoint(w, h, 5000, 0);
  await dragOnCanvas(page, "eq-canvas", b4, { x: w + 80, y: h * 0.75 });
  assert.deepEqual(await eq(), { hp: 20000, b1: [20, 20], b4: [20000, -10] });
  assert.deepEqual(await b1Fields(), ["20", "1", "20"]);
  assert.deepEqual(await pixelAt(page, "eq-canvas", 0, 0), HANDLE);
  assert.deepEqual(await page.evaluate(() => window.engine.state.slots[0].eqNodes.bands[0].gain.value), 20);

  // A press on no handle does nothing.
  await dragOnCanvas(page, "eq-canvas", { x: w / 2, y: h - 10 }, { x: w / 3, y: 10 });
  assert.deepEqual(await eq(), { hp: 20000, b1: [20, 20], b4: [20000, -10] });
  await page.close();
});

test("with the equalizer off the graph is a flat grey line without handles, and presses do nothing", async () => {
  const page = await openEngine(browser.context);
  await page.evaluate(() => {
    const { eq } = window.engine.state.slots[0].settings;
    eq.bands[1].gain = 12;
    eq.hp.enabled = true;
  });
  await openSettingsOf(page, 0);
  const { w, h } = await size(page, "eq-canvas");
  // The 2 px line is centred on the 0 dB row; this row lies wholly under it.
  const line = Math.ceil(h / 2 - 1);
  for (const x of [3, Math.floor(w / 3), Math.floor(eqPoint(w, h, 800, 0).x), w - 3]) {
    assert.deepEqual(await pixelAt(page, "eq-canvas", x, line), [206, 212, 218, 255], `x ${x}`);
  }
  const band2 = eqPoint(w, h, 800, 12);
  assert.notDeepEqual(await pixelAt(page, "eq-canvas", Math.round(band2.x), Math.round(band2.y)), HANDLE);
  await dragOnCanvas(page, "eq-canvas", band2, { x: 10, y: 10 });
  assert.equal(await page.evaluate(() => window.engine.state.slots[0].settings.eq.bands[1].freq), 800);

  // Switched on: the band's handle shows where its gain puts it.
  await page.click("#modal-eq-toggle");
  assert.deepEqual(await pixelAt(page, "eq-canvas", Math.round(band2.x), Math.round(band2.y)), HANDLE);
  await page.close();
});
