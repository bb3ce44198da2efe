// How the process ends: status 0 for every way of closing the window, 101 with a report when
// there is no display to start on. The app runs plainly here, without WebDriver.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { appBinary, exitWithin, launchApp } from "../support/app-session.js";
import { tempFolder } from "../support/clips.js";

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
    await app.xdotool("key", "Down", "Down", "Down", "Down", "Down", "Return");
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
