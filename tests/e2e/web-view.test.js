// The web view acts as the app's window, not as a browser: a right click opens no menu, back,
// forward and reload (keys, mouse buttons, scripts) leave the board where it is, and the page's
// alert, confirm and prompt appear as dialogs of the app, answered with real keys; one still open
// when the page's web process dies goes with it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { descendantsNamed, launchAttachableApp, startAppSession, waitUntil } from "../support/app-session.js";

// How long a menu, a navigation or a reload gets to show up, once its input has reached the page,
// before the test takes it that none will come.
const settleMs = 1200;

// Answers what `check` finds within `settleMs`, or null when it finds nothing.
const appearsWithin = (check) => waitUntil(check, { timeoutMs: settleMs }).catch(() => null);

// The app's shown windows titled like it, its main window left out: the page's dialogs.
async function pageDialogs(app, mainWindow) {
  const ids = await app.xdotool("search", "--onlyvisible", "--pid", app.pid, "--name", "^Trevalo$").catch(() => "");
  return ids.split("\n").filter((id) => id && id !== mainWindow);
}

describe("the web view in the application", () => {
  let app;
  let mainWindow;

  before(async () => {
    app = await startAppSession();
    mainWindow = await app.mainWindow();
  });

  after(() => app?.close());

  // Records the page's input events of the given types, so that a test knows its input arrived.
  const recordInput = (types) => app.session.execute((list) => {
    window.__stopRecording?.();
    window.__input = [];
    const record = (event) => window.__input.push(event.type === "keydown" ? event.key : event.type);
    for (const type of list) window.addEventListener(type, record);
    window.__stopRecording = () => list.forEach((type) => window.removeEventListener(type, record));
  }, types);

  const inputSeen = (what) => app.session.waitFor((name) => window.__input.includes(name), { message: `${what} in the page` }, what);

  test("a right click on the board opens no menu", async () => {
    await recordInput(["contextmenu"]);
    await app.focus(mainWindow);
    await app.xdotool("mousemove", "--window", mainWindow, 600, 400, "click", "3");
    // The engine asks for its menu only after the page has had the event.
    await inputSeen("contextmenu");
    const opened = await appearsWithin(async () => {
      const list = await app.otherWindows();
      return list.length > 0 && list;
    });
    assert.equal(opened, null, "a window opened on the right click");
    assert.equal(await app.session.execute(() => location.pathname), "/index.html");
  });

  describe("back, forward and reload", () => {
    before(async () => {
      // Through the links, so that there is a page to go back to.
      // Clicked through the driver, which waits out the navigation; a click from a script call
      // can unload the page before the call has answered.
      await (await app.session.findElement('a[href="help.html"]')).click();
      await app.session.waitFor(() => location.pathname === "/help.html" && document.readyState === "complete",
        { message: "the help page" });
      await (await app.session.findElement('a[href="index.html"]')).click();
      await app.session.waitFor(() => location.pathname === "/index.html" && Boolean(window.trevaloPage?.state),
        { message: "the board page again" });
      assert.ok(await app.session.execute(() => history.length) >= 3, "the view has history");
    });

    // A marker on the page's window is gone once the page has been left or loaded again.
    const boardInPlace = () => app.session.execute(() => location.pathname === "/index.html" && window.__kept === true)
      .catch(() => false);

    // [what, the input, what the page sees of it]. X buttons 8 and 9 are a mouse's back and
    // forward buttons.
    const cases = [
      ["mouse button 8", () => app.xdotool("mousemove", "--window", mainWindow, 600, 400, "click", "8"), "mouseup"],
      ["mouse button 9", () => app.xdotool("mousemove", "--window", mainWindow, 600, 400, "click", "9"), "mouseup"],
      ["Alt+Left", () => app.xdotool("key", "alt+Left"), "ArrowLeft"],
      ["Alt+Right", () => app.xdotool("key", "alt+Right"), "ArrowRight"],
      ["F5", () => app.xdotool("key", "F5"), "F5"],
      ["Ctrl+R", () => app.xdotool("key", "ctrl+r"), "r"],
      ["BackSpace", () => app.xdotool("key", "BackSpace"), "Backspace"],
      // The same asked by a script, which the engine does act upon; the call has been made
      // when the command returns.
      ["history.back()", () => app.session.execute(() => history.back()), null],
      ["location.reload()", () => app.session.execute(() => location.reload()), null],
    ];

    test("leave the board page in place", async (t) => {
      for (const [what, press, seen] of cases) {
        await t.test(what, async () => {
          await recordInput(["keydown", "mouseup"]);
          await app.session.execute(() => {
            window.__kept = true;
          });
          await app.focus(mainWindow);
          await press();
          if (seen) await inputSeen(seen);
          const left = await appearsWithin(async () => !(await boardInPlace()));
          assert.equal(left, null, `the board page was left or loaded again after ${what}`);
        });
      }
    });
  });

  describe("the page's dialogs", () => {
    // Calls window[kind](...args) once the current command has returned: the dialog holds the
    // page until it is answered. The answer lands in window.__answer.
    const ask = (kind, ...args) => app.session.execute((name, list) => {
      window.__answer = undefined;
      setTimeout(() => {
        window.__answer = { value: window[name](...list) ?? null };
      }, 0);
    }, kind, args);

    const waitForPageDialog = () => waitUntil(async () => (await pageDialogs(app, mainWindow))[0],
      { message: "a dialog titled Trevalo" });

    async function answer(keys) {
      const dialog = await waitForPageDialog();
      await app.focus(dialog);
      await app.xdotool("key", ...keys);
      await waitUntil(async () => !(await app.otherWindows()).some((w) => w.id === dialog), { message: "the dialog to close" });
      return (await app.session.waitFor(() => window.__answer, { message: "the page to go on" })).value;
    }

    test("an alert is a modal dialog of the main window, and Return lets the page go on", async () => {
      await ask("alert", "The clip could not be read");
      const dialog = await waitForPageDialog();
      const hints = await app.xprop("-id", dialog, "WM_TRANSIENT_FOR", "_NET_WM_STATE");
      assert.match(hints, new RegExp(`WM_TRANSIENT_FOR\\(WINDOW\\): window id # 0x${Number(mainWindow).toString(16)}\\b`));
      assert.match(hints, /_NET_WM_STATE_MODAL/);
      assert.equal(await answer(["Return"]), null);
    });

    // [question, keys that answer it, the page's answer]
    const cases = [
      [["confirm", "Replace the clip?"], ["Return"], true],
      [["confirm", "Replace the clip?"], ["Escape"], false],
      [["prompt", "Name of the cue", "Thunder"], ["ctrl+a", "r", "a", "i", "n", "Return"], "rain"],
      [["prompt", "Name of the cue", "Thunder"], ["Return"], "Thunder"],
      [["prompt", "Name of the cue", "Thunder"], ["Escape"], null],
    ];

    test("confirm and prompt answer what the dialog was given", async (t) => {
      for (const [question, keys, expected] of cases) {
        await t.test(`${question[0]}, ${keys.join(" ")}`, async () => {
          await ask(...question);
          assert.equal(await answer(keys), expected);
        });
      }
    });
  });
});

