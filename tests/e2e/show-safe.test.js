// What an operator meets mid-show, in the real application: a project with missing clips asks
// for one answer, not one per clip, in a dialog of the app; a button clicked with the mouse keeps
// no focus that Space could press again.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startAppSession, waitUntil } from "../support/app-session.js";
import { makeClipFile, tempFolder } from "../support/clips.js";

// How long a dialog gets to show up, once the page has had what would open it, before the test
// takes it that none will come.
const settleMs = 1200;
const appearsWithin = (check) => waitUntil(check, { timeoutMs: settleMs }).catch(() => null);

describe("a show-safe board in the application", () => {
  let app;
  let files;
  let mainWindow;

  before(async () => {
    files = tempFolder("trevalo-e2e-show-safe-");
    app = await startAppSession();
    mainWindow = await app.mainWindow();
  });

  after(async () => {
    await app?.close();
    files?.cleanup();
  });

  async function titled(id) {
    return app.xdotool("getwindowname", id).then((name) => name.trim(), () => "");
  }

  test("a project with three missing clips shows one dialog titled Trevalo, then the keys work", async () => {
    const present = makeClipFile(files.dir, "present.wav", { seconds: 2 });
    const entry = (id, filePath, key) => ({ id, filePath, key, settings: {}, isMinimized: false, regionStart: null, regionEnd: null });
    const project = JSON.stringify([
      entry(0, join(files.dir, "gone-1.wav"), "KeyA"),
      entry(1, present, "KeyB"),
      entry(2, join(files.dir, "gone-2.mp3"), "KeyC"),
      entry(3, join(files.dir, "gone-3.ogg"), "KeyD"),
    ]);
    await app.session.execute((text) => {
      window.__restored = false;
      window.trevaloPage.restoreProjectFromData(text).then(() => {
        window.__restored = true;
      });
    }, project);

    const dialog = await waitUntil(async () => (await app.otherWindows())[0], { timeoutMs: 20_000, message: "the restore's report" });
    assert.equal(await titled(dialog.id), "Trevalo");
    await app.focus(dialog.id);
    await app.xdotool("key", "Return");
    await app.session.waitFor(() => window.__restored, { message: "the restore to end" });
    assert.equal(await appearsWithin(async () => (await app.otherWindows())[0]), null, "a second dialog came");

    const cards = await app.session.execute(() => [0, 1, 2, 3].map((id) => [
      document.getElementById(`slot-card-${id}`).classList.contains("clip-missing"),
      Boolean(window.trevaloPage.state.slots[id].buffer),
    ]));
    assert.deepEqual(cards, [[true, false], [false, true], [true, false], [true, false]]);
    await app.focus(mainWindow);
    await app.xdotool("key", "b");
    await app.session.waitFor(() => Boolean(window.trevaloPage.state.slots[1].activeSource), { message: "slot 2 to play" });
    await app.xdotool("key", "Escape");
  });

  // Where the centre of the element found by `selector` is on the screen.
  async function screenPointOf(selector) {
    await app.session.execute(() => {
      window.__pointer = null;
      window.addEventListener("mousemove", (event) => {
        window.__pointer = { x: event.clientX, y: event.clientY };
      }, { once: true });
    });
    await app.xdotool("mousemove", 600, 400);
    const seen = await app.session.waitFor(() => window.__pointer, { message: "a mousemove in the page" });
    const point = await app.session.execute((sel) => {
      const element = document.querySelector(sel);
      element.scrollIntoView({ block: "center", behavior: "instant" });
      const box = element.getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    }, selector);
    return { x: 600 - seen.x + point.x, y: 400 - seen.y + point.y };
  }

  test("Space after LOAD was clicked and its file dialog cancelled opens no dialog", async () => {
    const load = await screenPointOf("#slot-card-5 .btn-load-quick");
    await app.xdotool("mousemove", load.x, load.y, "click", "1");
    await app.pressInDialog("Escape");

    await app.focus(mainWindow);
    assert.equal(await app.session.execute(() => document.activeElement === document.body), true);
    await app.xdotool("key", "space");
    await app.xdotool("key", "Return");
    assert.equal(await appearsWithin(async () => (await app.otherWindows())[0]), null, "a dialog opened");
  });

  test("the gear's tooltip shows on a rest, and not over the settings dialog a quick click opens", async () => {
    const gear = await screenPointOf("#slot-card-6 .btn-settings-full");
    await app.xdotool("mousemove", gear.x, gear.y);
    await waitUntil(async () => (await app.otherWindows())[0], { message: "the gear's tooltip" });
    await app.xdotool("mousemove", 600, 20);
    await waitUntil(async () => (await app.otherWindows()).length === 0, { message: "the tooltip to go" });

    await app.xdotool("mousemove", gear.x, gear.y, "click", "1");
    await app.session.waitFor(() => document.activeElement.id === "settingsModal", { message: "the settings dialog" });
    assert.equal(await appearsWithin(async () => (await app.otherWindows())[0]), null, "a tooltip showed over the dialog");
    await app.focus(mainWindow);
    await app.xdotool("key", "Escape");
    await app.session.waitFor(() => !document.querySelector(".modal.show"), { message: "the dialog to close" });
  });
});
