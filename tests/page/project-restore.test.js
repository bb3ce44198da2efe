// Projects on the real board page with the fake host: the text a save writes, restores of saved
// and hand-edited files, the start-up project, the About dialog and the help panel.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { origin, servePage, setUpHostOnEveryLoad } from "../support/fake-host.js";
import { addWav, emitHostEvent, loadClip, openReadyBoard, showDialog, waitForNotices } from "../support/board.js";
import { createDefaultSettings } from "../../page/src/engine/settings.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

const defaultEntry = (id) => ({
  id,
  filePath: null,
  key: null,
  settings: createDefaultSettings(),
  isMinimized: false,
  regionStart: null,
  regionEnd: null,
});

// The text the page hands the host when File > Save Project is chosen.
async function savedText(page) {
  await page.evaluate(() => {
    window.__fakeHost.calls.length = 0;
  });
  await emitHostEvent(page, "request-save");
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "save_project"));
  return page.evaluate(() => window.__fakeHost.calls.find((c) => c.cmd === "save_project").args.content);
}

const restore = (page, text) => page.evaluate((t) => window.trevaloPage.restoreProjectFromData(t), text);

// What the board shows and holds, slot by slot, plus the column order.
function readBoard() {
  const text = (id) => document.getElementById(id)?.textContent.trim();
  const { slots } = window.trevaloPage.state;
  return {
    columns: [...document.querySelectorAll("#slots-container > .col")].map((c) => c.id || c.firstElementChild.id),
    slots: slots.map((slot) => ({
      id: slot.id,
      filePath: slot.filePath,
      decoded: Boolean(slot.buffer),
      key: slot.key,
      region: [slot.regionStart, slot.regionEnd],
      minimized: [slot.isMinimized, document.getElementById(`slot-card-${slot.id}`).classList.contains("minimized")],
      badges: [text(`slot-key-${slot.id}`), text(`slot-key-mini-${slot.id}`)],
      names: [text(`slot-name-${slot.id}`), text(`slot-name-mini-${slot.id}`)],
      total: text(`slot-time-total-${slot.id}`),
      volume: [document.getElementById(`slot-vol-${slot.id}`).value, text(`slot-vol-val-${slot.id}`)],
      compressor: [slot.settings.compressorEnabled, document.getElementById(`slot-comp-toggle-${slot.id}`).checked],
      chainVolume: slot.volumeNode.gain.value,
      settings: JSON.stringify(slot.settings),
    })),
  };
}

// A key bound as the user binds it: a click on the badge, then the key.
async function bindKey(page, id, code) {
  await page.evaluate((i) => document.getElementById(`slot-key-${i}`).click(), id);
  await page.keyboard.press(code);
}

// The card's volume slider moved by the user.
async function setVolume(page, id, value) {
  await page.evaluate(([i, v]) => {
    const slider = document.getElementById(`slot-vol-${i}`);
    slider.value = v;
    slider.dispatchEvent(new Event("input"));
  }, [id, value]);
}

const columnsOf = (n) => [...[...Array(n).keys()].map((i) => `slot-card-${i}`), "add-slot-col"];

describe("saving", () => {
  test("a fresh board is saved as eight default entries in 522 lines", async () => {
    const page = await openReadyBoard(browser.context);
    const text = await savedText(page);
    assert.equal(text.split("\n").length, 522);
    assert.ok(!text.endsWith("\n"));
    assert.deepEqual(JSON.parse(text), [...Array(8).keys()].map(defaultEntry));
    assert.deepEqual(page.notices ?? [], []);
    await page.close();
  });

  test("a failed save is reported and leaves the board as it was", async () => {
    const page = await openReadyBoard(browser.context);
    await page.evaluate(() => window.__fakeHost.handlers.set("save_project", () => {
      throw "No space left on device";
    }));
    await savedText(page);
    await waitForNotices(page, 1);
    assert.deepEqual(page.notices, ["Failed to save project: No space left on device"]);
    await page.close();
  });
});

