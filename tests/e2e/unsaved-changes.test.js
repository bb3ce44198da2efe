// The app started with a project: the main window and its pages (size, title, fonts and images
// served from memory, the start-up argument, the help panel), and a show's
// work is not lost: the window's title names the project and marks unsaved changes, Ctrl+S writes
// the project's own file, and closing, loading or starting a new project over changes asks first.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { exitWithin, launchAttachableApp, waitUntil } from "../support/app-session.js";
import { tempFolder } from "../support/clips.js";

// A project of one empty slot: the board opens as that one card.
const SHOW = JSON.stringify([{ id: 0, filePath: null, key: null, settings: {}, isMinimized: false, regionStart: null, regionEnd: null }]);

describe("unsaved changes in the application", () => {
  let files;
  let project;

  before(() => {
    files = tempFolder("trevalo-e2e-changes-");
    project = join(files.dir, "show.trv");
  });

  after(() => files?.cleanup());

  // The app started with the project, its main window and a few helpers around them. The project
  // is named relative to the working directory, after a flag and before a second one.
  async function open() {
    writeFileSync(project, SHOW);
    const app = await launchAttachableApp({ args: ["--verbose", "show.trv", "other.trv"], cwd: files.dir });
    const mainWindow = await app.mainWindow();
    await app.session().waitFor(() => Boolean(window.trevaloPage?.state), { message: "the board page" });
    await app.session().executeAsync(() => window.trevaloPage.boardStarted);
    const title = () => app.xdotool("getwindowname", mainWindow).then((name) => name.trim());
    const waitForTitle = (expected) => waitUntil(async () => (await title()) === expected, { message: `the title "${expected}"` })
      .catch(async (error) => {
        error.message += `; the title is "${await title()}"`;
        throw error;
      });
    // The app's dialogs: its questions and file dialogs (tooltips are not dialogs).
    const others = () => app.dialogs();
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

  describe("started with a project", () => {
    let opened;
    let app;

    before(async () => {
      opened = await open();
      app = opened.app;
    });

    after(() => app?.close());

    const pageReady = () => app.session().waitFor(() => document.readyState === "complete" && Boolean(window.trevalo),
      { message: "the page to load" });

    async function goTo(href) {
      await app.session().navigate(`app://localhost/${href}`);
      await waitUntil(async () => (await app.session().url()).endsWith(`/${href}`), { message: `the page ${href}` });
      await pageReady();
    }

    test("shows the board page at 1200 x 800 CSS pixels in a window titled after its project", async () => {
      const page = await app.session().execute(() => ({
        url: location.href, width: window.innerWidth, height: window.innerHeight, title: document.title,
      }));
      assert.deepEqual(page, { url: "app://localhost/index.html", width: 1200, height: 800, title: "Trevalo" });
      assert.equal(await app.xdotool("getwindowname", await app.mainWindow()), "show.trv - Trevalo");
    });

    test("loads the page fonts, the icon font and the wordmark", async () => {
      const loaded = await app.session().executeAsync(async () => {
        // Loading by name settles each face, used on the page yet or not.
        await Promise.all([
          document.fonts.load('16px "JetBrains Mono"'),
          document.fonts.load('bold 16px "JetBrains Mono"'),
          document.fonts.load('16px "bootstrap-icons"', "\uF505"),
        ]);
        const logo = document.querySelector('img[src$="nome.png"]');
        if (logo && !logo.complete) await new Promise((done) => logo.addEventListener("loadend", done, { once: true }));
        const faces = {};
        for (const face of document.fonts) {
          faces[`${face.family.replace(/["']/g, "")} ${face.weight}`] = face.status;
        }
        return { faces, logoWidth: logo?.naturalWidth ?? 0 };
      });
      assert.equal(loaded.faces["JetBrains Mono 400"] ?? loaded.faces["JetBrains Mono normal"], "loaded");
      assert.equal(loaded.faces["JetBrains Mono 700"] ?? loaded.faces["JetBrains Mono bold"], "loaded");
      const icons = Object.entries(loaded.faces).filter(([name]) => name.startsWith("bootstrap-icons"));
      assert.ok(icons.length > 0, JSON.stringify(loaded.faces));
      for (const [name, status] of icons) assert.equal(status, "loaded", name);
      assert.ok(loaded.logoWidth > 0, "the wordmark has pixels");
    });

    test("answers the first .trv argument as the start-up project, readable from the working directory, and no other file",
      async () => {
        const answers = await app.session().executeAsync(async () => {
          const path = await window.trevalo.core.invoke("get_startup_file");
          const other = await window.trevalo.core.invoke("read_text_file", { path: "/etc/hostname" })
            .then(() => "read", (error) => String(error?.message ?? error));
          return { path, text: await window.trevalo.core.invoke("read_text_file", { path }), other };
        });
        assert.deepEqual(answers, { path: "show.trv", text: SHOW, other: "it is not a file you opened or chose" });
      });

    test("Help opens beside the board in the same page, and Back closes it", async () => {
      const handle = await app.session().windowHandle();
      await (await app.session().findElement("a.btn-help-top")).click();
      await app.session().waitFor(() => document.querySelector("#helpPanel.show #help-panel-body section"),
        { message: "the help panel" });
      assert.equal(await app.session().url(), "app://localhost/index.html");
      await (await app.session().findElement("#helpPanel [data-bs-dismiss='offcanvas']")).click();
      await app.session().waitFor(() => !document.querySelector("#helpPanel.show"), { message: "the help panel to close" });
      assert.equal(await app.session().windowHandle(), handle);
      assert.equal(await app.xdotool("getwindowname", await app.mainWindow()), "show.trv - Trevalo");
    });

    // Last: it ends the app.
    test("the title follows the project and its changes; Ctrl+S saves; closing and loading ask", async () => {
      const { waitForTitle, others, press, setVolume, answerQuestion } = opened;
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

      // Save in the question, but the board page is not there to hear it (another page is
      // shown): nothing is saved and the app stays. Back on a board, an ordinary Ctrl+S saves
      // and nothing more: the wait for the lost save went with the page.
      await goTo("help.html");
      await press("ctrl+q");
      await answerQuestion("Return");
      await waitUntil(async () => (await others()).length === 0, { message: "the question to close" });
      await goTo("index.html");
      // The board page starts afresh on the project as saved.
      await app.session().waitFor(() => window.trevaloPage?.state.slots[0].settings.volume === 0.5, { message: "the board back" });
      await setVolume(0.25);
      await waitForTitle("\u2022 show.trv - Trevalo");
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
    });
  });

  test("New Project over changes asks; without saving, the board is eight empty slots of no file", async () => {
    const { app, waitForTitle, others, press, setVolume, answerQuestion } = await open();
    const slots = () => app.session().execute(() => window.trevaloPage.state.slots.map((slot) => slot.filePath));
    try {
      await setVolume(0.4);
      await waitForTitle("\u2022 show.trv - Trevalo");
      // Cancel keeps the board as it is.
      await press("ctrl+n");
      await answerQuestion("Escape");
      await waitUntil(async () => (await others()).length === 0, { message: "the question to close" });
      assert.deepEqual(await slots(), [null]);
      assert.equal(await app.session().execute(() => window.trevaloPage.state.slots[0].settings.volume), 0.4);

      await press("ctrl+n");
      await answerQuestion("alt+w");
      await waitForTitle("Trevalo");
      await app.session().waitFor(() => window.trevaloPage.state.slots.length === 8, { message: "the new board" });
      assert.deepEqual(await slots(), Array(8).fill(null));
      assert.equal(await app.session().execute(() => window.trevaloPage.project.unsaved), false);

      // The board belongs to no file: Ctrl+S asks where.
      await press("ctrl+s");
      const dialog = await app.waitForDialog();
      await app.focus(dialog.id);
      await app.xdotool("key", "Escape");
      await app.waitForNoDialog();
      assert.equal(readFileSync(project, "utf8"), SHOW, "the project's file is left as it was");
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
