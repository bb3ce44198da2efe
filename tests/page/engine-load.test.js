// Loading clips into slots through the host commands: the name at once, the probed length, the
// decoded audio, failures, and loads that overlap.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { addClip, servePage } from "../support/fake-host.js";
import { openEngine } from "../support/engine.js";
import { makeClipFile, makeWav, readFileSync, tempFolder } from "../support/clips.js";

let browser;
let folder;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
  folder = tempFolder();
});
after(async () => {
  await browser?.close();
  folder?.cleanup();
});

const wav = (seconds) => makeWav({ seconds, sampleRate: 8000, channels: 1 });

async function openSlots(n) {
  const page = await openEngine(browser.context);
  await page.evaluate((n) => window.engine.addSlots(n), n);
  return page;
}

// Starts a load into slot `id` without waiting for it; `window.loads` keeps its promise.
const startLoad = (page, id, path) =>
  page.evaluate(([id, path]) => {
    window.loads = window.loads || [];
    window.loads.push(window.engine.state.slots[id].loadFile(path));
  }, [id, path]);
const finishLoads = (page) => page.evaluate(() => Promise.all(window.loads.splice(0)));

// What slot `id` and its card show.
const slotView = (page, id) =>
  page.evaluate((id) => {
    const { state, el } = window.engine;
    const slot = state.slots[id];
    const seek = el(`slot-seek-${id}`);
    return {
      filePath: slot.filePath,
      fileName: slot.fileName,
      names: [el(`slot-name-${id}`).textContent, el(`slot-name-mini-${id}`).textContent],
      total: el(`slot-time-total-${id}`).textContent,
      elapsed: el(`slot-time-elapsed-${id}`).textContent,
      seek: { max: seek.max, value: seek.value, step: seek.step, disabled: seek.disabled },
      duration: slot.buffer ? Math.round(slot.buffer.duration * 100) / 100 : null,
      region: [slot.regionStart, slot.regionEnd],
    };
  }, id);

test("a load shows the name at once, the probed length next, and the decoded length last", async () => {
  const page = await openSlots(1);
  const mp3 = readFileSync(makeClipFile(folder.dir, "intro.mp3", { seconds: 2.5 }));
  // The probe answers 3.7 s so that what the decoder found is told apart from it.
  const cases = [
    ["/music/intro.mp3", mp3, "intro.mp3"],
    ["C:\\Show\\cues\\boom.wav", wav(2.5), "boom.wav"],
    ["plain.wav", wav(2.5), "plain.wav"],
  ];
  for (const [path, bytes, name] of cases) {
    await addClip(page, path, bytes, 3.7);
    await page.evaluate((path) => {
      const slot = window.engine.state.slots[0];
      Object.assign(slot, { regionStart: 1, regionEnd: 2 });
      window.__fakeHost.hold("read_audio_file", path);
    }, path);
    await startLoad(page, 0, path);
    await page.waitForFunction(() => window.engine.el("slot-time-total-0").textContent === "0:03");
    const probed = await slotView(page, 0);
    assert.deepEqual(
      [probed.filePath, probed.fileName, probed.names, probed.region, probed.seek],
      [path, name, [name, name], [null, null], { max: "3.7", value: "0", step: "0.01", disabled: false }],
      `${path} while its bytes are on the way`,
    );
    await page.evaluate((path) => window.__fakeHost.release("read_audio_file", path), path);
    await finishLoads(page);
    const loaded = await slotView(page, 0);
    assert.equal(loaded.total, "0:02", path);
    assert.equal(loaded.elapsed, "0:00", path);
    assert.ok(Math.abs(loaded.duration - 2.5) < 0.06, `${path} decoded to ${loaded.duration} s`);
    assert.ok(Math.abs(Number(loaded.seek.max) - 2.5) < 0.06, `${path}: slider maximum ${loaded.seek.max}`);
  }
  assert.ok(page.consoleMessages.some((m) => m.text === "Slot 0: Quick Duration: 3.7"));
  assert.deepEqual(page.notices ?? [], []);
  await page.close();
});

test("a clip the host cannot probe still loads and becomes seekable", async () => {
  const page = await openSlots(1);
  await addClip(page, "/clips/odd.wav", wav(1.5), 1.5);
  await page.evaluate(() => window.__fakeHost.handlers.set("get_audio_duration", () => {
    throw "unsupported container";
  }));
  await startLoad(page, 0, "/clips/odd.wav");
  await finishLoads(page);
  const view = await slotView(page, 0);
  assert.deepEqual([view.total, view.seek.step, view.seek.disabled, view.duration], ["0:01", "0.01", false, 1.5]);
  assert.ok(page.consoleMessages.some((m) => m.type === "warning" && m.text.startsWith("Could not get quick duration:")));
  await page.close();
});