describe("restoring", () => {
  test("save and restore give the same board: clips, keys, settings, minimised cards, regions", async () => {
    const page = await openReadyBoard(browser.context);
    await page.click(".add-slot-card");
    await page.click(".add-slot-card");
    await loadClip(page, 0, "/show/cues/intro.wav", 4);
    await loadClip(page, 9, "/show/cues/büh ne.wav", 2);
    await bindKey(page, 0, "KeyA");
    await bindKey(page, 9, "Digit1");
    await setVolume(page, 0, 0.5);
    await setVolume(page, 9, 0);
    await page.evaluate(() => {
      const [first, , , , , , , , , last] = window.trevaloPage.state.slots;
      first.setRegion(0.5, 3.25);
      first.update({
        loop: true, fadeInEnabled: true, fadeInMs: 250, waveformZoom: 4, waveformZoomCenter: 0.3,
        compressor: { threshold: -30.5 },
        eq: { bands: [{ freq: 120, q: 0.8, gain: -3, type: "lowshelf" }] },
        compressorEnabled: true,
        eqEnabled: true,
      });
      last.update({ volume: 0.00005 });
      document.querySelector("#slot-card-9 [data-action='minimize']").click();
    });
    const text = await savedText(page);
    const before = await page.evaluate(readBoard);
    await page.close();

    const fresh = await openReadyBoard(browser.context);
    await addWav(fresh, "/show/cues/intro.wav", 4);
    await addWav(fresh, "/show/cues/büh ne.wav", 2);
    await restore(fresh, text);
    const after = await fresh.evaluate(readBoard);
    // The card shows the region's length once restored.
    assert.deepEqual(after.slots[0].total, "0:02");
    after.slots[0].total = before.slots[0].total;
    assert.deepEqual(after, before);
    assert.deepEqual(after.columns, columnsOf(10));
    assert.deepEqual(after.slots[0].badges, ["A", "A"]);
    assert.deepEqual(after.slots[9].volume, ["0", "-inf dB"]);
    assert.deepEqual(after.slots[9].badges, ["1", "1"], "the minimised card shows its key");
    assert.equal(await savedText(fresh), text);
    assert.deepEqual(fresh.notices ?? [], []);
    assert.deepEqual(fresh.errors, []);
    await fresh.close();
  });

  test("the board becomes the project: entries go to the slots their ids name, gaps are emptied, slots beyond go; strays are reported", async () => {
    const entries = (...ids) => JSON.stringify(ids.map((id) => ({ ...defaultEntry(id), key: `Key${String.fromCharCode(65 + (id % 26))}` })));
    const gapLines = (...ids) => ids.map((id) => `Slot ${id + 1}: not in the project, left empty`);
    const changes = (lines) => [lines.length === 1 ? "The project was opened with a change:" : `The project was opened with ${lines.length} changes:`, ...lines];
    const cases = [
      { name: "ten slots, eight entries", addSlots: 2, text: entries(0, 1, 2, 3, 4, 5, 6, 7), columns: columnsOf(8), keyed: [0, 1, 2, 3, 4, 5, 6, 7] },
      { name: "ids 0 to 11", addSlots: 0, text: entries(...Array(12).keys()), columns: columnsOf(12), keyed: [...Array(12).keys()] },
      { name: "sixteen in reverse order", addSlots: 0, text: entries(...[...Array(16).keys()].reverse()), columns: columnsOf(16), keyed: [...Array(16).keys()] },
      { name: "id 9 before id 8", addSlots: 0, text: entries(9, 8), columns: columnsOf(10), keyed: [8, 9],
        report: changes(gapLines(0, 1, 2, 3, 4, 5, 6, 7)) },
      { name: "ids 0 to 7 and 9 to 11", addSlots: 0, text: entries(0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11), columns: columnsOf(12),
        keyed: [0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11], report: changes(gapLines(8)) },
      { name: "id 15", addSlots: 0, text: entries(15, 3), columns: columnsOf(16), keyed: [3, 15],
        report: changes(gapLines(0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14)) },
      { name: "a duplicate id", addSlots: 0, text: JSON.stringify([{ ...defaultEntry(2), key: "KeyX" }, { ...defaultEntry(2), key: "KeyY" }]),
        columns: columnsOf(3), keyed: [2], report: changes(["Slot 3: a second entry for it was skipped", ...gapLines(0, 1)]) },
      { name: "ids that are not slot numbers", addSlots: 0,
        text: JSON.stringify([{ id: "2" }, { id: 1.5 }, { id: -1 }, { id: null }, { id: 4096 }, { ...defaultEntry(4), key: "KeyE" }]), columns: columnsOf(5), keyed: [4],
        report: changes(['Project entry 1: id "2" names no slot, skipped', "Project entry 2: id 1.5 names no slot, skipped",
          "Project entry 3: id -1 names no slot, skipped", "Project entry 4: id null names no slot, skipped", "Project entry 5: id 4096 names no slot, skipped",
          ...gapLines(0, 1, 2, 3)]) },
      { name: "no entries", addSlots: 0, text: "[]", columns: columnsOf(0), keyed: [] },
    ];
    // The board differs from the file where the restore reports a change. One page for all: each
    // case starts from a board of eight empty slots, which a restore of eight defaults makes.
    const page = await openReadyBoard(browser.context);
    for (const { name, addSlots, text, columns, keyed, report } of cases) {
      await restore(page, JSON.stringify([...Array(8).keys()].map(defaultEntry)));
      page.notices = [];
      for (let i = 0; i < addSlots; i += 1) await page.click(".add-slot-card");
      const withClip = 9 % (8 + addSlots);
      await loadClip(page, withClip, "/untouched.wav");
      await page.evaluate((id) => {
        window.clipSlot = window.trevaloPage.state.slots[id];
        window.clipSlot.play();
      }, withClip);
      const result = await restore(page, text);
      const board = await page.evaluate(readBoard);
      assert.deepEqual(board.columns, columns, name);
      assert.deepEqual(board.slots.filter((slot) => slot.key).map((slot) => slot.id), keyed, name);
      // Whatever the slot with the clip became, the clip of the board before is gone and silent.
      assert.deepEqual(await page.evaluate(() => [window.clipSlot.activeSource, window.clipSlot.buffer]), [null, null], `${name}: the clip before`);
      assert.equal(board.slots.some((slot) => slot.filePath === "/untouched.wav"), false, name);
      assert.deepEqual(page.notices ?? [], report ? [report.join("\n")] : [], name);
      assert.deepEqual(result, { opened: true, changed: Boolean(report) }, name);
      // A project opened unchanged saves back as the file, and nothing of the board before.
      const byId = (list) => [...list].sort((a, b) => a.id - b.id);
      if (!report) assert.deepEqual(JSON.parse(await savedText(page)), byId(JSON.parse(text)), name);
    }
    await page.close();
  });

  test("a slot that leaves the board takes its dialog and its key recording with it", async () => {
    const page = await openReadyBoard(browser.context);
    for (let i = 0; i < 2; i += 1) await page.click(".add-slot-card");
    await page.click("#slot-key-8");
    await page.click("#slot-card-9 .btn-settings-full");
    await page.waitForFunction(() => document.body.classList.contains("modal-open"));
    await restore(page, JSON.stringify([...Array(8).keys()].map(defaultEntry)));
    await page.waitForFunction(() => !document.body.classList.contains("modal-open"));
    assert.deepEqual(await page.evaluate(() => {
      const { board } = window.trevaloPage;
      return [board.slots.length, board.editedSlot, board.keyRecordingSlot, board.dialogOpen, document.querySelectorAll(".slot-card:not(.add-slot-card)").length];
    }), [8, null, null, false, 8]);
    // The next key press fires or binds nothing of the slots that went.
    await page.keyboard.press("KeyQ");
    assert.equal(await page.evaluate(() => window.trevaloPage.state.slots.some((slot) => slot.key)), false);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("a report of many changes shows twenty lines and how many more", async () => {
    const page = await openReadyBoard(browser.context);
    await restore(page, JSON.stringify([...Array(30).keys()].map((i) => ({ id: -1 - i }))));
    const lines = page.notices[0].split("\n");
    assert.equal(lines.length, 20);
    assert.deepEqual([lines[0], lines[1], lines[19]], ["The project was opened with 30 changes:", "Project entry 1: id -1 names no slot, skipped", "and 12 more"]);
    await page.close();
  });

  test("slot members of hand-edited entries: empty path, volume labels, keys taken or reserved, repaired records", async () => {
    const page = await openReadyBoard(browser.context);
    await loadClip(page, 1, "/had/a/clip.wav");
    const consoleWarnings = [];
    page.on("console", (message) => message.type() === "warning" && consoleWarnings.push(message.text()));
    const volume = (value) => ({ ...createDefaultSettings(), volume: value });
    const text = JSON.stringify([
      { ...defaultEntry(0), settings: volume(0.5), key: "KeyQ" },
      { ...defaultEntry(1), filePath: "", settings: volume(0.01), key: "KeyQ" },
      { id: 2, filePath: null, settings: { volume: 0.25, compressorEnabled: true, compressor: { ratio: 8 } }, isMinimized: true, key: "Space" },
      { id: 3, settings: "broken" },
      { ...defaultEntry(4), key: "Escape" },
      { ...defaultEntry(5), key: "ShiftLeft" },
      { ...defaultEntry(6), key: "x".repeat(65) },
      { ...defaultEntry(7), filePath: `/${"a".repeat(5000)}.wav` },
    ]);
    await restore(page, text);
    const board = await page.evaluate(readBoard);
    assert.deepEqual(board.slots.slice(0, 7).map((s) => [s.volume[1], s.key, s.names, s.filePath, s.decoded]), [
      ["-6.0 dB", "KeyQ", ["Empty", "Empty"], null, false],
      ["-40.0 dB", null, ["Empty", "Empty"], null, false],
      ["-12.0 dB", "Space", ["Empty", "Empty"], null, false],
      ["0.0 dB", null, ["Empty", "Empty"], null, false],
      ["0.0 dB", null, ["Empty", "Empty"], null, false],
      ["0.0 dB", null, ["Empty", "Empty"], null, false],
      ["0.0 dB", null, ["Empty", "Empty"], null, false],
    ]);
    assert.deepEqual(page.notices, [["The project was opened with 4 changes:", "Slot 8: its clip's path is longer than 4096 bytes, left out",
      "Slot 2: key Q is already used by Slot 1, dropped", "Slot 5: key Escape is the board's own, dropped",
      "Slot 6: key Left Shift is the board's own, dropped"].join("\n")]);
    assert.equal(await page.evaluate(() => window.trevaloPage.state.slots[7].filePath), null);
    assert.deepEqual(board.slots[2].minimized, [true, true]);
    assert.deepEqual(board.slots[2].badges, ["Space", "Space"]);
    assert.deepEqual(board.slots[2].compressor, [true, true]);
    assert.equal(board.slots[2].chainVolume, 0.25);
    const slot2 = JSON.parse(board.slots[2].settings);
    assert.deepEqual(slot2.compressor, { ratio: 8, threshold: -24, attack: 0.003, release: 0.25, outGain: 0 });
    assert.deepEqual(Object.keys(slot2).slice(0, 3), ["volume", "compressorEnabled", "compressor"]);
    assert.deepEqual(JSON.parse(board.slots[3].settings), createDefaultSettings());
    assert.ok(consoleWarnings.some((w) => w.startsWith("Slot 3: settings completed from the defaults:")), consoleWarnings.join("\n"));
    assert.ok(consoleWarnings.some((w) => w.startsWith("Slot 4: settings completed from the defaults: settings")));
    // The key stays with the first slot that holds it.
    await loadClip(page, 0, "/q.wav");
    await page.keyboard.press("KeyQ");
    assert.equal(await page.evaluate(() => Boolean(window.trevaloPage.state.slots[0].activeSource)), true);
    await page.close();
  });

  test("clips found beside a moved project are taken and reported; a missing card locates the rest in a folder", async () => {
    const page = await openReadyBoard(browser.context);
    await addWav(page, "/usb/show/audio/door.wav");
    await addWav(page, "/elsewhere/act 1/bell.wav");
    await page.evaluate(() => {
      window.__fakeHost.handlers.set("find_moved_clips", ({ paths }) => paths.map((path) => (path === "/home/ana/show/audio/door.wav" ? "/usb/show/audio/door.wav" : null)));
      window.__fakeHost.handlers.set("locate_clips", ({ paths }) => paths.map((path) => (path.endsWith("/bell.wav") ? "/elsewhere/act 1/bell.wav" : null)));
    });
    const moved = await restore(page, JSON.stringify([
      { ...defaultEntry(0), filePath: "/home/ana/show/audio/door.wav" },
      { ...defaultEntry(1), filePath: "/home/ana/bell.wav" },
      { ...defaultEntry(2), filePath: "/home/ana/horn.wav" },
    ]));
    assert.deepEqual(moved, { opened: true, changed: true }, "the restore answers that clips were found elsewhere");
    assert.deepEqual(page.notices, [[
      "2 clips of the project could not be loaded:",
      "Slot 2: /home/ana/bell.wav: No such file or directory",
      "Slot 3: /home/ana/horn.wav: No such file or directory",
      "A clip was not where the project says and was found beside the project:",
      "Slot 1: /usb/show/audio/door.wav (found beside the project)",
    ].join("\n")]);
    const locateShown = () => page.evaluate(() => [0, 1, 2].map((id) => getComputedStyle(document.querySelector(`#slot-card-${id} .btn-locate-missing`)).display !== "none"));
    assert.deepEqual(await locateShown(), [false, true, true]);

    await page.click("#slot-card-2 .btn-locate-missing");
    await waitForNotices(page, 2);
    assert.equal(page.notices[1], "1 of 2 missing clips loaded:\nSlot 2: /elsewhere/act 1/bell.wav\nStill missing:\nSlot 3: /home/ana/horn.wav: not in that folder");
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.calls.find((c) => c.cmd === "locate_clips").args), { paths: ["/home/ana/bell.wav", "/home/ana/horn.wav"] });
    const board = await page.evaluate(readBoard);
    assert.deepEqual(board.slots.slice(0, 3).map((slot) => [slot.filePath, slot.decoded]),
      [["/usb/show/audio/door.wav", true], ["/elsewhere/act 1/bell.wav", true], ["/home/ana/horn.wav", false]]);
    assert.deepEqual(await locateShown(), [false, false, true]);
    await page.close();
  });

  test("broken projects: an object changes nothing, text that is not JSON is reported, missing clips are reported once", async () => {
    const page = await openReadyBoard(browser.context);
    await loadClip(page, 0, "/playing.wav", 60);
    await loadClip(page, 2, "/old-show.wav", 60);
    await page.evaluate(() => window.trevaloPage.state.slots[0].play());
    const playing = () => page.evaluate(() => Boolean(window.trevaloPage.state.slots[0].activeSource));

    assert.deepEqual(await restore(page, JSON.stringify({ 0: defaultEntry(0) })), { opened: false, changed: false });
    assert.deepEqual(await restore(page, "{ not json"), { opened: false, changed: false });
    assert.equal(await playing(), true, "nothing was stopped");
    assert.equal(page.notices.length, 2);
    assert.equal(page.notices[0], "Error restoring project: it holds no list of slots");
    assert.match(page.notices[1], /^Error restoring project: \S/);

    await addWav(page, "/present.wav");
    await restore(page, JSON.stringify([
      { ...defaultEntry(0), filePath: "/missing.wav", key: "KeyM", regionStart: 1, regionEnd: 2 },
      { ...defaultEntry(1), filePath: "/present.wav", key: "KeyP" },
      { ...defaultEntry(2), filePath: "/gone/too.wav", key: "KeyT" },
      { ...defaultEntry(3), filePath: "/gone/three.wav" },
    ]));
    assert.equal(await playing(), false);
    assert.deepEqual(page.notices.slice(2), [[
      "3 clips of the project could not be loaded:",
      "Slot 1: /missing.wav: No such file or directory",
      "Slot 3: /gone/too.wav: No such file or directory",
      "Slot 4: /gone/three.wav: No such file or directory",
    ].join("\n")]);
    const board = await page.evaluate(readBoard);
    // A missing clip keeps the project's reference, plays nothing (not the previous board's clip)
    // and says so on its card.
    for (const [id, path, key] of [[0, "/missing.wav", "KeyM"], [2, "/gone/too.wav", "KeyT"]]) {
      const name = path.split("/").pop();
      assert.deepEqual([board.slots[id].filePath, board.slots[id].names, board.slots[id].decoded, board.slots[id].key],
        [path, [name, name], false, key], path);
    }
    assert.deepEqual(board.slots[0].region, [1, 2]);
    assert.deepEqual([board.slots[1].decoded, board.slots[1].key], [true, "KeyP"]);
    const marks = await page.evaluate(() => [0, 1, 2, 3].map((i) => {
      const card = document.getElementById(`slot-card-${i}`);
      return [card.classList.contains("clip-missing"), getComputedStyle(document.getElementById(`slot-name-${i}`), "::before").content];
    }));
    assert.deepEqual(marks, [[true, '"Missing: "'], [false, "none"], [true, '"Missing: "'], [true, '"Missing: "']]);
    await page.keyboard.press("KeyT");
    assert.deepEqual(await page.evaluate(() => window.trevaloPage.state.slots.filter((s) => s.activeSource).map((s) => s.id)), []);
    // A save keeps the references; a later load of the clip clears the mark.
    const saved = JSON.parse(await savedText(page));
    assert.deepEqual(saved.slice(0, 4).map((e) => e.filePath), ["/missing.wav", "/present.wav", "/gone/too.wav", "/gone/three.wav"]);
    await loadClip(page, 2, "/gone/too.wav");
    assert.equal(await page.evaluate(() => document.getElementById("slot-card-2").classList.contains("clip-missing")), false);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("damaged entries are repaired or skipped, and every other entry is restored", async () => {
    const page = await openReadyBoard(browser.context);
    await addWav(page, "/ten.wav", 10);
    const warnings = [];
    page.on("console", (message) => message.type() === "warning" && warnings.push(message.text()));
    const settings = (patch) => ({ ...createDefaultSettings(), ...patch });
    const compressor = (patch) => ({ ...createDefaultSettings().compressor, ...patch });
    const cases = [
      // [what, the damaged entry (or raw text), what slot 1 holds after the restore]
      ["a null entry", "null", null],
      ["a number entry", "7", null],
      ["a volume of 1e308", { settings: settings({ volume: 1e308 }) }, (s) => s.settings.volume === 1 && s.volumeNode.gain.value === 1],
      ["a volume of -1e308", { settings: settings({ volume: -1e308 }) }, (s) => s.settings.volume === 0],
      ["NaN written as null", { settings: settings({ volume: null, compressor: compressor({ ratio: null }) }) },
        (s) => s.settings.volume === 1 && s.settings.compressor.ratio === 4],
      ["a text where a number goes", { settings: settings({ fadeOutMs: "long", compressor: compressor({ threshold: "-10" }) }) },
        (s) => s.settings.fadeOutMs === 100 && s.settings.compressor.threshold === -24],
      ["numbers beyond their controls", { settings: settings({ compressor: compressor({ threshold: 40, ratio: 1e308, attack: -1, outGain: -1e9 }) }) },
        (s) => JSON.stringify(s.settings.compressor) === JSON.stringify({ threshold: 0, ratio: 20, attack: 0, release: 0.25, outGain: -20 })
          && s.compressorNode.ratio.value === 20],
      ["equalizer values beyond their fields", { settings: settings({ eq: { ...createDefaultSettings().eq, hp: { freq: 1e308, q: -5, enabled: true },
        bands: [{ freq: 1, q: 1e9, gain: -1e308, type: "lowshelf" }, ...createDefaultSettings().eq.bands.slice(1)] } }) },
        (s) => s.settings.eq.hp.freq === 20000 && s.settings.eq.hp.q === 0.1 && s.settings.eq.bands[0].freq === 20
          && s.settings.eq.bands[0].q === 10 && s.settings.eq.bands[0].gain === -20],
      ["a region beyond the clip", { filePath: "/ten.wav", regionStart: 4, regionEnd: 1e308 },
        (s) => s.regionStart === 4 && s.regionEnd === 10 && Boolean(s.buffer)],
    ];
    for (const [what, damaged, check] of cases) {
      page.notices = [];
      warnings.length = 0;
      const entry = typeof damaged === "string" ? damaged : JSON.stringify({ ...defaultEntry(1), ...damaged });
      const first = JSON.stringify({ ...defaultEntry(0), key: "KeyA" });
      const last = JSON.stringify({ ...defaultEntry(2), key: "KeyC", settings: settings({ volume: 0.5 }) });
      await restore(page, `[${first}, ${entry}, ${last}]`);
      const result = await page.evaluate(() => {
        const { slots } = window.trevaloPage.state;
        return { keys: [slots[0].key, slots[2].key], volume: slots[2].volumeNode.gain.value, add: Boolean(document.getElementById("add-slot-col")) };
      });
      assert.deepEqual(result, { keys: ["KeyA", "KeyC"], volume: 0.5, add: true }, what);
      // The slot a skipped entry stood for is left empty.
      assert.deepEqual(page.notices, check ? [] : [["The project was opened with 2 changes:", "Project entry 2: not a slot, skipped",
        "Slot 2: not in the project, left empty"].join("\n")], what);
      if (check) assert.ok(await page.evaluate(`(${check.toString()})(window.trevaloPage.state.slots[1])`), what);
      else assert.ok(warnings.some((w) => w.startsWith("Project entry 1 is not an object and was skipped")), `${what}: ${warnings}`);
      await restore(page, JSON.stringify([defaultEntry(0), defaultEntry(1), defaultEntry(2)]));
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("an empty clip fails with a notice instead of hanging the decoder, its card says why, and the restore goes on", async () => {
    const page = await openReadyBoard(browser.context);
    await page.evaluate(() => window.__fakeHost.addFile("/empty.wav", [], 0));
    await addWav(page, "/after.wav");
    await restore(page, JSON.stringify([{ ...defaultEntry(0), filePath: "/empty.wav" }, { ...defaultEntry(1), filePath: "/after.wav" }]));
    assert.deepEqual(page.notices, ["A clip of the project could not be loaded:\nSlot 1: /empty.wav: the file is empty"]);
    assert.equal(await page.evaluate(() => Boolean(window.trevaloPage.state.slots[1].buffer)), true);
    // The file is there, so the card says why it plays nothing instead of calling it missing.
    assert.deepEqual(await page.evaluate(() => {
      const card = document.getElementById("slot-card-0");
      const problem = document.getElementById("slot-problem-0");
      return [card.classList.contains("clip-missing"), card.classList.contains("clip-unplayable"), problem.hidden, problem.textContent,
        getComputedStyle(card.querySelector(".btn-locate-missing")).display];
    }), [false, true, false, "Could not load: the file is empty", "none"]);
    await page.close();
  });

  test("a restore started while another loads its clips waits for it, then runs", async () => {
    const page = await openReadyBoard(browser.context);
    await addWav(page, "/first.wav");
    await addWav(page, "/second.wav");
    await page.evaluate(() => window.__fakeHost.hold("read_audio_file", "/first.wav"));
    await page.evaluate(([a, b]) => {
      window.restores = [window.trevaloPage.restoreProjectFromData(a), window.trevaloPage.restoreProjectFromData(b)];
    }, [
      JSON.stringify([{ ...defaultEntry(0), filePath: "/first.wav", key: "KeyF" }, { ...defaultEntry(1), key: "KeyG" }]),
      JSON.stringify([{ ...defaultEntry(0), filePath: "/second.wav", key: "KeyS" }]),
    ]);
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "read_audio_file"));
    assert.deepEqual(await page.evaluate(() => window.trevaloPage.state.slots.slice(0, 2).map((s) => s.key)), ["KeyF", null]);
    await page.evaluate(() => window.__fakeHost.release("read_audio_file", "/first.wav"));
    await page.evaluate(() => Promise.all(window.restores));
    const board = await page.evaluate(readBoard);
    // The board is the second project, whole: its one slot.
    assert.deepEqual(board.slots.map((s) => [s.filePath, s.key, s.decoded]), [["/second.wav", "KeyS", true]]);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "read_audio_file").map((c) => c.args.path)),
      ["/first.wav", "/second.wav"]);
    await page.close();
  });

  test("a restore reads the next slots' clips while the slot before them still loads, three ahead at most", async () => {
    const page = await openReadyBoard(browser.context);
    const paths = ["/a.wav", "/b.wav", "/c.wav", "/d.wav", "/e.wav", "/f.wav"];
    for (const path of paths) await addWav(page, path);
    await page.evaluate(() => window.__fakeHost.hold("read_audio_file", "/a.wav"));
    const text = JSON.stringify(paths.map((filePath, id) => ({ ...defaultEntry(id), filePath })));
    await page.evaluate((t) => {
      window.restored = window.trevaloPage.restoreProjectFromData(t);
    }, text);
    const reads = () => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "read_audio_file").map((c) => c.args.path));
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "read_audio_file" && c.args.path === "/d.wav"));
    // The fifth clip would be four ahead of the first slot, which still waits for its clip.
    await page.evaluate(() => new Promise((done) => setTimeout(done, 100)));
    assert.deepEqual(await reads(), paths.slice(0, 4));
    await page.evaluate(() => window.__fakeHost.release("read_audio_file", "/a.wav"));
    await page.evaluate(() => window.restored);
    assert.deepEqual(await reads(), paths);
    const board = await page.evaluate(readBoard);
    assert.deepEqual(board.slots.slice(0, 6).map((s) => [s.filePath, s.decoded]), paths.map((path) => [path, true]));
    await page.close();
  });

  test("an opening project says so: the status line counts its clips in, and cards whose clip is still to come read Loading", async () => {
    const page = await openReadyBoard(browser.context);
    const paths = [..."abcdefghij"].map((letter) => `/show/${letter}.wav`);
    for (const path of paths) await addWav(page, path);
    await page.evaluate(() => window.__fakeHost.hold("read_audio_file", "/show/c.wav"));
    const text = JSON.stringify(paths.map((filePath, id) => ({ ...defaultEntry(id), filePath })));
    await page.evaluate((t) => {
      window.restored = window.trevaloPage.restoreProjectFromData(t, { source: "/home/op/show.trv" });
    }, text);
    const shown = () => page.evaluate(() => ({
      status: document.getElementById("status-line").textContent,
      loading: [...document.querySelectorAll(".slot-card.loading")].map((card) => card.id.replace("slot-card-", "")).join(" "),
      name: getComputedStyle(document.getElementById("slot-name-7"), "::before").content + document.getElementById("slot-name-7").textContent,
    }));
    // The first two clips are in; the third waits for the host, and the cards after it name their clip.
    await page.waitForFunction(() => document.getElementById("status-line").textContent.includes("2 of"));
    assert.deepEqual(await shown(), { status: "Opening show.trv: 2 of 10 clips", loading: "2 3 4 5 6 7", name: '"Loading: "h.wav' });
    await page.evaluate(() => window.__fakeHost.release("read_audio_file", "/show/c.wav"));
    await page.evaluate(() => window.restored);
    assert.deepEqual(await shown(), { status: "Standby: 1 · a.wav", loading: "", name: "noneh.wav" });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("the host hears of unsaved changes as they come and go; a save or a load clears them", async () => {
    const page = await openReadyBoard(browser.context);
    const lastChanged = () => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "project_changed").at(-1)?.args.changed);
    const waitChanged = (value) => page.waitForFunction((v) =>
      window.__fakeHost.calls.filter((c) => c.cmd === "project_changed").at(-1)?.args.changed === v, value);
    await waitChanged(false);

    // A change, and the same change undone by hand.
    await setVolume(page, 0, 0.5);
    await waitChanged(true);
    await setVolume(page, 0, 1);
    await waitChanged(false);

    // Save goes to the project's own file; a cancelled Save As leaves the changes.
    await bindKey(page, 3, "KeyK");
    await waitChanged(true);
    await page.evaluate(() => {
      window.__fakeHost.handlers.set("save_current_project", () => "/shows/tonight.trv");
      window.__fakeHost.calls.length = 0;
    });
    await emitHostEvent(page, "request-save-current");
    await waitChanged(false);
    const saved = await page.evaluate(() => window.__fakeHost.calls.find((c) => c.cmd === "save_current_project").args.content);
    assert.equal(JSON.parse(saved)[3].key, "KeyK");
    await page.click("#slot-card-2 [data-action='minimize']");
    await waitChanged(true);
    await emitHostEvent(page, "request-save");
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "save_project"));
    assert.equal(await lastChanged(), true);

    // A loaded project that names every slot is the saved state, whatever the restore repaired
    // in it.
    await page.evaluate((text) => window.__fakeHost.handlers.set("load_project", () => text),
      JSON.stringify([{ id: 0, key: "KeyL", settings: { volume: 7 } }, ...[1, 2, 3, 4, 5, 6, 7].map(defaultEntry)]));
    await emitHostEvent(page, "request-load");
    await waitChanged(false);
    assert.equal(await page.evaluate(() => window.trevaloPage.state.slots[0].key), "KeyL");
    await page.close();
  });

  test("a change made while a save writes stays unsaved, and the host hears of it with its revision", async () => {
    const page = await openReadyBoard(browser.context);
    const reports = () => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "project_changed").map((c) => c.args));
    await setVolume(page, 0, 0.5);
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "project_changed" && c.args.changed));
    await page.evaluate(() => {
      window.__fakeHost.handlers.set("save_current_project", () => "/shows/tonight.trv");
      window.__fakeHost.hold("save_current_project");
    });
    await emitHostEvent(page, "request-save-current");
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "save_current_project"));
    const { revision: written } = await page.evaluate(() => window.__fakeHost.calls.find((c) => c.cmd === "save_current_project").args);
    await setVolume(page, 0, 0.25);
    // The host is told of the revision past the one being written before the save ends.
    await page.waitForFunction((w) => window.__fakeHost.calls.some((c) => c.cmd === "project_changed" && c.args.revision > w), written);
    const last = (await reports()).at(-1);
    assert.equal(last.changed, true);
    assert.ok(last.revision > written, `the last report's revision ${last.revision} is past the save's ${written}`);
    await page.evaluate(() => window.__fakeHost.release("save_current_project"));
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.cmd === "keep_board_snapshot").length > 0);
    assert.equal(await page.evaluate(() => window.trevaloPage.project.unsaved), true);
    await page.close();
  });

  test("File > Load Project restores the chosen text; a cancelled or failed load changes nothing", async () => {
    const page = await openReadyBoard(browser.context);
    await page.evaluate(() => window.__fakeHost.handlers.set("load_project", () => ""));
    await emitHostEvent(page, "request-load");
    await page.evaluate(() => window.__fakeHost.handlers.set("load_project", () => {
      throw "stream did not contain valid UTF-8";
    }));
    await emitHostEvent(page, "request-load");
    await waitForNotices(page, 1);
    assert.deepEqual(page.notices, ["Failed to load project: stream did not contain valid UTF-8"]);
    await page.evaluate((t) => window.__fakeHost.handlers.set("load_project", () => t), JSON.stringify([{ ...defaultEntry(0), key: "KeyL" }]));
    await emitHostEvent(page, "request-load");
    await page.waitForFunction(() => window.trevaloPage.state.slots[0].key === "KeyL");
    assert.equal(page.notices.length, 1);
    await page.close();
  });
});

