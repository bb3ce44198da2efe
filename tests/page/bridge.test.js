// The bridge script the host injects, run here over the fake host's fetch and clip reader: how
// calls travel and settle, how events reach listeners, and clips read piece by piece.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { addClip, invokeRoute, openBoard, servePage } from "../support/fake-host.js";
import { makeWav } from "../support/clips.js";
import { openReadyBoard } from "../support/board.js";
import { EVENTS } from "../../contract/bridge.js";

let browser;
let page;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
  page = await openBoard(browser.context, { path: "/test/empty.html" });
});
after(() => browser?.close());

// Runs `call` in the page and answers how it settled: { value } or { error }.
const settle = (call, arg) =>
  page.evaluate(async ([source, a]) => {
    try {
      return { value: await new Function("a", `return (${source})(a);`)(a) };
    } catch (error) {
      return { error };
    }
  }, [call.toString(), arg]);

test("the bridge is the page's, defined once, and the clip reader is out of the page's reach", async () => {
  const look = await page.evaluate(() => {
    const before = window.trevalo;
    try {
      window.trevalo = null;
    } catch {
      // refused loudly in strict code
    }
    return {
      frozen: [window.trevalo, window.trevalo.core, window.trevalo.event].every(Object.isFrozen),
      kept: window.trevalo === before,
      reader: "__trevaloClipReader" in window,
      dispatch: typeof window.__trevaloDispatch,
    };
  });
  assert.deepEqual(look, { frozen: true, kept: true, reader: false, dispatch: "function" });
});

test("invoke posts the command and its arguments as JSON to the route and answers the JSON value", async () => {
  const result = await page.evaluate(async () => {
    const posted = [];
    const fetch = window.fetch;
    window.fetch = function record(url, init) {
      posted.push({ url, method: init.method, type: init.headers["Content-Type"], cache: init.cache, body: JSON.parse(init.body) });
      return fetch.call(this, url, init);
    };
    window.__fakeHost.handlers.set("echo", (args) => ({ echoed: args, list: [1, "two", null] }));
    try {
      return {
        answers: [await window.trevalo.core.invoke("echo", { path: "/a b/ü.wav" }), await window.trevalo.core.invoke("get_startup_file")],
        posted,
      };
    } finally {
      window.fetch = fetch;
      window.__fakeHost.handlers.delete("echo");
    }
  });
  assert.deepEqual(result.answers, [{ echoed: { path: "/a b/ü.wav" }, list: [1, "two", null] }, null]);
  const common = { url: invokeRoute, method: "POST", type: "application/json", cache: "no-store" };
  assert.deepEqual(result.posted, [
    { ...common, body: { cmd: "echo", args: { path: "/a b/ü.wav" } } },
    { ...common, body: { cmd: "get_startup_file", args: null } },
  ]);
});

test("a refused call rejects with the host's error value as it came", async () => {
  await page.evaluate(() => window.__fakeHost.handlers.set("refuse", ({ value }) => {
    throw value;
  }));
  const refuse = (value) => window.trevalo.core.invoke("refuse", { value });
  assert.deepEqual(await settle(refuse, "No such file or directory"), { error: "No such file or directory" });
  assert.deepEqual(await settle(refuse, { code: 7 }), { error: { code: 7 } });
  assert.deepEqual(await settle(() => window.trevalo.core.invoke("no_such_command")), { error: "unrecognised command `no_such_command`" });
});

test("an answer that is not JSON, or no answer at all, rejects with a text", async () => {
  await page.evaluate(() => {
    window.__fakeHost.handlers.set("html", () => new Response("<h1>Bad Gateway</h1>", { status: 502 }));
    window.__fakeHost.handlers.set("empty", () => new Response("", { status: 200 }));
  });
  assert.deepEqual(await settle(() => window.trevalo.core.invoke("html")), { error: "malformed answer to html (HTTP 502)" });
  assert.deepEqual(await settle(() => window.trevalo.core.invoke("empty")), { error: "malformed answer to empty (HTTP 200)" });
  const unreachable = await settle(async () => {
    const fetch = window.fetch;
    window.fetch = () => Promise.reject(new TypeError("Load failed"));
    try {
      return await window.trevalo.core.invoke("get_startup_file");
    } finally {
      window.fetch = fetch;
    }
  });
  assert.deepEqual(unreachable, { error: "Load failed" });
});

test("events reach every listener until it unlistens, also past a listener that throws", async () => {
  const result = await page.evaluate(async () => {
    const heard = [];
    const errors = [];
    const consoleError = console.error;
    console.error = (...args) => errors.push(args.map(String).join(" "));
    try {
      const { listen } = window.trevalo.event;
      await listen("tick", () => {
        throw new Error("broken listener");
      });
      const unlisten = await listen("tick", (event) => heard.push(event));
      await listen("other", (event) => heard.push(event));
      window.__trevaloDispatch("tick", { n: 1 });
      unlisten();
      window.__trevaloDispatch("tick", { n: 2 });
      window.__trevaloDispatch("other", null);
      const refused = await listen("tick", "not a function").then(() => "listened", (error) => error);
      return { heard, errors, refused };
    } finally {
      console.error = consoleError;
    }
  });
  assert.deepEqual(result.heard, [{ event: "tick", payload: { n: 1 } }, { event: "other", payload: null }]);
  assert.deepEqual(result.errors, ["listener of tick failed: Error: broken listener", "listener of tick failed: Error: broken listener"]);
  assert.equal(result.refused, "listen needs a handler function");
});

