// The waveform editor in the board page: its picture without a clip, the view's zoom and scroll,
// regions made, resized and cleared with the real mouse, the restarts of a playing slot, and the
// summary drawing the same pixels as a scan of every sample.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { openEngine } from "../support/engine.js";
import { loadClip } from "../support/board.js";
import { canvasPoint, dragOnCanvas, openSettingsOf, pixelAt } from "../support/dialog.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

const FRAME = [222, 226, 230, 255];
const BACKGROUND = [248, 249, 250, 255];

// The edited slot's region, selection text, card total time and view.
const regionState = (page) =>
  page.evaluate(async () => {
    const { getWaveformView } = await import("/src/dialog/waveform/renderer.js");
    const { dialog } = window.trevaloPage;
    const { slot } = dialog;
    const round = (t) => (t === null ? null : Math.round(t * 1000) / 1000);
    const view = getWaveformView(dialog.view, slot);
    return {
      region: [round(slot.regionStart), round(slot.regionEnd)],
      label: document.getElementById("waveform-selection-label").textContent,
      total: document.getElementById(`slot-time-total-${slot.id}`).textContent,
      view: [round(view.start), round(view.end)],
    };
  });

const canvasSize = (page, id = "waveform-canvas") =>
  page.evaluate((i) => ({ w: document.getElementById(i).width, h: document.getElementById(i).height }), id);

// Source starts since `from`, as [clip offset, length] rounded to milliseconds.
const startsSince = (page, from) =>
  page.evaluate((n) => window.engine.starts.slice(n).map((s) => [Math.round(s.offset * 1000) / 1000,
    s.duration === undefined ? null : Math.round(s.duration * 1000) / 1000]), from);
const startCount = (page) => page.evaluate(() => window.engine.starts.length);

