// The security gate in the real application: only the app's own page calls the host, the view
// stays on the app's pages, a web link reaches the desktop's handler only from a user's click,
// and hostile bridge calls are answered without ending the host.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startAppSession, waitUntil } from "../support/app-session.js";
import { tempFolder } from "../support/clips.js";

describe("security gate", () => {
  let app;
  let handler;
  let opened;

  before(async () => {
    // A desktop handler for web, mail and phone links that only writes down what it was given.
    handler = tempFolder("trevalo-e2e-gate-");
    opened = join(handler.dir, "opened.txt");
    const applications = join(handler.dir, "applications");
    mkdirSync(applications);
    const script = join(handler.dir, "record-link");
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
    chmodSync(script, 0o755);
    const types = ["http", "https", "mailto", "tel"].map((scheme) => `x-scheme-handler/${scheme}`);
    writeFileSync(join(applications, "record-link.desktop"), ["[Desktop Entry]", "Type=Application",
      "Name=Record link", `Exec=${script} %u`, `MimeType=${types.join(";")};`, ""].join("\n"));
    writeFileSync(join(applications, "mimeapps.list"),
      ["[Default Applications]", ...types.map((type) => `${type}=record-link.desktop`), ""].join("\n"));
    app = await startAppSession({ env: { XDG_DATA_DIRS: `${handler.dir}:/usr/share` } });
  });

  after(async () => {
    await app?.close();
    handler?.cleanup();
  });

  const openedLinks = () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);

  // Puts links into the page; each is clicked by WebDriver as a user's click, or by script.
  const addLinks = (links) => app.session.execute((list) => {
    document.getElementById("gate-links")?.remove();
    const box = document.createElement("div");
    box.id = "gate-links";
    box.style.cssText = "position:fixed;left:10px;top:10px;z-index:99999;background:#fff";
    for (const [i, { href, target }] of list.entries()) {
      const a = document.createElement("a");
      a.id = `gate-link-${i}`;
      a.textContent = `link ${i}`;
      a.setAttribute("href", href);
      if (target) a.target = target;
      a.style.cssText = "display:block;padding:4px";
      box.append(a);
    }
    document.body.append(box);
  }, links);

  test("a user's click opens web, mail and phone links in the desktop's handler, in any letter case", async () => {
    const links = [
      { href: "https://example.com/manual", target: "_blank" },
      { href: "HTTP://example.com/upper", target: "_blank" },
      { href: "mailto:crew@example.com" },
      { href: "tel:+390612345678", target: "_blank" },
    ];
    await addLinks(links);
    for (const i of links.keys()) await (await app.session.findElement(`#gate-link-${i}`)).click();
    await waitUntil(() => openedLinks().length === links.length, { message: "the links to open" });
    assert.deepEqual(openedLinks().sort(), ["http://example.com/upper", "https://example.com/manual",
      "mailto:crew@example.com", "tel:+390612345678"]);
    assert.equal(await app.session.execute(() => location.href), "app://localhost/index.html");
  });

  test("clicks on other schemes, script clicks, script navigation and window.open open nothing and leave the page", async () => {
    const before_ = openedLinks().length;
    const refused = [
      { href: "javascript:void(document.title='clicked')" },
      { href: "file:///etc/passwd", target: "_blank" },
      { href: "ftp://example.com/", target: "_blank" },
      { href: "data:text/html,<p>x</p>", target: "_blank" },
      { href: "about:blank", target: "_blank" },
    ];
    await addLinks(refused);
    for (const i of refused.keys()) await (await app.session.findElement(`#gate-link-${i}`)).click();
    // Without a click of the user's: the host is not asked, whatever the script tries.
    await app.session.executeAsync(async () => {
      const a = document.createElement("a");
      a.href = "https://example.com/scripted";
      a.target = "_blank";
      document.body.append(a);
      a.click();
      a.remove();
      window.open("https://example.com/popup");
      const post = await fetch("/__bridge/open-url", { method: "POST", body: "https://example.com/posted" });
      window.__openUrlStatus = post.status;
      location.href = "https://example.com/navigated";
      await new Promise((resolve) => setTimeout(resolve, 0));
      location.href = "file:///etc/passwd";
    });
    // A last, clicked link marks the end: everything before it has been decided by then.
    await addLinks([{ href: "https://example.com/marker", target: "_blank" }]);
    await (await app.session.findElement("#gate-link-0")).click();
    await waitUntil(() => openedLinks().includes("https://example.com/marker"), { message: "the marker link" });
    assert.deepEqual(openedLinks().slice(before_), ["https://example.com/marker"]);
    assert.equal(await app.session.execute(() => location.href), "app://localhost/index.html");
    assert.equal(await app.session.execute(() => window.__openUrlStatus), 404);
  });

  test("hostile bridge calls from the page get their error answers and the host keeps serving", async () => {
    const answers = await app.session.executeAsync(async () => {
      const post = async (body) => {
        const response = await fetch("/__bridge/invoke", { method: "POST", body });
        return [response.status, await response.json()];
      };
      const deep = 200000;
      const results = {
        invalidUtf8: await post(new Uint8Array([0x7b, 0x22, 0x63, 0x6d, 0x64, 0x22, 0x3a, 0x22, 0xff, 0x22, 0x7d])),
        deepNesting: await post(`{"cmd":"read_text_file","args":${"[".repeat(deep)}${"]".repeat(deep)}}`),
        oversized: await post(new Uint8Array(64 * 1024 * 1024 + 1).fill(0x20)),
        nulInPath: await post(JSON.stringify({ cmd: "read_text_file", args: { path: "/etc/passwd\u0000.trv" } })),
        unknown: await post(JSON.stringify({ cmd: "format_disk" })),
        wrongType: await post(JSON.stringify({ cmd: "read_audio_file", args: { path: 42 } })),
        devZero: await post(JSON.stringify({ cmd: "read_audio_file", args: { path: "/dev/zero" } })),
      };
      results.stillServing = await post(JSON.stringify({ cmd: "get_startup_file" }));
      return results;
    });
    assert.deepEqual(answers.invalidUtf8, [500, "command call failed: the call is not valid UTF-8 text"]);
    assert.deepEqual(answers.deepNesting, [500, "command call failed: the call nests deeper than 64 levels"]);
    assert.deepEqual(answers.oversized, [500, "command call failed: the call is larger than 64 MiB"]);
    assert.deepEqual(answers.nulInPath,
      [500, "invalid argument `path` of command `read_text_file`: the path contains a NUL character"]);
    assert.deepEqual(answers.unknown, [500, "unrecognised command `format_disk`"]);
    assert.deepEqual(answers.wrongType,
      [500, "invalid argument `path` of command `read_audio_file`: expected a string, got number"]);
    assert.deepEqual(answers.devZero, [500, "not a regular file (a device, pipe or socket cannot be read)"]);
    assert.deepEqual(answers.stillServing, [200, null]);
  });

  test("frames of another origin never load, so they cannot call the host", async () => {
    const result = await app.session.executeAsync(async () => {
      window.__frameMessages = [];
      window.addEventListener("message", (event) => window.__frameMessages.push(String(event.data)));
      const script = `<script>parent.postMessage("ran", "*");
        fetch("app://localhost/__bridge/invoke", { method: "POST", body: JSON.stringify({ cmd: "pick_audio_file" }) });</script>`;
      for (const set of [(f) => (f.srcdoc = script), (f) => (f.src = `data:text/html,${encodeURIComponent(script)}`)]) {
        const frame = document.createElement("iframe");
        frame.sandbox = "allow-scripts";
        set(frame);
        document.body.append(frame);
      }
      // An app page in a frame loads: by then the two above have been decided.
      const own = document.createElement("iframe");
      own.src = "app://localhost/help.html";
      await new Promise((resolve) => {
        own.addEventListener("load", resolve, { once: true });
        document.body.append(own);
      });
      return { messages: window.__frameMessages, ownPage: own.contentDocument?.title };
    });
    assert.deepEqual(result, { messages: [], ownPage: "Help - Trevalo" });
    const main = await app.mainWindow();
    assert.deepEqual((await app.visibleWindows()).filter((w) => w.width > 400 && w.id !== main), []);
  });
});