describe("start-up project", () => {
  const startWith = (answers) => openReadyBoard(browser.context, {
    prepare: async (page) => {
      page.consoleLines = [];
      page.on("console", (message) => page.consoleLines.push(`${message.type()} ${message.text()}`));
      await setUpHostOnEveryLoad(page, (host, a) => {
        host.handlers.set("get_startup_file", () => a.path);
        host.handlers.set("read_text_file", ({ path }) => {
          if (a.text === undefined) throw a.error ?? "No such file or directory";
          return path === a.path ? a.text : "";
        });
      }, answers);
    },
  });

  // What the page told the host of the offered project: [true] once opened, [false] when refused.
  const settled = (page) => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "project_opened").map((c) => c.args.opened));

  test("a project named on the command line is restored; none or one that cannot be opened as written leaves the empty board and says why", async () => {
    const project = JSON.stringify([{ ...defaultEntry(0), key: "KeyS" }, ...[...Array(9).keys()].map((i) => defaultEntry(i + 1))]);
    const found = await startWith({ path: "show.trv", text: project });
    await found.waitForFunction(() => window.trevaloPage.state.slots.length === 10 && document.getElementById("add-slot-col"));
    assert.equal(await found.evaluate(() => window.trevaloPage.state.slots[0].key), "KeyS");
    assert.ok(found.consoleLines.includes("log Startup file detected: show.trv"));
    await found.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "project_opened"));
    assert.deepEqual(await settled(found), [true]);
    await found.close();

    const cases = [
      { name: "no project", answers: { path: null }, notice: null },
      { name: "a missing file", answers: { path: "gone.trv" }, notice: "Could not open gone.trv: No such file or directory" },
      { name: "text that is not UTF-8", answers: { path: "caf\u00e9.trv", error: "stream did not contain valid UTF-8" },
        notice: "Could not open caf\u00e9.trv: stream did not contain valid UTF-8" },
      { name: "a file over the limit", answers: { path: "big.trv", error: "file too large (18874368 bytes; the most that can be read is 16 MiB)" },
        notice: "Could not open big.trv: file too large (18874368 bytes; the most that can be read is 16 MiB)" },
      { name: "an object", answers: { path: "object.trv", text: JSON.stringify({ 0: defaultEntry(0) }) },
        notice: "Could not open object.trv: it holds no list of slots" },
      { name: "5000 entries", answers: { path: "huge.trv", text: JSON.stringify([...Array(5000).keys()].map((id) => ({ id }))) },
        notice: "Could not open huge.trv: it has 5000 entries, and a project holds at most 4096 slots" },
    ];
    for (const { name, answers, notice } of cases) {
      const page = await startWith(answers);
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "get_startup_file"));
      if (answers.path) await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "project_opened"));
      const board = await page.evaluate(readBoard);
      assert.deepEqual(board.columns, columnsOf(8), name);
      assert.deepEqual(page.notices ?? [], notice ? [notice] : [], name);
      assert.deepEqual(await settled(page), answers.path ? [false] : [], `${name}: the host does not take the file as the project`);
      await page.close();
    }
  });
});