test("without a clip the waveform shows only its frame and the controls do nothing but 1:1", async () => {
  const page = await openEngine(browser.context);
  await page.evaluate(() => Object.assign(window.engine.state.slots[0].settings, { waveformZoom: 4, waveformZoomCenter: 0.2 }));
  await openSettingsOf(page, 0);
  const { w, h } = await canvasSize(page);
  assert.ok(w > 500 && h > 80, `canvas ${w} x ${h}`);
  for (const [x, y] of [[0, 0], [w - 1, h - 1], [w >> 1, 0]]) assert.deepEqual(await pixelAt(page, "waveform-canvas", x, y), FRAME, `${x},${y}`);
  for (const [x, y] of [[w >> 1, h >> 1], [5, 5]]) assert.deepEqual(await pixelAt(page, "waveform-canvas", x, y), BACKGROUND, `${x},${y}`);
  const ruler = await canvasSize(page, "waveform-ruler");
  assert.deepEqual(await pixelAt(page, "waveform-ruler", ruler.w >> 1, ruler.h >> 1), [0, 0, 0, 0]);
  assert.equal(await page.evaluate(() => document.getElementById("waveform-scroll").disabled), true);

  await dragOnCanvas(page, "waveform-canvas", { x: 100, y: 50 }, { x: 300, y: 50 });
  await page.click("#waveform-zoom-in");
  assert.deepEqual((await regionState(page)).region, [null, null]);
  assert.deepEqual(await page.evaluate(() => {
    const { settings } = window.engine.state.slots[0];
    return [settings.waveformZoom, settings.waveformZoomCenter];
  }), [4, 0.2]);
  await page.click("#waveform-zoom-reset");
  assert.deepEqual(await page.evaluate(() => {
    const { settings } = window.engine.state.slots[0];
    return [settings.waveformZoom, settings.waveformZoomCenter];
  }), [1, 0.5]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("zoom doubles up to 512 and halves down to 1, recentred on the region; the scroll moves the window", async () => {
  const page = await openEngine(browser.context);
  await loadClip(page, 0, "/clips/ten.wav", 10);
  await page.evaluate(() => Object.assign(window.engine.state.slots[0].settings, { waveformZoom: 2, waveformZoomCenter: 0.1 }));
  await openSettingsOf(page, 0);
  const scroll = () => page.evaluate(() => {
    const range = document.getElementById("waveform-scroll");
    return [range.value, range.disabled];
  });
  assert.deepEqual((await regionState(page)).view, [0, 5]);
  assert.deepEqual(await scroll(), ["100", false]);
  for (const value of [0, 180, 250]) {
    await page.evaluate((v) => {
      const range = document.getElementById("waveform-scroll");
      range.value = v;
      range.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
    assert.deepEqual((await regionState(page)).view, [0, 5], `scroll ${value}`);
  }
  const stored = () => page.evaluate(() => {
    const { settings } = window.engine.state.slots[0];
    return [settings.waveformZoom, settings.waveformZoomCenter];
  });
  assert.deepEqual(await stored(), [2, 0.25]);

  await page.click("#waveform-zoom-reset");
  const zooms = [];
  for (let i = 0; i < 10; i += 1) {
    await page.click("#waveform-zoom-in");
    zooms.push((await stored())[0]);
  }
  assert.deepEqual(zooms, [2, 4, 8, 16, 32, 64, 128, 256, 512, 512]);
  await page.click("#waveform-zoom-reset");
  await page.click("#waveform-zoom-out");
  assert.deepEqual(await stored(), [1, 0.5]);
  assert.deepEqual(await scroll(), ["500", true]);

  await page.evaluate(() => Object.assign(window.engine.state.slots[0], { regionStart: 2, regionEnd: 4 }));
  await page.click("#waveform-zoom-in");
  assert.deepEqual(await stored(), [2, 0.3]);
  assert.deepEqual((await regionState(page)).view, [0.5, 5.5]);
  await page.close();
});

test("a drag makes the region, a click removes it, and a playing slot starts again on release", async () => {
  const page = await openEngine(browser.context);
  await loadClip(page, 0, "/clips/ten.wav", 10);
  await openSettingsOf(page, 0);
  const { w } = await canvasSize(page);
  const x = (t) => (t / 10) * w;

  await dragOnCanvas(page, "waveform-canvas", { x: x(2.2), y: 40 }, { x: x(5.6), y: 60 });
  let shown = await regionState(page);
  assert.ok(Math.abs(shown.region[0] - 2.2) < 0.03 && Math.abs(shown.region[1] - 5.6) < 0.03, JSON.stringify(shown.region));
  assert.deepEqual([shown.label, shown.total], ["0:02 - 0:05 (len 0:03)", "0:03"]);

  // A drag right to left, and one past the canvas's right border: up to the end of the window.
  await dragOnCanvas(page, "waveform-canvas", { x: x(9), y: 40 }, { x: x(7), y: 40 });
  shown = await regionState(page);
  assert.ok(Math.abs(shown.region[0] - 7) < 0.03 && Math.abs(shown.region[1] - 9) < 0.03, JSON.stringify(shown.region));
  await dragOnCanvas(page, "waveform-canvas", { x: x(6), y: 40 }, { x: w + 150, y: 40 });
  shown = await regionState(page);
  assert.equal(shown.region[1], 10);

  // A click away from the edges on a playing slot: no region, and the clip starts again at 0.
  await page.evaluate(() => window.engine.state.slots[0].play(4));
  const before = await startCount(page);
  const point = await canvasPoint(page, "waveform-canvas", x(2), 50);
  await page.mouse.click(point.x, point.y);
  shown = await regionState(page);
  assert.deepEqual([shown.region, shown.label, shown.total], [[null, null], "None (full file)", "0:10"]);
  assert.deepEqual(await startsSince(page, before), [[0, null]]);
  await page.close();
});

test("an edge drag resizes the region within the window, never closer than 0.01 s to the other edge", async () => {
  const page = await openEngine(browser.context);
  await loadClip(page, 0, "/clips/ten.wav", 10);
  await openSettingsOf(page, 0);
  const { w } = await canvasSize(page);
  const x = (t) => (t / 10) * w;
  const setRegion = (start, end) => page.evaluate(([s, e]) => Object.assign(window.engine.state.slots[0], { regionStart: s, regionEnd: e }), [start, end]);

  // [what, region, press at, release at, region after, tolerance: exact, or one pixel]
  const cases = [
    ["start edge past the end edge", [2, 4], x(2) + 8, x(6), [3.99, 4], 0.0015],
    ["end edge past the start edge", [2, 4], x(4) - 9, x(1), [2, 2.01], 0.0015],
    ["end edge past the clip's end", [2, 4], x(4), w + 300, [2, 10], 0.0015],
    ["start edge past the clip's start", [2, 4], x(2), -300, [0, 4], 0.0015],
    // Both edges within reach: the start edge is taken.
    ["edges closer than the reach", [5, 5.01], x(5), x(3), [3, 5.01], 10 / w],
  ];
  for (const [what, region, from, to, expected, tolerance] of cases) {
    await setRegion(...region);
    await dragOnCanvas(page, "waveform-canvas", { x: from, y: 50 }, { x: to, y: 70 });
    const shown = (await regionState(page)).region;
    assert.ok(shown.every((t, i) => Math.abs(t - expected[i]) <= tolerance), `${what}: ${JSON.stringify(shown)}`);
  }

  // A click on an edge leaves the region, but a playing slot starts again from the region start.
  // Looped, so that the playback is still going when the click comes, however busy the machine.
  await setRegion(2, 4);
  await page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    slot.update({ loop: true });
    slot.play(3);
  });
  const before = await startCount(page);
  const point = await canvasPoint(page, "waveform-canvas", x(4), 50);
  await page.mouse.click(point.x, point.y);
  assert.deepEqual((await regionState(page)).region, [2, 4]);
  assert.deepEqual(await startsSince(page, before), [[2, 2]]);

  // Hovering an edge highlights it and shows the resize cursor.
  const hover = await canvasPoint(page, "waveform-canvas", x(2) + 3, 50);
  await page.mouse.move(hover.x, hover.y);
  assert.equal(await page.evaluate(() => document.getElementById("waveform-canvas").style.cursor), "ew-resize");
  // The 2 px line stands at the edge's x + 0.5; this pixel lies wholly under it.
  assert.deepEqual((await pixelAt(page, "waveform-canvas", Math.ceil(x(2) - 0.5), 3)).slice(0, 3), [255, 193, 7]);
  await page.close();
});

test("Clear selection removes the region without restarting the playback", async () => {
  const page = await openEngine(browser.context);
  await loadClip(page, 0, "/clips/ten.wav", 10);
  await page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    Object.assign(slot, { regionStart: 5.6, regionEnd: 12.3 });
  });
  await openSettingsOf(page, 0);
  assert.equal((await regionState(page)).label, "0:05 - 0:12 (len 0:06)");
  await page.evaluate(() => window.engine.state.slots[0].play());
  const before = await startCount(page);
  await page.click("#btn-clear-selection");
  const shown = await regionState(page);
  assert.deepEqual([shown.region, shown.label, shown.total], [[null, null], "None (full file)", "0:10"]);
  assert.deepEqual(await startsSince(page, before), []);
  await page.close();
});

test("a region wider than the window shows its lines at the canvas borders", async () => {
  const page = await openEngine(browser.context);
  await loadClip(page, 0, "/clips/ten.wav", 10);
  await page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    Object.assign(slot, { regionStart: 1, regionEnd: 9 });
    Object.assign(slot.settings, { waveformZoom: 4, waveformZoomCenter: 0.5 });
  });
  await openSettingsOf(page, 0);
  const { w } = await canvasSize(page);
  assert.deepEqual((await pixelAt(page, "waveform-canvas", 0, 2)).slice(0, 3), [13, 110, 253]);
  // The right line is half off the canvas: its last column is half blue over the region's tint.
  const [r, , b] = await pixelAt(page, "waveform-canvas", w - 1, 2);
  assert.ok(b > r + 100, `right border ${r}, ${b}`);
  // The true edges lie far beyond the borders: a press at the border makes a new region.
  await dragOnCanvas(page, "waveform-canvas", { x: 1, y: 50 }, { x: w / 2, y: 50 });
  const shown = (await regionState(page)).region;
  assert.ok(Math.abs(shown[0] - 3.75) < 0.01 && Math.abs(shown[1] - 5) < 0.01, JSON.stringify(shown));
  await page.close();
});