test("an event sent before anyone listens is offered again for about a second, then dropped", async () => {
  const result = await page.evaluate(async () => {
    const heard = [];
    const wait = (ms) => new Promise((done) => setTimeout(done, ms));
    window.__trevaloDispatch("early", "soon");
    window.__trevaloDispatch("too-early", "long ago");
    await wait(200);
    await window.trevalo.event.listen("early", (event) => heard.push(event));
    // Fifty offers 20 ms apart are over well before this.
    await wait(1800);
    await window.trevalo.event.listen("too-early", (event) => heard.push(event));
    await wait(200);
    return heard;
  });
  assert.deepEqual(result, [{ event: "early", payload: "soon" }]);
});

test("read_audio_file answers the clip open, to be read piece by piece until it is closed, and never whole", async () => {
  const bytes = Buffer.from(Array.from({ length: 1000 }, (_, i) => (i * 7) % 256));
  await addClip(page, "/clips/pieces.bin", bytes, 1);
  const result = await page.evaluate(async () => {
    const { invoke } = window.trevalo.core;
    const path = "/clips/pieces.bin";
    const whole = await invoke("read_audio_file", { path }).catch((error) => error);
    const clip = await invoke("read_audio_file", { path }, { piecewise: true });
    const opened = window.__fakeHost.openClipCount();
    const piece = new Uint8Array(6);
    const answered = await clip.read(500, piece);
    const tail = await clip.read(996, new Uint8Array(4));
    const outside = await clip.read(997, new Uint8Array(4)).catch((error) => error);
    clip.close();
    clip.close();
    return {
      whole,
      size: clip.size,
      frozen: Object.isFrozen(clip),
      piece: Array.from(piece),
      same: answered === piece,
      tail: Array.from(tail),
      outside,
      opened,
      closed: window.__fakeHost.openClipCount(),
      readAfterClose: await clip.read(0, new Uint8Array(1)).catch((error) => error),
      decodeAfterClose: await clip.decode(44100).catch((error) => error),
      missing: await invoke("read_audio_file", { path: "/clips/missing.wav" }, { piecewise: true }).catch((error) => error),
      calls: window.__fakeHost.calls.filter((c) => c.cmd === "read_audio_file").map((c) => c.args.path),
    };
  });
  const at = (i) => (i * 7) % 256;
  assert.deepEqual(result, {
    whole: "read_audio_file answers the clip open, to be read piece by piece: pass { piecewise: true }",
    size: 1000,
    frozen: true,
    piece: [500, 501, 502, 503, 504, 505].map(at),
    same: true,
    tail: [996, 997, 998, 999].map(at),
    outside: "the range lies outside the clip",
    opened: 1,
    closed: 0,
    readAfterClose: "the clip is closed",
    decodeAfterClose: "the clip is closed",
    missing: "No such file or directory",
    calls: ["/clips/pieces.bin", "/clips/missing.wav"],
  });
});

test("an open clip decodes at the rate asked and fills one array per channel", async () => {
  await addClip(page, "/clips/tone.wav", makeWav({ seconds: 0.5, sampleRate: 8000, channels: 2 }), 0.5);
  const result = await page.evaluate(async () => {
    const clip = await window.trevalo.core.invoke("read_audio_file", { path: "/clips/tone.wav" }, { piecewise: true });
    try {
      const decoded = await clip.decode(16000);
      const arrays = [new Float32Array(decoded.frames), new Float32Array(decoded.frames)];
      await decoded.fill(arrays);
      decoded.release();
      return {
        shape: [decoded.channels, decoded.frames, decoded.sampleRate],
        frozen: Object.isFrozen(decoded),
        loudest: Math.max(...arrays.map((array) => array.reduce((m, v) => Math.max(m, Math.abs(v)), 0))),
      };
    } finally {
      clip.close();
    }
  });
  assert.deepEqual(result.shape, [2, 8000, 16000]);
  assert.equal(result.frozen, true);
  assert.ok(Math.abs(result.loudest - 0.5) < 0.02, `the tone's peak: ${result.loudest}`);
});

test("the board page keeps to the bridge's contract: it listens to every event the host sends, and a name or argument the contract lacks is refused", async () => {
  const board = await openReadyBoard(browser.context);
  assert.deepEqual(await board.evaluate(() => window.trevaloPage.listenedEvents()), Object.keys(EVENTS).sort());
  const refused = await board.evaluate(async () => {
    const settled = (call) => call.then(() => "answered", (error) => String(error));
    return [
      await settled(window.trevaloPage.invoke("read_project_file", { path: "/a.trv" })),
      await settled(window.trevaloPage.listen("request-gone", () => {})),
      await settled(window.trevaloPage.invoke("set_show_mode", { on: true, loud: true })),
      await settled(window.trevaloPage.invoke("project_changed", { changed: "yes" })),
    ];
  });
  assert.deepEqual(refused, [
    "the bridge has no command `read_project_file`",
    "the bridge has no event `request-gone`",
    "contract: command `set_show_mode` takes no argument `loud`",
    'contract: argument `changed` of command `project_changed` is not a flag: "yes"',
  ]);
  assert.deepEqual(board.errors, []);
  await board.close();
});
