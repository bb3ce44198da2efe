// The settings dialog's own controls in the board page: what an opening shows, the key field,
// fades, loop, the compressor sliders and switches, and the file button.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { openEngine } from "../support/engine.js";
import { addWav, loadClip, noticeAfter } from "../support/board.js";
import { closeSettings, openSettingsOf } from "../support/dialog.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

// Everything the dialog shows, as the user reads it.
function readDialog() {
  const el = (id) => document.getElementById(id);
  const text = (id) => el(id).textContent;
  return {
    title: text("modal-slot-id"),
    file: [el("file-path-display").value, el("file-path-display").placeholder],
    key: [el("key-binding-input").value, el("key-binding-input").placeholder],
    switches: ["loop-toggle", "modal-comp-toggle", "modal-eq-toggle", "fadein-toggle", "fadeout-toggle"].map((id) => el(id).checked),
    compressor: ["threshold", "ratio", "attack", "release", "out-gain"].map((name) => [el(`rng-${name}`).value, text(`val-${name}`)]),
    fades: [[el("rng-fadein").value, text("val-fadein")], [el("rng-fadeout").value, text("val-fadeout")]],
    selection: text("waveform-selection-label"),
    eqCards: [...document.querySelectorAll("#eq-controls-container .eq-band-title")].map((t) => t.textContent),
  };
}

const viewState = (page) =>
  page.evaluate(async () => {
    const { view } = window.trevaloPage.dialog;
    return [view.zoom, view.center];
  });

