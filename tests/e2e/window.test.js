// The main window and its pages: size, title, fonts and images served from memory, the start-up
// project argument, and the way to the help page and back.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startAppSession, waitUntil } from "../support/app-session.js";
import { tempFolder } from "../support/clips.js";

describe("main window", () => {
  let app;
  let cwd;

  before(async () => {
    // A relative project argument, resolved against the working directory by read_text_file.
    cwd = tempFolder("trevalo-e2e-window-");
    writeFileSync(join(cwd.dir, "show.trv"), "[]");
    app = await startAppSession({ args: ["--verbose", "show.trv", "other.trv"], cwd: cwd.dir });
  });

  after(async () => {
    await app?.close();
    cwd?.cleanup();
  });

  const pageReady = () => app.session.waitFor(() => document.readyState === "complete" && Boolean(window.trevalo),
    { message: "the page to load" });

  async function follow(href) {
    const link = await app.session.findElement(`a[href="${href}"]`);
    await link.click();
    await waitUntil(async () => (await app.session.url()).endsWith(`/${href}`), { message: `the page ${href}` });
    await pageReady();
  }

  test("shows the board page at 1200 x 800 CSS pixels in a window titled after its project", async () => {
    const page = await app.session.execute(() => ({
      url: location.href, width: window.innerWidth, height: window.innerHeight, title: document.title,
    }));
    assert.deepEqual(page, { url: "app://localhost/index.html", width: 1200, height: 800, title: "Trevalo" });
    assert.equal(await app.xdotool("getwindowname", await app.mainWindow()), "show.trv - Trevalo");
  });

  test("loads the page fonts, the icon font and the wordmark", async () => {
    const loaded = await app.session.executeAsync(async () => {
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

  test("answers the first .trv argument as the start-up project, readable from the working directory",
    async () => {
      const answers = await app.session.executeAsync(async () => {
        const path = await window.trevalo.core.invoke("get_startup_file");
        return { path, text: await window.trevalo.core.invoke("read_text_file", { path }) };
      });
      assert.deepEqual(answers, { path: "show.trv", text: "[]" });
    });

  test("the Help link opens the help page in the same window and its Back link returns", async () => {
    const handle = await app.session.windowHandle();
    await follow("help.html");
    assert.equal(await app.session.windowHandle(), handle);
    await follow("index.html");
    assert.equal(await app.session.windowHandle(), handle);
    // The board page is loaded afresh, with a bridge of its own.
    const path = await app.session.executeAsync(() => window.trevalo.core.invoke("get_startup_file"));
    assert.equal(path, "show.trv");
    assert.equal(await app.xdotool("getwindowname", await app.mainWindow()), "show.trv - Trevalo");
  });
});