test("the summary draws the columns a scan of every sample draws, pixel for pixel", async () => {
  const page = await openEngine(browser.context);
  const mismatches = await page.evaluate(async () => {
    const { traceColumns } = await import("/src/dialog/waveform/renderer.js");
    const { clampZoom, computeView } = await import("/src/dialog/waveform/mapping.js");
    const { summaryOf } = await import("/src/dialog/waveform/summary-cache.js");
    const canvas = document.createElement("canvas");
    canvas.height = 80;
    const ctx = canvas.getContext("2d");
    // A seeded generator, so a failure repeats.
    let seed = 12345;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const found = [];
    for (let clip = 0; clip < 6; clip += 1) {
      const rate = [8000, 44100, 48000][clip % 3];
      const length = Math.floor(1000 + random() * 3_000_000);
      const buffer = new AudioBuffer({ length, sampleRate: rate });
      const data = buffer.getChannelData(0);
      // Noise bursts over a slow sine, with runs of silence and single spikes.
      for (let i = 0; i < length; i += 1) {
        const burst = Math.floor(i / 5000) % 3 === 0 ? 0 : (random() * 2 - 1) * 0.6;
        data[i] = burst + 0.3 * Math.sin(i / 900);
        if (random() < 0.0001) data[i] = random() < 0.5 ? 1 : -1;
      }
      while (!summaryOf(buffer)) await new Promise((resolve) => setTimeout(resolve, 5));
      for (let shown = 0; shown < 8; shown += 1) {
        canvas.width = Math.floor(50 + random() * 1100);
        const zoom = clampZoom(2 ** Math.floor(random() * 12));
        const view = computeView(buffer.duration, zoom, random());
        // With the summary, as the dialog draws; without, reading every sample.
        const images = [summaryOf(buffer), null].map((summary) => {
          ctx.clearRect(0, 0, canvas.width, canvas.height);
          ctx.beginPath();
          traceColumns(ctx, buffer, view, canvas.width, canvas.height, summary);
          ctx.stroke();
          return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        });
        let differing = 0;
        for (let i = 0; i < images[0].length; i += 1) if (images[0][i] !== images[1][i]) differing += 1;
        if (differing) found.push({ clip, length, rate, width: canvas.width, zoom, differing });
      }
    }
    return found;
  });
  assert.deepEqual(mismatches, []);
  await page.close();
});