test("an opening fills every control from the slot", async () => {
  const page = await openEngine(browser.context);
  await openSettingsOf(page, 0);
  assert.deepEqual(await page.evaluate(readDialog), {
    title: "#1",
    file: ["", "No file loaded"],
    key: ["", "Press a key..."],
    switches: [false, false, false, false, false],
    compressor: [["-24", "-24 dB"], ["4", "4"], ["0.003", "0.003 s"], ["0.25", "0.25 s"], ["0", "0 dB"]],
    fades: [["100", "100 ms"], ["100", "100 ms"]],
    selection: "None (full file)",
    eqCards: ["HP", "B1", "B2", "B3", "B4", "LP"],
  });
  assert.deepEqual(await viewState(page), [1, 0.5]);
  await closeSettings(page);

  await page.evaluate(() => {
    const slot = window.engine.state.slots[2];
    slot.filePath = "/show/cues/intro.wav";
    slot.key = "KeyQ";
    Object.assign(slot.settings, { loop: true, compressorEnabled: true, eqEnabled: true, fadeInEnabled: true,
      fadeInMs: 150.9, fadeOutMs: -20, waveformZoom: 0, waveformZoomCenter: undefined });
    Object.assign(slot.settings.compressor, { threshold: -30.5, ratio: 4.5, attack: 0.5, release: 1, outGain: -6 });
  });
  await openSettingsOf(page, 2);
  const shown = await page.evaluate(readDialog);
  // A value off the slider's step stands on a neighbouring step, while the label shows it exactly.
  const [thresholdSlider, thresholdLabel] = shown.compressor[0];
  assert.equal(Math.abs(Number(thresholdSlider) + 30.5), 0.5, thresholdSlider);
  assert.deepEqual({ ...shown, compressor: [thresholdLabel, ...shown.compressor.slice(1)] }, {
    title: "#3",
    file: ["/show/cues/intro.wav", "No file loaded"],
    key: ["Q", "Press a key..."],
    switches: [true, true, true, true, false],
    compressor: ["-30.5 dB", ["4.5", "4.5"], ["0.5", "0.5 s"], ["1", "1 s"], ["-6", "-6 dB"]],
    fades: [["150", "150 ms"], ["-20", "-20 ms"]],
    selection: "None (full file)",
    eqCards: ["HP", "B1", "B2", "B3", "B4", "LP"],
  });
  assert.deepEqual(await viewState(page), [1, 0.5]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("stored zoom and centre: held to their ranges once the clip's view is computed", async () => {
  const page = await openEngine(browser.context);
  await loadClip(page, 0, "/clips/ten.wav", 10);
  // [stored zoom, stored centre, zoom and centre after opening]
  const cases = [
    [0, 0.25, [1, 0.25]],
    [-3, "x", [1, 0.5]],
    [undefined, undefined, [1, 0.5]],
    [Number.NaN, 7, [1, 1]],
    [2048, -1, [512, 0]],
    [8, 0.75, [8, 0.75]],
  ];
  for (const [zoom, center, expected] of cases) {
    await page.evaluate(([z, c]) => {
      const { settings } = window.engine.state.slots[0];
      settings.waveformZoom = z;
      settings.waveformZoomCenter = c;
    }, [zoom, center]);
    await openSettingsOf(page, 0);
    assert.deepEqual(await viewState(page), expected, `zoom ${zoom}, centre ${center}`);
    await closeSettings(page);
  }
  await page.close();
});

const slotKeys = (page) => page.evaluate(() => window.engine.state.slots.map((slot) => slot.key));
const badges = (page, id) => page.evaluate((i) => [`slot-key-${i}`, `slot-key-mini-${i}`].map((b) => document.getElementById(b).textContent), id);

test("the key field binds the next key press, whatever the key, unless another slot has it", async () => {
  const page = await openEngine(browser.context);
  await page.evaluate(() => {
    window.engine.state.slots[2].key = "KeyB";
  });
  await openSettingsOf(page, 0);
  await page.click("#key-binding-input");
  const field = () => page.evaluate(() => [document.getElementById("key-binding-input").value, document.activeElement.id]);

  // [key pressed, field text after, slot 1's key, its badges]
  const cases = [
    ["KeyA", "A", "KeyA", ["A", "A"]],
    // The slot's own key again: rebound, no notice.
    ["KeyA", "A", "KeyA", ["A", "A"]],
    // Tab is bound, and the focus stays in the field.
    ["Tab", "Tab", "Tab", ["Tab", "Tab"]],
    // Taken by slot 3: a notice, and nothing changes.
    ["KeyB", "Tab", "Tab", ["Tab", "Tab"]],
  ];
  for (const [press, text, key, shown] of cases) {
    await page.keyboard.press(press);
    assert.deepEqual(await field(), [text, "key-binding-input"], press);
    assert.equal((await slotKeys(page))[0], key, press);
    assert.deepEqual(await badges(page, 0), shown, press);
  }
  assert.deepEqual(page.notices, ["Key B is already used by Slot 3"]);

  await page.click("#btn-clear-key");
  assert.deepEqual([(await slotKeys(page))[0], await badges(page, 0), (await field())[0]], [null, ["-", "-"], ""]);
  await page.close();
});

test("Escape in the key field binds nothing, closes the dialog and stops every slot", async () => {
  const page = await openEngine(browser.context);
  await loadClip(page, 1, "/clips/playing.wav", 60);
  await page.evaluate(() => window.engine.state.slots[1].play());
  await openSettingsOf(page, 0);
  await page.evaluate(() => {
    const modal = document.getElementById("settingsModal");
    window.__hidden = new Promise((resolve) => modal.addEventListener("hidden.bs.modal", resolve, { once: true }));
  });
  await page.click("#key-binding-input");
  await page.keyboard.press("Escape");
  await page.evaluate(() => window.__hidden);
  assert.deepEqual(await page.evaluate(() => ({
    key: window.engine.state.slots[0].key,
    badge: document.getElementById("slot-key-0").textContent,
    playing: window.engine.state.slots.filter((slot) => slot.activeSource).length,
    open: document.body.classList.contains("modal-open"),
  })), { key: null, badge: "-", playing: 0, open: false });
  await page.close();
});

test("a fade length is the whole number typed, never negative; the switches set the fades on", async () => {
  const page = await openEngine(browser.context);
  await openSettingsOf(page, 0);
  // [typed, stored, shown]
  const cases = [
    ["250.7", 250, "250 ms"],
    ["", 0, "0 ms"],
    ["-5", 0, "0 ms"],
    ["1200", 1200, "1200 ms"],
  ];
  for (const [field, key, label] of [["rng-fadein", "fadeInMs", "val-fadein"], ["rng-fadeout", "fadeOutMs", "val-fadeout"]]) {
    for (const [typed, stored, shown] of cases) {
      await page.fill(`#${field}`, typed);
      const read = await page.evaluate(([k, l]) => [window.engine.state.slots[0].settings[k], document.getElementById(l).textContent], [key, label]);
      assert.deepEqual(read, [stored, shown], `${field} "${typed}"`);
    }
  }
  await page.click("#fadein-toggle");
  await page.click("#loop-toggle");
  assert.deepEqual(await page.evaluate(() => {
    const { settings } = window.engine.state.slots[0];
    return [settings.fadeInEnabled, settings.fadeOutEnabled, settings.loop];
  }), [true, false, true]);
  await page.close();
});

test("Play over other cues sets the slot's switch and the card's mark, and an opening shows it", async () => {
  const page = await openEngine(browser.context);
  const read = () => page.evaluate(() => {
    const { settings } = window.engine.state.slots[1];
    return {
      member: "playOver" in settings ? settings.playOver : "absent",
      switched: document.getElementById("play-over-toggle").checked,
      marks: ["slot-over-1", "slot-over-mini-1"].map((id) => !document.getElementById(id).hidden),
    };
  });
  await openSettingsOf(page, 1);
  assert.deepEqual(await read(), { member: "absent", switched: false, marks: [false, false] });
  await page.click("#play-over-toggle");
  assert.deepEqual(await read(), { member: true, switched: true, marks: [true, true] });
  await closeSettings(page);
  await openSettingsOf(page, 0);
  assert.equal(await page.evaluate(() => document.getElementById("play-over-toggle").checked), false, "another slot's opening");
  await closeSettings(page);
  await openSettingsOf(page, 1);
  assert.equal((await read()).switched, true, "the slot's own opening");
  await page.click("#play-over-toggle");
  assert.deepEqual(await read(), { member: "absent", switched: false, marks: [false, false] });
  await page.close();
});

test("the compressor sliders set the slot's compressor at once, and its switch works like the card's", async () => {
  const page = await openEngine(browser.context);
  await openSettingsOf(page, 1);
  // [control, value, settings member, node value read back, label]
  const cases = [
    ["threshold", -40, "threshold", "compressorNode.threshold", "-40 dB"],
    ["ratio", 12.5, "ratio", "compressorNode.ratio", "12.5"],
    ["attack", 0.25, "attack", "compressorNode.attack", "0.25 s"],
    ["release", 0.6, "release", "compressorNode.release", "0.6 s"],
    ["out-gain", 6, "outGain", "outGainNode.gain", "6 dB"],
  ];
  for (const [name, value, member, node, label] of cases) {
    const read = await page.evaluate(([n, v, m, path]) => {
      const range = document.getElementById(`rng-${n}`);
      range.value = v;
      range.dispatchEvent(new Event("input", { bubbles: true }));
      const slot = window.engine.state.slots[1];
      const param = path.split(".").reduce((object, part) => object[part], slot);
      return [slot.settings.compressor[m], param.value, document.getElementById(`val-${n}`).textContent];
    }, [name, value, member, node]);
    const expectedNode = name === "out-gain" ? 10 ** (6 / 20) : value;
    assert.equal(read[0], value, name);
    assert.ok(Math.abs(read[1] - expectedNode) < 1e-6, `${name}: node ${read[1]}`);
    assert.equal(read[2], label, name);
  }

  await page.click("#modal-comp-toggle");
  await page.click("#modal-eq-toggle");
  assert.deepEqual(await page.evaluate(() => {
    const slot = window.engine.state.slots[1];
    return [slot.settings.compressorEnabled, slot.settings.eqEnabled, document.getElementById("slot-comp-toggle-1").checked];
  }), [true, true, true]);
  // The card's switch is shown in the dialog too.
  await page.evaluate(() => window.engine.state.slots[1].update({ compressorEnabled: false }));
  assert.equal(await page.evaluate(() => document.getElementById("modal-comp-toggle").checked), false);
  await page.close();
});

test("Choose File loads the picked file into the edited slot; a cancelled pick changes nothing", async () => {
  const page = await openEngine(browser.context);
  await addWav(page, "/music/picked.wav", 3);
  await openSettingsOf(page, 4);
  await page.evaluate(() => window.__fakeHost.handlers.set("pick_audio_file", () => null));
  await page.click("#btn-load-file");
  await page.evaluate(() => window.__fakeHost.handlers.set("pick_audio_file", () => "/music/picked.wav"));
  await page.click("#btn-load-file");
  await page.waitForFunction(() => window.engine.state.slots[4].buffer);
  assert.deepEqual(await page.evaluate(() => ({
    field: document.getElementById("file-path-display").value,
    path: window.engine.state.slots[4].filePath,
    name: document.getElementById("slot-name-4").textContent,
    picks: window.__fakeHost.calls.filter((call) => call.cmd === "pick_audio_file").length,
  })), { field: "/music/picked.wav", path: "/music/picked.wav", name: "picked.wav", picks: 2 });

  // A pick that cannot be read leaves the dialog on the clip the slot still plays.
  await page.evaluate(() => window.__fakeHost.handlers.set("pick_audio_file", () => "/music/missing.wav"));
  assert.match(await noticeAfter(page, () => page.click("#btn-load-file")), /^Error loading file: .*\n\/music\/missing\.wav$/s);
  await page.waitForFunction(() => window.engine.state.slots[4].filePath === "/music/picked.wav");
  assert.equal(await page.evaluate(() => document.getElementById("file-path-display").value), "/music/picked.wav");
  await page.close();
});
