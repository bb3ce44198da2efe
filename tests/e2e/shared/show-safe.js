// What an operator meets mid-show, in the real application: a project with missing clips asks
// for one answer, not one per clip, in a dialog of the app; a button clicked with the mouse keeps
// no focus that Space could press again.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { sharedBoardSession, waitUntil } from "../../support/app-session.js";
import { makeClipFile, tempFolder } from "../../support/clips.js";

describe("a show-safe board in the application", () => {
  let app;
  let files;
  let mainWindow;

  before(async () => {
    files = tempFolder("trevalo-e2e-show-safe-");
    app = await sharedBoardSession();
    mainWindow = await app.mainWindow();
  });

  after(() => {
    files?.cleanup();
  });

  test("a project with three missing clips shows one notice and no dialog, and the keys work at once", async () => {
    const present = makeClipFile(files.dir, "present.wav", { seconds: 2 });
    const entry = (id, filePath, key) => ({ id, filePath, key, settings: {}, isMinimized: false, regionStart: null, regionEnd: null });
    const project = JSON.stringify([
      entry(0, join(files.dir, "gone-1.wav"), "KeyA"),
      entry(1, present, "KeyB"),
      entry(2, join(files.dir, "gone-2.mp3"), "KeyC"),
      entry(3, join(files.dir, "gone-3.ogg"), "KeyD"),
      // The board is the project: these keep the eight cards the tests after this one use.
      ...[4, 5, 6, 7].map((id) => entry(id, null, null)),
    ]);
    const told = await app.session.execute(() => window.trevaloPage.notices().length);
    await app.session.execute((text) => {
      window.__restored = false;
      window.trevaloPage.restoreProjectFromData(text).then(() => {
        window.__restored = true;
      });
    }, project);

    await app.session.waitFor(() => window.__restored, { timeoutMs: 20_000, message: "the restore to end" });
    // The report stands in the board's notice area: nothing to answer, nothing holding the page.
    const notices = await app.session.execute((from) => window.trevaloPage.notices().slice(from).map((n) => n.text), told);
    assert.equal(notices.length, 1, JSON.stringify(notices));
    const shown = await app.session.execute(() => [...document.querySelectorAll("#notice-area .notice-text")].map((n) => n.textContent));
    assert.deepEqual(shown.slice(-1), notices);
    assert.deepEqual(await app.dialogs(), [], "a dialog opened");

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

  // Where the centre of the element found by `selector` is on the screen, scrolled into the
  // middle of the window by the mouse wheel, as the user would.
  async function screenPointOf(selector) {
    await app.session.execute(() => {
      window.__pointer = null;
      window.addEventListener("mousemove", (event) => {
        window.__pointer = { x: event.clientX, y: event.clientY };
      }, { once: true });
    });
    await app.xdotool("mousemove", 600, 400);
    const seen = await app.session.waitFor(() => window.__pointer, { message: "a mousemove in the page" });
    const centre = (sel) => {
      const box = document.querySelector(sel).getBoundingClientRect();
      const point = { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
      const third = window.innerHeight / 3;
      return { ...point, scroll: point.y < third ? "up" : point.y > 2 * third ? "down" : null, at: window.scrollY };
    };
    await app.session.execute(`window.__centre = ${centre};`);
    let point = await app.session.execute((sel) => window.__centre(sel), selector);
    for (let turns = 0; point.scroll !== null; turns += 1) {
      assert.ok(turns < 40, `${selector} not scrolled into the middle: ${JSON.stringify(point)}`);
      await app.xdotool("click", point.scroll === "up" ? "4" : "5");
      const before = point.at;
      point = await app.session.waitFor((sel, at) => {
        const now = window.__centre(sel);
        return now.at !== at && now;
      }, { message: `the page to scroll for ${selector}` }, selector, before);
    }
    return { x: 600 - seen.x + point.x, y: 400 - seen.y + point.y };
  }

  test("Space after LOAD was clicked and its file dialog cancelled opens no dialog", async () => {
    // The page's calls to the host, as the bridge sends them, and its key and click events.
    await app.session.execute(() => {
      window.__commands = [];
      window.__input = [];
      const send = window.fetch;
      window.fetch = (url, init) => {
        try {
          window.__commands.push(JSON.parse(init.body).cmd);
        } catch {
          // not a command call
        }
        return send(url, init);
      };
      for (const type of ["keydown", "keyup", "click"]) {
        window.addEventListener(type, (event) => window.__input.push(type === "click" ? "click" : `${type} ${event.key}`), true);
      }
    });
    const load = await screenPointOf("#slot-card-5 .btn-load-quick");
    await app.xdotool("mousemove", load.x, load.y, "click", "1");
    await app.pressInDialog("Escape");
    assert.deepEqual(await app.session.execute(() => window.__commands.filter((cmd) => cmd === "pick_audio_file")),
      ["pick_audio_file"]);

    await app.focus(mainWindow);
    assert.equal(await app.session.execute(() => document.activeElement === document.body), true);
    await app.session.execute(() => {
      window.__input.length = 0;
    });
    await app.xdotool("key", "space");
    await app.xdotool("key", "Return");
    // A focused button would have been clicked by Space's release or Return's press, and the
    // click would have asked for the file dialog before Return's release reached the page.
    const input = await app.session.waitFor(() => window.__input.includes("keyup Enter") && window.__input,
      { message: "Space and Return in the page" });
    assert.deepEqual(input, ["keydown  ", "keyup  ", "keydown Enter", "keyup Enter"]);
    assert.deepEqual(await app.session.execute(() => window.__commands.filter((cmd) => cmd === "pick_audio_file")),
      ["pick_audio_file"], "LOAD asked for the file dialog again");
    assert.deepEqual(await app.dialogs(), [], "a dialog opened");
  });

  test("the gear's tooltip shows on a rest, and not over the settings dialog a quick click opens", async () => {
    const gear = await screenPointOf("#slot-card-6 .btn-settings-full");
    // From outside the window, so that the view and the page see the pointer come in afresh,
    // whatever the suites before left of it.
    await app.xdotool("mousemove", 1300, 950);
    const rested = Date.now();
    await app.xdotool("mousemove", gear.x, gear.y);
    await waitUntil(async () => (await app.otherWindows())[0], { message: "the gear's tooltip" });
    // GTK shows a tooltip after a fixed rest of the pointer; this one took `showMs` to be seen.
    const showMs = Date.now() - rested;
    await app.xdotool("mousemove", 600, 20);
    await waitUntil(async () => (await app.otherWindows()).length === 0, { message: "the tooltip to go" });

    await app.xdotool("mousemove", gear.x, gear.y, "click", "1");
    await app.session.waitFor(() => document.activeElement.id === "settingsModal", { message: "the settings dialog" });
    // Nothing the page or the host does can tell that a tooltip was held back, so the pointer
    // rests twice as long as the gear's tooltip took to show.
    const shown = await waitUntil(async () => (await app.otherWindows())[0], { timeoutMs: 2 * showMs })
      .catch(() => null);
    assert.equal(shown, null, "a tooltip showed over the dialog");
    await app.focus(mainWindow);
    await app.xdotool("key", "Escape");
    await app.session.waitFor(() => !document.querySelector(".modal.show"), { message: "the dialog to close" });
  });
});