test("a failed load is reported with its file, and the slot shows and plays the clip it had", async () => {
  const page = await openSlots(2);
  await addClip(page, "/clips/good.wav", wav(2), 2);
  await addClip(page, "/clips/noise.ogg", Buffer.from("definitely not audio".repeat(50)), 7);
  // A format and a data chunk, and not one sample.
  await addClip(page, "/clips/silent.wav", makeWav({ seconds: 0, sampleRate: 8000, channels: 1 }), 0);
  const decoderMessage = await page.evaluate(() =>
    new AudioContext().decodeAudioData(new TextEncoder().encode("definitely not audio".repeat(50)).buffer)
      .then(() => "decoded", (error) => error.message));
  await startLoad(page, 0, "/clips/good.wav");
  await finishLoads(page);
  await page.evaluate(() => Object.assign(window.engine.state.slots[0], { regionStart: 0.5, regionEnd: 1.5 }));

  const cases = [
    // [path, error text]
    ["/clips/noise.ogg", decoderMessage],
    ["/clips/missing.wav", "No such file or directory"],
    ["/clips/silent.wav", "the file holds no audio samples"],
  ];
  for (const [path, error] of cases) {
    for (const id of [0, 1]) {
      page.notices = [];
      await startLoad(page, id, path);
      await finishLoads(page);
      assert.deepEqual(page.notices, [`Error loading file: ${error}\n${path}`], path);
    }
    // The loaded slot is back on its clip, region included; the empty one is the empty slot.
    const [loaded, empty] = [await slotView(page, 0), await slotView(page, 1)];
    assert.deepEqual([loaded.filePath, loaded.names, loaded.total, loaded.duration, loaded.region, loaded.seek.disabled],
      ["/clips/good.wav", ["good.wav", "good.wav"], "0:01", 2, [0.5, 1.5], false], path);
    assert.deepEqual([empty.filePath, empty.names, empty.total, empty.duration, empty.seek.disabled],
      [null, ["Empty", "Empty"], "0:00", null, true], path);
    const played = await page.evaluate(() => {
      const [slot, other] = window.engine.state.slots;
      slot.play();
      other.play();
      const result = [slot.activeSource?.buffer === slot.buffer, other.activeSource === null];
      slot.stop();
      return result;
    });
    assert.deepEqual(played, [true, true], `${path}: the keys play what the cards show`);
  }
  assert.ok(page.consoleMessages.some((m) => m.type === "error" && m.text.startsWith("Failed to load file:")));
  await page.close();
});

test("loading into a playing slot stops it before the name changes", async () => {
  const page = await openSlots(1);
  await addClip(page, "/clips/a.wav", wav(3), 3);
  await addClip(page, "/clips/b.wav", wav(1), 1);
  await startLoad(page, 0, "/clips/a.wav");
  await finishLoads(page);
  const atStop = await page.evaluate(async () => {
    const { state, el } = window.engine;
    const slot = state.slots[0];
    slot.play();
    let seen = null;
    const stop = slot.stop;
    slot.stop = function stopAndLook() {
      stop.call(this);
      seen ??= { name: el("slot-name-0").textContent, playing: this.activeSource !== null, card: el("slot-card-0").className };
    };
    await slot.loadFile("/clips/b.wav");
    return seen;
  });
  assert.deepEqual(atStop, { name: "a.wav", playing: false, card: "card slot-card standby" });
  await page.close();
});

test("of overlapping loads into one slot, the one started last decides name, path and audio", async () => {
  const page = await openSlots(1);
  await addClip(page, "/clips/before.wav", wav(0.5), 0.5);
  await addClip(page, "/clips/first.wav", wav(1.5), 1.5);
  await addClip(page, "/clips/second.wav", wav(3.2), 3.2);
  const cases = [
    // [what, held command of the first load, does the second load fail, duration kept]
    ["the first load's bytes arrive last", "read_audio_file", false, 3.2],
    ["the first load's probe answers last", "get_audio_duration", false, 3.2],
    ["the second load fails while the first is still reading", "read_audio_file", true, 0.5],
  ];
  for (const [what, held, secondFails, duration] of cases) {
    // A failed last load leaves the slot on the clip it had before both.
    const [path, name, total] = secondFails ? ["/clips/before.wav", "before.wav", "0:00"] : ["/clips/second.wav", "second.wav", "0:03"];
    page.notices = [];
    await startLoad(page, 0, "/clips/before.wav");
    await finishLoads(page);
    await page.evaluate(([held, secondFails]) => {
      window.__fakeHost.hold(held, "/clips/first.wav");
      if (secondFails) window.__fakeHost.handlers.set("read_audio_file", () => Promise.reject("Permission denied"));
    }, [held, secondFails]);
    await startLoad(page, 0, "/clips/first.wav");
    await startLoad(page, 0, "/clips/second.wav");
    await page.evaluate(() => window.loads[1]);
    await page.evaluate((held) => {
      window.__fakeHost.release(held, "/clips/first.wav");
      window.__fakeHost.handlers.delete("read_audio_file");
    }, held);
    await finishLoads(page);
    const view = await slotView(page, 0);
    assert.deepEqual(
      [view.filePath, view.names, view.total, view.duration],
      [path, [name, name], total, duration],
      what,
    );
    assert.deepEqual(page.notices, secondFails ? ["Error loading file: Permission denied\n/clips/second.wav"] : [], what);
  }
  await page.close();
});
