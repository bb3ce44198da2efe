// Projects that cannot be opened as written, in the real application: a start-up project and
// loaded ones that are refused leave the board as it was, say why naming the file, and the title
// never names them, so Ctrl+S cannot overwrite them; a project with odd entries opens with each
// change reported; and a web process killed while a project loads brings back the board from
// before the load, whole, never opening that project again on its own.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { descendantsNamed, launchAttachableApp, waitUntil } from "../support/app-session.js";
import { makeClipFile, makeClipFileLater, tempFolder } from "../support/clips.js";

const entry = (id, fields = {}) => ({ id, filePath: null, key: null, settings: {}, ...fields });

// What the board shows and what the page has said, read from the page.
function pageState() {
  const page = window.trevaloPage;
  return {
    project: page.projectText(),
    slots: page.state.slots.length,
    decoded: page.state.slots.map((slot) => Boolean(slot.buffer)),
    notices: page.notices().map((notice) => notice.text),
  };
}

describe("projects that cannot be opened as written", () => {
  let files;
  let app;
  let mainWindow;
  let longClips;
  const file = (name) => join(files.dir, name);

  const title = () => app.xdotool("getwindowname", mainWindow);
  const state = () => app.session().execute(pageState);

  // The page's notices once it shows more than `told`: they stand in the board's notice area,
  // with nothing to answer and no dialog open.
  async function awaitNotice(told, message) {
    await waitUntil(async () => (await state().catch(() => null))?.notices.length > told, { timeoutMs: 20_000, message });
    assert.deepEqual(await app.dialogs(), [], `a dialog open with ${message}`);
  }

  async function load(path) {
    await app.focus(mainWindow);
    await app.xdotool("key", "ctrl+o");
    await app.chooseInDialog(path);
  }

  before(async () => {
    files = tempFolder("trevalo-e2e-refusals-");
    // One byte of Latin-1 in a text field: not UTF-8, refused rather than repaired.
    writeFileSync(file("latin.trv"), Buffer.concat([Buffer.from('[{"id":0,"filePath":"caf'), Buffer.from([0xe9]),
      Buffer.from('.wav","key":null,"settings":{}}]')]));
    // Six clips for the interrupted load, made while the app starts.
    longClips = Promise.all([...Array(6).keys()].map((i) =>
      makeClipFileLater(files.dir, `long ${i}.wav`, { seconds: 10, frequency: 300 + 50 * i })));
    longClips.catch(() => {});
    app = await launchAttachableApp({ args: [file("latin.trv")] });
    mainWindow = await app.mainWindow();
    await awaitNotice(0, "the start-up project's refusal");
  });

  after(async () => {
    await app?.close();
    files?.cleanup();
  });

  // Ctrl+S on a board whose project is not the refused file: a Save As dialog, cancelled.
  async function saveAndCancel() {
    await app.focus(mainWindow);
    await app.xdotool("key", "ctrl+s");
    await app.pressInDialog("Escape");
  }

  test("a start-up project that is not UTF-8 leaves an empty board, says why and is not saved over", async () => {
    const before_ = readFileSync(file("latin.trv"));
    const now = await state();
    assert.deepEqual(now.notices, [`Could not open ${file("latin.trv")}: stream did not contain valid UTF-8`]);
    assert.equal(now.slots, 8);
    assert.ok(JSON.parse(now.project).every((slot) => slot.filePath === null));
    assert.equal(await title(), "Trevalo");
    await saveAndCancel();
    assert.deepEqual(readFileSync(file("latin.trv")), before_);
  });

  // [file, its bytes, the notice]: each refused, the board and title as they were.
  const refused = () => [
    ["object.trv", JSON.stringify({ slots: [entry(0)] }), "Error restoring project: object.trv: it holds no list of slots"],
    ["big.trv", `[${" ".repeat(17 * 2 ** 20)}]`,
      "Failed to load project: big.trv: the file is too large (17825794 bytes; the most that can be read is 16 MiB)"],
    ["many.trv", JSON.stringify([...Array(5000).keys()].map((id) => entry(id))),
      "Error restoring project: many.trv: it has 5000 entries, and a project holds at most 4096 slots"],
  ];

  test("refused loads leave the board and the title as they were and say why, naming the file", async (t) => {
    const board = (await state()).project;
    for (const [name, bytes, notice] of refused()) {
      await t.test(name, async () => {
        writeFileSync(file(name), bytes);
        const told = (await state()).notices.length;
        await load(file(name));
        await awaitNotice(told, `the refusal of ${name}`);
        const now = await state();
        assert.deepEqual(now.notices.slice(told), [notice.replace(`: ${name}:`, `: ${file(name)}:`)]);
        assert.equal(now.project, board);
        // The title names the project the host would save to: none.
        assert.equal(await title(), "Trevalo");
      });
    }
    // None of them became the project, so Ctrl+S asks where to save and writes none of them.
    await t.test("Ctrl+S after them", async () => {
      await saveAndCancel();
      for (const [name, bytes] of refused()) assert.equal(readFileSync(file(name), "utf8"), bytes, name);
    });
  });

  test("odd entries open, each change reported, and the board counts as changed", async () => {
    const clip = makeClipFile(files.dir, "door.wav", { seconds: 1 });
    // Out of order, a gap (slot 4, emptied), a second entry for slot 2, a key
    // twice, Escape as a key, a fade no one uses.
    const entries = [
      entry(4, { key: "KeyA" }),
      entry(1, { filePath: clip, key: "KeyA", settings: { fadeInMs: 1e308 } }),
      entry(0, { key: "Escape" }),
      entry(1, { key: "KeyB" }),
      entry(2),
    ];
    writeFileSync(file("odd.trv"), JSON.stringify(entries));
    const told = (await state()).notices.length;
    await load(file("odd.trv"));
    await awaitNotice(told, "the restore's report");
    await waitUntil(async () => (await title()) === "\u2022 odd.trv - Trevalo", { message: "the title naming the changed project" });
    const now = await state();
    const restored = JSON.parse(now.project);
    assert.deepEqual(restored.slice(0, 5).map((slot) => [slot.id, slot.filePath, slot.key]),
      [[0, null, null], [1, clip, "KeyA"], [2, null, null], [3, null, null], [4, null, null]]);
    assert.equal(restored[1].settings.fadeInMs, 60_000);
    assert.deepEqual(now.notices.slice(told), [[
      "The project was opened with 4 changes:",
      "Slot 2: a second entry for it was skipped",
      "Slot 1: key Escape is the board's own, dropped",
      "Slot 5: key A is already used by Slot 2, dropped",
      "Slot 4: not in the project, left empty",
    ].join("\n")]);
    // The board is the project: its five slots, nothing of the board before.
    assert.equal(restored.length, 5);
  });

  test("a web process killed while a project loads brings back the board from before, whole", async () => {
    // The board before: the opened project, saved as it is now.
    await app.focus(mainWindow);
    await app.xdotool("key", "ctrl+s");
    await waitUntil(async () => (await title()) === "odd.trv - Trevalo", { message: "the save" });
    const before_ = await state();
    await app.session().waitFor(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText(),
      { message: "the board handed to the host" });
    // A project of many slots, so that its load lasts seconds whatever the machine's pace and the
    // moment it is under way is seen, not slipped past between two looks.
    const clips = await longClips;
    const slots = 48;
    writeFileSync(file("long.trv"), JSON.stringify([...Array(slots).keys()].map((id) =>
      entry(id, { filePath: clips[id % clips.length] }))));
    await load(file("long.trv"));
    // Killed once the new project's first clips are in and the rest still load.
    await app.session().waitFor((last) => window.trevaloPage.state.slots[0].filePath?.endsWith("long 0.wav") &&
      !window.trevaloPage.state.slots[last]?.buffer, { message: "the load under way", timeoutMs: 20_000 }, slots - 1);
    for (const pid of descendantsNamed(app.pid, "WebKitWebProces")) process.kill(pid, "SIGKILL");
    // The new board page tells of the load it did not open again once its board stands.
    const back = await waitUntil(async () => {
      try {
        const now = await state();
        return now.notices.length > 0 && now;
      } catch {
        await app.attach().catch(() => {});
        return false;
      }
    }, { timeoutMs: 30_000, message: "the board to come back" });
    assert.equal(back.project, before_.project);
    assert.deepEqual(back.notices, [`Could not open ${file("long.trv")}: the board page stopped while opening it, so it was not opened again`]);
    assert.match(await title(), /^(\u2022 )?odd\.trv - Trevalo$/);
  });
});
