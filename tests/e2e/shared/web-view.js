// The web view acts as the app's window, not as a browser: a right click opens no menu, the
// mouse's back button leaves the board where it is, and the page's alert, confirm and prompt
// appear as dialogs of the app, answered with real keys. Which navigations and menus the view
// allows is decided in the host's core and tested there case by case
// (tests/host/navigation_test.cpp); these two real inputs show the view asks it.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { sharedBoardSession, waitUntil } from "../../support/app-session.js";

// The page's dialogs: the app's dialogs titled like it.
async function pageDialogs(app) {
  return (await app.dialogs({ titled: /^Trevalo$/ })).map((w) => w.id);
}

describe("the web view in the application", () => {
  let app;
  let mainWindow;

  before(async () => {
    app = await sharedBoardSession();
    mainWindow = await app.mainWindow();
  });

  // Records the page's input events of the given types, so that a test knows its input arrived.
  const recordInput = (types) => app.session.execute((list) => {
    window.__stopRecording?.();
    window.__input = [];
    const record = (event) => window.__input.push(event.type === "keydown" ? event.key : event.type);
    for (const type of list) window.addEventListener(type, record);
    window.__stopRecording = () => list.forEach((type) => window.removeEventListener(type, record));
  }, types);

  const inputSeen = (what) => app.session.waitFor((name) => window.__input.includes(name), { message: `${what} in the page` }, what);

  // The view hands the page one mouse event at a time: the next goes to the page only once the
  // page has answered the one before, and with it any menu or navigation that event asked the
  // view for. A move seen after the input is evidence that the view has had its say on it. The
  // move stays within the few pixels that keep tooltips held after a press.
  async function afterTheInput() {
    await recordInput(["mousemove"]);
    await app.xdotool("mousemove", "--window", mainWindow, 604, 403);
    await inputSeen("mousemove");
  }

  test("a right click on the board opens no menu", async () => {
    await recordInput(["contextmenu"]);
    await app.focus(mainWindow);
    await app.xdotool("mousemove", "--window", mainWindow, 600, 400, "click", "3");
    // The engine asks for its menu only after the page has had the event.
    await inputSeen("contextmenu");
    await afterTheInput();
    // Tooltips come and go with the pointer; any other window would be the menu.
    const opened = [];
    for (const window of await app.otherWindows()) {
      const kind = await app.xprop("-id", window.id, "_NET_WM_WINDOW_TYPE").catch(() => "");
      if (!kind.includes("_NET_WM_WINDOW_TYPE_TOOLTIP")) opened.push({ ...window, kind });
    }
    assert.deepEqual(opened, [], "a window opened on the right click");
    assert.equal(await app.session.execute(() => location.pathname), "/index.html");
  });

  describe("the mouse's back button", () => {
    before(async () => {
      // Away and back, so that there is a page to go back to.
      await app.session.navigate("app://localhost/help.html");
      await app.session.waitFor(() => location.pathname === "/help.html" && document.readyState === "complete",
        { message: "the help page" });
      await app.session.navigate("app://localhost/index.html");
      await app.session.waitFor(() => location.pathname === "/index.html" && Boolean(window.trevaloPage?.state),
        { message: "the board page again" });
      assert.ok(await app.session.execute(() => history.length) >= 3, "the view has history");
    });

    test("leaves the board page in place", async () => {
      await recordInput(["mouseup"]);
      // A marker on the page's window is gone once the page has been left or loaded again.
      await app.session.execute(() => {
        window.__kept = true;
      });
      await app.focus(mainWindow);
      // X button 8 is a mouse's back button.
      await app.xdotool("mousemove", "--window", mainWindow, 600, 400, "click", "8");
      await inputSeen("mouseup");
      await afterTheInput();
      // The driver runs a script only once a navigation under way has ended.
      assert.deepEqual(await app.session.execute(() => [location.pathname, window.__kept]), ["/index.html", true]);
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

    const waitForPageDialog = () => waitUntil(async () => (await pageDialogs(app))[0],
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