describe("a page dialog when the web process dies", () => {
  let app;

  before(async () => {
    // Attached rather than launched by the driver: the driver's session ends with the page.
    app = await launchAttachableApp();
  });

  after(() => app?.close());

  test("goes with the page, and the board page comes back", async () => {
    const mainWindow = await app.mainWindow();
    await app.session().waitFor(() => Boolean(window.trevaloPage?.state), { message: "the board page" });
    await app.session().execute(() => {
      setTimeout(() => alert("The clip could not be read"), 0);
    });
    const dialogs = () => pageDialogs(app, mainWindow);
    await waitUntil(async () => (await dialogs()).length > 0, { message: "the alert's dialog" });

    const killed = descendantsNamed(app.pid, "WebKitWebProces");
    assert.ok(killed.length > 0, "the app has a web process");
    for (const pid of killed) process.kill(pid, "SIGKILL");
    await waitUntil(async () => (await dialogs()).length === 0, { message: "the dialog to close" });
    await waitUntil(async () => {
      try {
        return await app.session().execute(() => location.pathname === "/index.html" && Boolean(window.trevaloPage?.state));
      } catch {
        // The session went with the page that died.
        await app.attach().catch(() => {});
        return false;
      }
    }, { timeoutMs: 30_000, message: "the board page to come back" });
    assert.equal(await dialogs().then((list) => list.length), 0);
  });
});
