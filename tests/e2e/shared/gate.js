// The security gate in the real application: only the app's own page calls the host, the view
// stays on the app's pages, a web link reaches the desktop's handler only from a user's click,
// and a call too large to read is answered without ending the host.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { sharedBoardSession, waitUntil } from "../../support/app-session.js";

describe("security gate", () => {
  let app;
  // The links the desktop's handler was given: the shared session's handler only writes them down.
  let openedLinks;

  before(async () => {
    app = await sharedBoardSession();
    openedLinks = app.openedLinks;
  });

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

  // First on the suite's fresh page: for five seconds after a click the page holds the user's
  // activation, and the engine marks a script's navigation in that time as the user's own.
  test("script clicks, script navigation, window.open and clicks on other schemes open nothing and leave the page", async () => {
    const before_ = openedLinks().length;
    await app.session.waitFor(() => !navigator.userActivation.isActive, { message: "a page without the user's activation" });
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
    const refused = [
      { href: "javascript:void(document.title='clicked')" },
      { href: "file:///etc/passwd", target: "_blank" },
      { href: "ftp://example.com/", target: "_blank" },
      { href: "data:text/html,<p>x</p>", target: "_blank" },
      { href: "about:blank", target: "_blank" },
    ];
    await addLinks(refused);
    for (const i of refused.keys()) await (await app.session.findElement(`#gate-link-${i}`)).click();
    // A last, clicked link marks the end: everything before it has been decided by then.
    await addLinks([{ href: "https://example.com/marker", target: "_blank" }]);
    await (await app.session.findElement("#gate-link-0")).click();
    await waitUntil(() => openedLinks().includes("https://example.com/marker"), { message: "the marker link" });
    assert.deepEqual(openedLinks().slice(before_), ["https://example.com/marker"]);
    assert.equal(await app.session.execute(() => location.href), "app://localhost/index.html");
    assert.equal(await app.session.execute(() => window.__openUrlStatus), 404);
  });

  test("a user's click opens web, mail and phone links in the desktop's handler, in any letter case", async () => {
    const links = [
      { href: "https://example.com/manual", target: "_blank" },
      { href: "HTTP://example.com/upper", target: "_blank" },
      { href: "mailto:crew@example.com" },
      { href: "tel:+390612345678", target: "_blank" },
    ];
    const before_ = openedLinks().length;
    await addLinks(links);
    for (const i of links.keys()) await (await app.session.findElement(`#gate-link-${i}`)).click();
    await waitUntil(() => openedLinks().length === before_ + links.length, { message: "the links to open" });
    assert.deepEqual(openedLinks().slice(before_).sort(), ["http://example.com/upper", "https://example.com/manual",
      "mailto:crew@example.com", "tel:+390612345678"]);
    assert.equal(await app.session.execute(() => location.href), "app://localhost/index.html");
  });

  // What a page may send is checked by the host's core (tests/host/hostile_calls_test.cpp); the
  // call's body is read by the scheme handler, which stops reading at the limit on its own.
  test("a call larger than the limit is refused while its body is read, and the host keeps serving", async () => {
    const answers = await app.session.executeAsync(async () => {
      const post = async (body) => {
        const response = await fetch("/__bridge/invoke", { method: "POST", body });
        return [response.status, await response.json()];
      };
      return {
        oversized: await post(new Uint8Array(64 * 1024 * 1024 + 1).fill(0x20)),
        stillServing: await post(JSON.stringify({ cmd: "get_startup_file" })),
      };
    });
    assert.deepEqual(answers.oversized, [500, "command call failed: the call is larger than 64 MiB"]);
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
