// Projects in the real application: File > Save Project As through the real dialog writes the
// page's text, and File > Load Project over a changed board asks first, then brings the board
// back with its clips decoded from disk.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { sharedBoardSession, waitUntil } from "../../support/app-session.js";
import { makeClipFile, tempFolder } from "../../support/clips.js";

// What a restore must bring back, read from the page.
function boardState() {
  const { slots } = window.trevaloPage.state;
  const text = (id) => document.getElementById(id)?.textContent;
  return {
    project: window.trevaloPage.projectText(),
    cards: slots.map((slot) => ({
      decoded: Boolean(slot.buffer),
      names: [text(`slot-name-${slot.id}`), text(`slot-name-mini-${slot.id}`)],
      badges: [text(`slot-key-${slot.id}`), text(`slot-key-mini-${slot.id}`)],
      volume: text(`slot-vol-val-${slot.id}`),
      minimized: document.getElementById(`slot-card-${slot.id}`).classList.contains("minimized"),
    })),
    lastColumn: document.getElementById("slots-container").lastElementChild.id,
  };
}

describe("projects in the application", () => {
  let files;
  let app;

  before(async () => {
    files = tempFolder("trevalo-e2e-projects-");
    makeClipFile(files.dir, "cue one.wav", { seconds: 3 });
    makeClipFile(files.dir, "cüe two.mp3", { seconds: 2 });
    app = await sharedBoardSession();
  });

  after(() => {
    files?.cleanup();
  });

  async function chooseMenuItem(keys) {
    await app.focus(await app.mainWindow());
    await app.xdotool("key", "F10");
    await app.waitForMenu();
    await app.xdotool("key", ...keys, "Return");
    await app.waitForNoMenu();
  }

  // The window's title once the page has opened the project (the host names the file only then).
  const waitForTitle = (session, title) => waitUntil(async () =>
    (await session.xdotool("getwindowname", await session.mainWindow())) === title, { message: `the title "${title}"` });

  // Waits until every slot that names a clip has decoded it, then answers the board.
  async function settledBoard(session, message) {
    let last;
    try {
      return await waitUntil(async () => {
        last = await session.execute(boardState);
        const entries = JSON.parse(last.project);
        return entries.every((entry, i) => !entry.filePath || last.cards[i].decoded) && last;
      }, { timeoutMs: 20_000, message });
    } catch (error) {
      error.message += `; board: ${JSON.stringify(last)}`;
      throw error;
    }
  }

  test("File > Save Project As writes the page's text; File > Load Project restores it from disk", async () => {
    await app.session.executeAsync(async (dir) => {
      const { slots } = window.trevaloPage.state;
      document.querySelector(".add-slot-card").click();
      await slots[0].loadFile(`${dir}/cue one.wav`);
      await slots[8].loadFile(`${dir}/cüe two.mp3`);
      for (const [id, code] of [[0, "KeyA"], [8, "Digit2"]]) slots[id].setKey(code);
      slots[8].setRegion(0.5, 1.5);
      const volume = document.getElementById("slot-vol-0");
      volume.value = 0.5;
      volume.dispatchEvent(new Event("input"));
      document.getElementById("slot-comp-toggle-8").click();
      document.querySelector("#slot-card-8 [data-action='minimize']").click();
    }, files.dir);
    const before = await app.session.execute(boardState);

    const target = join(files.dir, "show.trv");
    // Save As: the shared session may already have a project, which Save would write unasked.
    await chooseMenuItem(["Down", "Down", "Down"]);
    await app.chooseInDialog(target, { location: "ctrl+a" });
    await waitUntil(() => existsSync(target), { message: "the saved project" });
    const saved = await waitUntil(() => {
      const text = readFileSync(target, "utf8");
      return text === before.project && text;
    }, { message: "the saved bytes to equal the page's text" });

    // Another board in between: every slot emptied.
    await app.session.executeAsync(async (count) => {
      const empty = [...Array(count).keys()].map((id) => ({ id, filePath: null, key: null, settings: {} }));
      await window.trevaloPage.restoreProjectFromData(JSON.stringify(empty));
    }, before.cards.length);
    assert.equal((await app.session.execute(boardState)).cards[0].names[0], "Empty");

    // Load over the changed board asks first; the emptied board is not worth keeping.
    await waitUntil(async () => (await app.xdotool("getwindowname", await app.mainWindow())).startsWith("\u2022 "),
      { message: "the title to mark the changes" });
    await chooseMenuItem(["Down", "Down", "Down", "Down"]);
    const question = await app.waitForWindow((w) => w.height < 300, "the question before loading");
    await app.focus(question.id);
    await app.xdotool("key", "alt+w");
    await app.chooseInDialog(target);
    await waitForTitle(app, "show.trv - Trevalo");
    const expected = await settledBoard(app.session, "the loaded project");
    assert.deepEqual({ ...expected, project: JSON.parse(expected.project) }, { ...before, project: JSON.parse(saved) });
    assert.equal(expected.project, saved);
    assert.deepEqual(expected.cards[0].names, ["cue one.wav", "cue one.wav"]);
    assert.deepEqual(expected.cards[8].badges, ["2", "2"]);
    assert.equal(expected.lastColumn, "add-slot-col");
  });
});
