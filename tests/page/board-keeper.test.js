// The board handed to the host for a restart after a crash: sent once the board stands and after
// each change, and restored in place of the start-up project when the host offers it back.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage, setUpHostOnEveryLoad } from "../support/fake-host.js";
import { loadClip, openReadyBoard } from "../support/board.js";
import { makeWav } from "../support/clips.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

const keptTexts = (page) => page.evaluate(() =>
  window.__fakeHost.calls.filter((c) => c.cmd === "keep_board_snapshot").map((c) => c.args.content));

test("the board is handed over once it stands and again after each change, never unchanged", async () => {
  const page = await openReadyBoard(browser.context);
  await page.evaluate(() => window.trevaloPage.boardStarted);
  await page.waitForFunction(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText());
  await loadClip(page, 2, "/show/kept.wav");
  await page.evaluate(() => window.trevaloPage.state.slots[2].setKey("KeyK"));
  await page.waitForFunction(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText());
  const texts = await keptTexts(page);
  assert.ok(texts.length >= 2);
  assert.equal(JSON.parse(texts.at(-1))[2].key, "KeyK");
  assert.equal(new Set(texts).size, texts.length, "no text is sent twice in a row");
  await page.close();
});

test("a board half restored is never handed over: only the board before the load, then the loaded one whole", async () => {
  const page = await openReadyBoard(browser.context);
  await page.evaluate(() => window.trevaloPage.boardStarted);
  await page.waitForFunction(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText());
  const before = await page.evaluate(() => window.trevaloPage.projectText());
  await loadClip(page, 1, "/show/held.wav");
  // A busy machine may hand this board over before the clip is cleared: a whole board too.
  const loaded = await page.evaluate(() => window.trevaloPage.projectText());
  await page.evaluate(() => window.trevaloPage.state.slots[1].clearClip());
  await page.waitForFunction(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText());
  const start = await page.evaluate(() => window.trevaloPage.projectText());
  await page.evaluate(() => window.__fakeHost.hold("read_audio_file", "/show/held.wav"));
  await page.evaluate(() => {
    window.restored = window.trevaloPage.restoreProjectFromData(JSON.stringify([
      { id: 0, filePath: null, key: "KeyR", settings: {} },
      { id: 1, filePath: "/show/held.wav", key: "KeyH", settings: {} },
    ]));
  });
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "read_audio_file" && c.args.path === "/show/held.wav"));
  // Slot 1 is now applied and its clip held: two of the keeper's turns pass on a board half new.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 2200)));
  assert.equal(await page.evaluate(() => window.trevaloPage.state.slots[0].key), "KeyR");
  assert.equal(await page.evaluate(() => window.trevaloPage.keptBoardText()), start);
  await page.evaluate(() => window.__fakeHost.release("read_audio_file", "/show/held.wav"));
  await page.evaluate(() => window.restored);
  await page.waitForFunction(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText());
  const texts = await keptTexts(page);
  const after = await page.evaluate(() => window.trevaloPage.projectText());
  assert.deepEqual(texts.filter((text) => ![before, loaded, start, after].includes(text)), [], "no half-restored board was handed over");
  await page.close();
});

test("a board the host offers back after a crash is restored instead of the start-up project, with its standby, show mode and saved state", async () => {
  const wav = makeWav({ seconds: 2, sampleRate: 8000, channels: 1 }).toString("base64");
  const entry = (id, key) => ({ id, filePath: "/show/back.wav", key, settings: {}, isMinimized: id === 0,
    regionStart: null, regionEnd: null });
  const kept = { content: JSON.stringify([entry(0, "KeyB"), entry(1, "KeyC")]), state: { showMode: true, standby: 1 }, changed: false };
  const page = await openReadyBoard(browser.context, {
    prepare: (p) => setUpHostOnEveryLoad(p, (host, arg) => {
      host.addFile("/show/back.wav", Uint8Array.from(atob(arg.wav), (c) => c.charCodeAt(0)), 2);
      host.handlers.set("take_board_snapshot", () => arg.kept);
      host.handlers.set("get_startup_file", () => "start.trv");
    }, { wav, kept }),
  });
  await page.evaluate(() => window.trevaloPage.boardStarted);
  const slot = await page.evaluate(() => {
    const s = window.trevaloPage.state.slots[0];
    return { key: s.key, minimized: s.isMinimized, decoded: Boolean(s.buffer) };
  });
  assert.deepEqual(slot, { key: "KeyB", minimized: true, decoded: true });
  const commands = await page.evaluate(() => window.__fakeHost.calls.map((c) => c.cmd));
  assert.ok(!commands.includes("get_startup_file"), "the start-up project is not opened over it");
  assert.deepEqual(await page.evaluate(() => ({
    standby: window.trevaloPage.board.cueList.standby?.id,
    showMode: window.trevaloPage.board.showMode,
    unsaved: window.trevaloPage.project.unsaved,
  })), { standby: 1, showMode: true, unsaved: false });
  // The host keeps them with the board from then on.
  await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "keep_board_snapshot" && c.args.state?.showMode));
  assert.deepEqual(await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "keep_board_snapshot").at(-1).args.state),
    { showMode: true, standby: 1 });
  await page.close();
});
