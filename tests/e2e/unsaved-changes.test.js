// A show's work is not lost: the window's title names the project and marks unsaved changes,
// Ctrl+S writes the project's own file, and closing or loading over changes asks first.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { exitWithin, launchAttachableApp, waitUntil } from "../support/app-session.js";
import { tempFolder } from "../support/clips.js";

describe("unsaved changes in the application", () => {
  let files;
  let project;

  before(() => {
    files = tempFolder("trevalo-e2e-changes-");
    project = join(files.dir, "show.trv");
  });

  after(() => files?.cleanup());

  // The app started with the project, its main window and a few helpers around them.
  async function open() {
    writeFileSync(project, "[]");
    const app = await launchAttachableApp({ args: [project] });
    const mainWindow = await app.mainWindow();
    await app.session().waitFor(() => Boolean(window.trevaloPage?.state), { message: "the board page" });
    await app.session().executeAsync(() => window.trevaloPage.boardStarted);
    const title = () => app.xdotool("getwindowname", mainWindow).then((name) => name.trim());
    const waitForTitle = (expected) => waitUntil(async () => (await title()) === expected, { message: `the title "${expected}"` })
      .catch(async (error) => {
        error.message += `; the title is "${await title()}"`;
        throw error;
      });
    const others = async () => (await app.visibleWindows()).filter((w) => w.id !== mainWindow && w.x + w.width > 0 && w.y + w.height > 0);
    const press = async (...keys) => {
      await app.focus(mainWindow);
      await app.xdotool("key", ...keys);
    };
    // The volume slider of slot 1 moved as the user moves it.
    const setVolume = (value) => app.session().execute((v) => {
      const slider = document.getElementById("slot-vol-0");
      slider.value = v;
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
    // The closing question: a dialog of the app titled like it, answered with `keys`.
    const answerQuestion = async (...keys) => {
      const question = await waitUntil(async () => (await others())[0], { message: "the question" });
      assert.equal((await app.xdotool("getwindowname", question.id)).trim(), "Trevalo");
      await app.focus(question.id);
      await app.xdotool("key", ...keys);
    };
    return { app, mainWindow, title, waitForTitle, others, press, setVolume, answerQuestion };
  }

  test("the title follows the project and its changes; Ctrl+S saves; closing and loading ask", async () => {
    const { app, waitForTitle, others, press, setVolume, answerQuestion } = await open();
    try {
      await waitForTitle("show.trv - Trevalo");
      await setVolume(0.5);
      await waitForTitle("\u2022 show.trv - Trevalo");
      // Undone by hand: nothing is left to save.
      await setVolume(1);
      await waitForTitle("show.trv - Trevalo");

      await setVolume(0.5);
      await waitForTitle("\u2022 show.trv - Trevalo");
      await press("ctrl+s");
      await waitForTitle("show.trv - Trevalo");
      assert.deepEqual(await others(), [], "Ctrl+S showed a dialog");
      assert.equal(readFileSync(project, "utf8"), await app.session().execute(() => window.trevaloPage.projectText()));

      await setVolume(0.25);
      await waitForTitle("\u2022 show.trv - Trevalo");
      // Load over the changed board asks first; Cancel leaves everything as it is.
      await press("ctrl+o");
      await answerQuestion("Escape");
      await waitUntil(async () => (await others()).length === 0, { message: "the question to close" });
      // Quit asks too; Cancel keeps the app.
      await press("ctrl+q");
      await answerQuestion("Escape");
      await waitUntil(async () => (await others()).length === 0, { message: "the question to close" });
      assert.equal(await app.session().execute(() => window.trevaloPage.state.slots[0].settings.volume), 0.25);

      // Save in the question, but the board page is not there to hear it (the help page is
      // shown): nothing is saved and the app stays. Back on the board, an ordinary Ctrl+S saves
      // and nothing more: the wait for the lost save went with the page.
      const follow = async (href) => {
        await (await app.session().findElement(`a[href="${href}"]`)).click();
        await waitUntil(async () => (await app.session().url()).endsWith(`/${href}`), { message: href });
      };
      await follow("help.html");
      await press("ctrl+q");
      await answerQuestion("Return");
      await waitUntil(async () => (await others()).length === 0, { message: "the question to close" });
      await follow("index.html");
      await app.session().waitFor(() => window.trevaloPage?.state.slots[0].settings.volume === 0.25, { message: "the board back" });
      await press("ctrl+s");
      await waitUntil(() => JSON.parse(readFileSync(project, "utf8"))[0].settings.volume === 0.25, { message: "the save" });
      await waitForTitle("show.trv - Trevalo");
      assert.equal(await app.session().execute(() => window.trevaloPage.state.slots[0].settings.volume), 0.25, "the app is still there");
      await setVolume(0.125);
      await waitForTitle("\u2022 show.trv - Trevalo");

      // The window's close button asks; Close without saving ends the app at once.
      await app.closeWindow(await app.mainWindow());
      await answerQuestion("alt+w");
      assert.deepEqual(await exitWithin(app), { code: 0, signal: null });
      assert.equal(JSON.parse(readFileSync(project, "utf8"))[0].settings.volume, 0.25, "nothing more was saved");
    } finally {
      await app.close();
    }
  });

  test("Save in the question writes the project, then the app ends", async () => {
    const { app, waitForTitle, press, setVolume, answerQuestion } = await open();
    try {
      await setVolume(0.3);
      await waitForTitle("\u2022 show.trv - Trevalo");
      await press("ctrl+q");
      await answerQuestion("Return");
      assert.deepEqual(await exitWithin(app), { code: 0, signal: null });
      assert.equal(JSON.parse(readFileSync(project, "utf8"))[0].settings.volume, 0.3);
    } finally {
      await app.close();
    }
  });
});
