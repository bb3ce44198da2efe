// Projects whose clips are not where they were saved, in the real application: a show folder
// moved as a whole restores with every clip found beside the project, and File > Locate Missing
// Clips... loads the clips still missing from a folder the user picks.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startAppSession, waitUntil } from "../support/app-session.js";
import { makeClipFile, tempFolder } from "../support/clips.js";

const entry = (id, filePath) => ({ id, filePath, key: null, settings: {}, isMinimized: false, regionStart: null, regionEnd: null });

describe("clips of a moved project in the application", () => {
  let files;
  let app;
  let mainWindow;
  let moved;

  before(async () => {
    files = tempFolder("trevalo-e2e-moved-");
    // The show as it was saved on one machine, then copied to a stick at another place.
    const original = join(files.dir, "home", "ana", "show");
    mkdirSync(join(original, "audio"), { recursive: true });
    const door = makeClipFile(join(original, "audio"), "door.wav", { seconds: 1 });
    const phone = makeClipFile(original, "phone.mp3", { seconds: 1 });
    writeFileSync(join(original, "show.trv"), JSON.stringify([entry(0, door), entry(1, phone), entry(2, null)]));
    moved = join(files.dir, "media", "usb", "show");
    mkdirSync(join(files.dir, "media", "usb"), { recursive: true });
    renameSync(original, moved);
    app = await startAppSession({ args: [join(moved, "show.trv")] });
    mainWindow = await app.mainWindow();
  });

  after(async () => {
    await app?.close();
    files?.cleanup();
  });

  // The page's report: a short dialog, not the file dialog on its way out.
  async function answerReport(message) {
    const report = await waitUntil(async () => (await app.otherWindows()).find((w) => w.height < 300), { timeoutMs: 20_000, message });
    await app.focus(report.id);
    await app.xdotool("key", "Return");
    await waitUntil(async () => (await app.otherWindows()).length === 0, { message: `${message} to close` });
  }

  test("a show folder moved as a whole restores with every clip found beside the project, and the board counts as changed", async () => {
    await answerReport("the restore's report of clips found beside the project");
    const clips = await app.session.waitFor(() => {
      const now = window.trevaloPage.state.slots.map((slot) => [slot.filePath, Boolean(slot.buffer), slot.clipMissing]);
      return now[0][1] && now[1][1] && now;
    }, { timeoutMs: 20_000, message: "both clips decoded" });
    assert.deepEqual(clips.slice(0, 3), [
      [join(moved, "audio", "door.wav"), true, false],
      [join(moved, "phone.mp3"), true, false],
      [null, false, false],
    ]);
    await waitUntil(async () => (await app.xdotool("getwindowname", mainWindow)).startsWith("\u2022 "),
      { message: "the title to mark the board changed" });
  });

  test("File > Locate Missing Clips... loads the missing clips found in the chosen folder or below it", async () => {
    const elsewhere = join(files.dir, "elsewhere");
    mkdirSync(join(elsewhere, "act 1", "scene 2"), { recursive: true });
    makeClipFile(join(elsewhere, "act 1", "scene 2"), "bell.wav", { seconds: 1 });
    makeClipFile(elsewhere, "horn.ogg", { seconds: 1 });
    const project = JSON.stringify([entry(3, join(files.dir, "gone", "bell.wav")), entry(4, join(files.dir, "gone", "horn.ogg"))]);
    await app.session.execute((text) => {
      window.trevaloPage.restoreProjectFromData(text);
    }, project);
    await answerReport("the restore's report of two missing clips");

    await app.focus(mainWindow);
    await app.xdotool("key", "F10");
    await app.waitForMenu();
    await app.xdotool("key", "Down", "Down", "Down", "Down", "Return");
    await app.waitForNoMenu();
    // The location names the folder, and Select chooses it; the report follows.
    const dialog = await app.waitForDialog();
    await app.focus(dialog.id);
    await app.xdotool("key", "ctrl+l");
    await app.xdotool("type", "--delay", "2", elsewhere);
    await app.xdotool("key", "alt+s");
    await answerReport("the report of the located clips");
    const clips = await app.session.waitFor(() => {
      const now = window.trevaloPage.state.slots.map((slot) => [slot.filePath, Boolean(slot.buffer), slot.clipMissing]);
      return now[3][1] && now[4][1] && now;
    }, { timeoutMs: 20_000, message: "both located clips decoded" });
    assert.deepEqual(clips.slice(3, 5), [
      [join(elsewhere, "act 1", "scene 2", "bell.wav"), true, false],
      [join(elsewhere, "horn.ogg"), true, false],
    ]);
  });
});
