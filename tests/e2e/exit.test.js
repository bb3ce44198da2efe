// How the process ends: status 0 for every way of closing the window, 101 with a report when
// there is no display to start on; and where its window opens again after it ended. The app
// runs plainly here, without WebDriver.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appBinary, exitWithin, launchApp, processEnded, startAppSession, startDisplay, waitUntil } from "../support/app-session.js";
import { makeClipFile, tempFolder } from "../support/clips.js";

// [how the user ends the app, what the test does]
const closings = [
  ["the window's close request", async (app) => app.closeWindow(await app.mainWindow())],
  ["Ctrl+Q", async (app) => {
    await app.focus(await app.mainWindow());
    await app.xdotool("key", "ctrl+q");
  }],
  ["File, Quit", async (app) => {
    await app.focus(await app.mainWindow());
    await app.xdotool("key", "F10");
    await app.waitForMenu();
    await app.xdotool("key", "Down", "Down", "Down", "Down", "Down", "Down", "Return");
  }],
];

test("the process ends with status 0", async (t) => {
  for (const [name, close] of closings) {
    await t.test(name, async () => {
      const app = await launchApp();
      try {
        await close(app);
        assert.deepEqual(await exitWithin(app), { code: 0, signal: null });
      } finally {
        await app.close();
      }
    });
  }
});

test("in show mode a first Ctrl+Q asks on the board while cue keys fire, and a second within 3 s quits", async () => {
  const files = tempFolder("trevalo-e2e-show-quit-");
  const app = await startAppSession();
  try {
    const clip = makeClipFile(files.dir, "tone.wav", { seconds: 20 });
    await app.session.executeAsync(async (path) => {
      const { board, state } = window.trevaloPage;
      await window.trevaloPage.boardStarted;
      await state.slots[1].loadFile(path);
      state.slots[1].setKey("KeyB");
      board.setShowMode(true);
      // Calls are answered in order: once this one is, the host knows of show mode.
      await window.trevalo.core.invoke("output_device");
    }, clip);
    const window_ = await app.mainWindow();
    await app.focus(window_);
    await app.xdotool("key", "ctrl+q");
    const asked = "Show mode: press Ctrl+Q or close the window again within 3 seconds to quit.";
    await app.session.waitFor((text) => window.trevaloPage.notices().some((notice) => notice.text === text),
      { message: "the question on the board" }, asked);
    // No dialog took the keyboard: the cue's key fires while the question shows.
    assert.deepEqual(await app.dialogs(), []);
    await app.xdotool("key", "b");
    await app.session.waitFor(() => Boolean(window.trevaloPage.state.slots[1].activeSource), { message: "slot 2 to play" });
    // Twice at once: the steps since the first may have taken more than 3 s on a busy machine.
    // The board has changes, so quitting asks about them as ever; without saving, the app ends.
    await app.xdotool("key", "ctrl+q", "ctrl+q");
    const question = await waitUntil(async () => (await app.dialogs())[0], { message: "the unsaved changes question" });
    await app.focus(question.id);
    await app.xdotool("key", "alt+w");
    await waitUntil(() => processEnded(app.pid), { message: "the app to end" });
  } finally {
    await app.close();
    files.cleanup();
  }
});

test("without a display the process reports the failure and ends with status 101", async () => {
  let number = 4242;
  while (existsSync(`/tmp/.X11-unix/X${number}`)) number += 1;
  const app = await launchApp({ display: `:${number}` });
  try {
    assert.deepEqual(await exitWithin(app), { code: 101, signal: null });
    assert.match(app.stderr(), new RegExp(`error while running application: .*:${number}`));
  } finally {
    await app.close();
  }
});

test("without its clip reader extension the process reports it and ends with status 101", async () => {
  // A copy of the program in a folder of its own has no extension folder beside it.
  const folder = tempFolder("trevalo-e2e-bare-");
  const binary = join(folder.dir, "trevalo");
  copyFileSync(appBinary, binary);
  const app = await launchApp({ binary });
  try {
    assert.deepEqual(await exitWithin(app), { code: 101, signal: null });
    assert.match(app.stderr(), /the clip reader \(libtrevalo-clip-reader\.so\) is missing; looked in .*web-extensions/);
  } finally {
    await app.close();
    folder.cleanup();
  }
});

test("on an 800 x 600 screen the window opens inside it and comes back where it was left, kept within the screen", async () => {
  const screen = await startDisplay({ width: 800, height: 600 });
  const home = tempFolder("trevalo-e2e-window-");
  const preferences = join(home.dir, "config", "trevalo", "preferences.json");
  const inside = (w) => w.x >= 0 && w.y >= 0 && w.x + w.width <= screen.width && w.y + w.height <= screen.height;
  // Starts the app on the small screen with the same config folder each time, hands its main
  // window's geometry to `use`, then closes the window as a window manager would.
  const run = async (use) => {
    const app = await launchApp({ display: screen.display, home: home.dir });
    try {
      const main = await app.mainWindow();
      await use(app, main, await app.geometry(main));
      await app.closeWindow(main);
      assert.deepEqual(await exitWithin(app), { code: 0, signal: null });
    } finally {
      await app.close();
    }
  };
  try {
    await run(async (app, main, first) => {
      assert.ok(inside(first) && first.width < 1200, `the page's own size would not fit: ${JSON.stringify(first)}`);
      // Moved and resized, as the user would with a window manager.
      await app.xdotool("windowsize", main, 600, 400);
      await app.xdotool("windowmove", main, 150, 100);
      await waitUntil(async () => JSON.stringify(await app.geometry(main)) === JSON.stringify({ x: 150, y: 100, width: 600, height: 400 }),
        { message: "the window moved and resized" });
    });
    await run(async (_app, _main, again) => {
      assert.deepEqual(again, { x: 150, y: 100, width: 600, height: 400 });
    });

    // Left on a larger screen, beside a setting this version does not know.
    writeFileSync(preferences, JSON.stringify({
      window: { x: 1500, y: 900, width: 1800, height: 1000, maximized: false }, osc: { port: 9000 },
    }));
    await run(async (_app, _main, kept) => {
      assert.ok(inside(kept) && kept.width > 600 && kept.height > 400, `kept within the screen: ${JSON.stringify(kept)}`);
    });
    const written = JSON.parse(readFileSync(preferences, "utf8"));
    assert.deepEqual(written.osc, { port: 9000 });
    assert.ok(inside(written.window), JSON.stringify(written.window));
  } finally {
    await screen.close();
    home.cleanup();
  }
});