describe("About dialog and help panel", () => {
  const shown = (page, id) => page.evaluate((i) => document.getElementById(i).classList.contains("show"), id);
  // Chooses About and waits until the dialog has finished fading in: Bootstrap ignores a toggle
  // while a dialog is still moving, as a user's second click in that moment would be.
  async function openAboutAndSettle(page) {
    await page.evaluate(() => {
      window.__aboutShown = false;
      document.getElementById("aboutModal").addEventListener("shown.bs.modal", () => {
        window.__aboutShown = true;
      }, { once: true });
    });
    await emitHostEvent(page, "open-about");
    await page.waitForFunction(() => window.__aboutShown && document.body.classList.contains("modal-open"));
  }

  test("About opens the dialog, About again closes it, and About over another dialog replaces it", async () => {
    const page = await openReadyBoard(browser.context);
    await openAboutAndSettle(page);
    assert.match(await page.locator("#aboutModal .modal-title").textContent(), /^About Trevalo Version \d+\.\d+\.\d+$/);
    assert.match(await page.locator("#aboutModal .modal-body").textContent(), /own risk[\s\S]*warranty|warranty[\s\S]*own risk/);
    await emitHostEvent(page, "open-about");
    await page.waitForFunction(() => !document.body.classList.contains("modal-open"));
    assert.equal(await shown(page, "aboutModal"), false);

    await showDialog(page);
    await openAboutAndSettle(page);
    assert.equal(await shown(page, "test-dialog"), false);
    await page.click("#aboutModal .modal-footer .btn-secondary");
    await page.waitForFunction(() => !document.body.classList.contains("modal-open"));
    await page.close();
  });

  test("Help opens beside the board: cues play on, keys fire, Escape stops and closes it, Back returns", async () => {
    const page = await openReadyBoard(browser.context);
    await loadClip(page, 0, "/show/bed.wav", 60);
    await loadClip(page, 1, "/show/bell.wav", 60);
    await bindKey(page, 1, "KeyH");
    const playing = () => page.evaluate(() => window.trevaloPage.state.slots.map((slot) => Boolean(slot.activeSource)).slice(0, 2));
    const panelShown = () => page.evaluate(() => document.getElementById("helpPanel").classList.contains("show"));
    await page.evaluate(() => {
      window.trevaloPage.state.slots[0].settings.loop = true;
      window.trevaloPage.state.slots[0].play();
    });
    await page.click("a.btn-help-top");
    await page.waitForFunction(() => document.querySelectorAll("#help-panel-body section h2").length > 0);
    assert.equal(page.url(), `${origin}/index.html`);
    assert.deepEqual(await page.locator("#help-panel-body section h2").allTextContents(), [
      "Overview", "Slots and loading files", "Keybinds and playback", "Running the show with GO", "Level and output", "Control from outside: MIDI and OSC", "Full and minimized view", "Advanced slot settings", "Saving and loading projects", "Notices",
      "Sound that holds on a busy computer",
    ]);
    assert.deepEqual(await playing(), [true, false], "the cue plays on under Help");
    await page.keyboard.press("KeyH");
    assert.deepEqual(await playing(), [false, true], "a cue key fires with Help open");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("helpPanel").classList.contains("show"));
    assert.deepEqual(await playing(), [false, false], "Escape stops every cue");

    await page.click("a.btn-help-top");
    await page.waitForFunction(() => document.getElementById("helpPanel").classList.contains("show"));
    await page.click("#helpPanel [data-bs-dismiss='offcanvas']");
    await page.waitForFunction(() => !document.getElementById("helpPanel").classList.contains("show"));
    assert.equal(await panelShown(), false);
    await page.keyboard.press("KeyH");
    assert.deepEqual(await playing(), [false, true], "a key fires at once after Back");
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
