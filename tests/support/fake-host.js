// Runs the host's own bridge script in every page of the test origin (see page-server.js), over
// fakes of what lies beneath it: a `fetch` that answers bridge calls from per-test handlers, and a
// clip reader that serves registered clip bytes piece by piece. Tests record the calls
// and emit host events through the bridge's own dispatch.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { answerFor, origin, repoRoot } from "./page-server.js";
import { COMMANDS } from "../../contract/bridge.js";

export { origin, pageDir } from "./page-server.js";

// The route the bridge script posts calls to here; the script gets it the way the host gives it
// its own.
export const invokeRoute = "/__fake-host/invoke";

// The bridge script as the host installs it, with `route` for its calls.
export function bridgeScript(route = invokeRoute) {
  const source = readFileSync(join(repoRoot, "host/gtk/bridge-script.js"), "utf8");
  return source.replace("__TREVALO_INVOKE_PATH__", route);
}

// Runs in the page before the bridge script, which takes what this puts under it. A call of a
// command of the contract (`commands`, contract/bridge.js) is checked as the host checks it: an
// argument the contract does not name, or one of another kind, is refused.
function installFakeHost(route, commands) {
  const files = new Map();
  const handlers = new Map();
  const calls = [];
  // The board the page hands over, offered back like the host does after a crash.
  const kept = { text: null, offered: false };
  const defaults = {
    get_startup_file: () => null,
    pick_audio_file: () => null,
    load_project: () => "",
    save_project: () => null,
    save_current_project: () => null,
    project_changed: () => null,
    set_show_mode: () => null,
    project_opened: () => null,
    project_offer: () => null,
    take_interrupted_opening: () => null,
    new_project: () => null,
    read_preferences: () => ({}),
    write_preference: () => null,
    output_device: () => null,
    keep_board_snapshot: ({ content, state }) => {
      kept.text = content;
      kept.state = state ?? null;
      return null;
    },
    take_board_snapshot: () => {
      if (!kept.offered) return null;
      kept.offered = false;
      return { content: kept.text, state: kept.state, changed: kept.changed ?? true };
    },
    read_text_file: () => {
      throw "No such file or directory";
    },
    // The clip's bytes, for the clip reader below.
    read_audio_file: ({ path }) => {
      if (!files.has(path)) throw "No such file or directory";
      return files.get(path);
    },
    get_audio_duration: ({ path }) => {
      if (!files.has(path)) throw "No such file or directory";
      return files.get(path).duration ?? 1;
    },
  };
  const isKind = {
    text: (value) => typeof value === "string",
    path: (value) => typeof value === "string",
    flag: (value) => typeof value === "boolean",
    texts: (value) => Array.isArray(value) && value.every((item) => typeof item === "string"),
    token: (value) => value === undefined || value === null || (Number.isInteger(value) && value >= 0),
    value: (value) => value !== undefined,
    object: (value) => value === undefined || value === null || (typeof value === "object" && !Array.isArray(value)),
  };
  function checkAgainstContract(cmd, args) {
    const named = commands[cmd]?.arguments;
    if (!named) return;
    const given = args ?? {};
    for (const name of Object.keys(given)) {
      if (!(name in named)) throw `contract: command \`${cmd}\` takes no argument \`${name}\``;
    }
    for (const [name, kind] of Object.entries(named)) {
      if (!isKind[kind](given[name])) throw `contract: argument \`${name}\` of command \`${cmd}\` is not a ${kind}: ${JSON.stringify(given[name])}`;
    }
  }

  // Commands held back per command and path, to order the answers of overlapping calls.
  const holds = new Map();
  async function run(cmd, args) {
    calls.push({ cmd, args });
    checkAgainstContract(cmd, args);
    const hold = holds.get(`${cmd} ${args?.path}`);
    if (hold) await hold.promise;
    const handler = handlers.get(cmd) || defaults[cmd];
    if (!handler) throw `unrecognised command \`${cmd}\``;
    return handler(args || {});
  }

  // Bridge calls answered as the host's scheme handler answers them: the value as JSON, an error
  // value as JSON with status 500. A handler may answer a Response of its own, which goes out as
  // it is. Every other request goes to the network.
  const json = (status, value) =>
    new Response(JSON.stringify(value ?? null), { status, headers: { "Content-Type": "application/json" } });
  const networkFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input), location.href);
    if (url.origin !== location.origin || url.pathname !== route || init?.method !== "POST") {
      return networkFetch(input, init);
    }
    const { cmd, args } = JSON.parse(init.body);
    try {
      const value = await run(cmd, args);
      return value instanceof Response ? value : json(200, value);
    } catch (error) {
      return json(500, error);
    }
  };

  // The clip reader's functions as the web process extension offers them, over registered bytes.
  // Its errors are texts, as the extension's are; its decoder is the browser's, at the rate asked.
  let nextId = 1;
  const openClips = new Map();
  const decodedClips = new Map();
  const bytesOf = async (text) => new Uint8Array(await run("read_audio_file", JSON.parse(text)));
  const clipReader = {
    async open(text) {
      const bytes = await bytesOf(text);
      const id = nextId++;
      openClips.set(id, bytes);
      return { id, size: bytes.length };
    },
    async range(id, at, into) {
      const bytes = openClips.get(id);
      if (!bytes) throw "the clip is not open";
      if (!(into instanceof Uint8Array)) throw "a clip is read into a Uint8Array";
      if (!Number.isInteger(at) || at < 0 || at > bytes.length || into.length > bytes.length - at) {
        throw "the range lies outside the clip";
      }
      into.set(bytes.subarray(at, at + into.length));
      return into;
    },
    prepare: () => true,
    close(id) {
      openClips.delete(id);
    },
    async decode(id, sampleRate) {
      const bytes = openClips.get(id);
      if (!bytes) throw "the clip is not open";
      if (!(sampleRate > 0)) throw "no sample rate to decode at";
      let audio;
      try {
        audio = await new OfflineAudioContext(1, 1, sampleRate).decodeAudioData(bytes.slice().buffer);
      } catch (error) {
        throw String(error?.message ?? error);
      }
      const decodedId = nextId++;
      decodedClips.set(decodedId, audio);
      return { id: decodedId, channels: audio.numberOfChannels, frames: audio.length, sampleRate: audio.sampleRate };
    },
    async fill(id, arrays) {
      const audio = decodedClips.get(id);
      decodedClips.delete(id);
      if (!audio) throw "the decoded clip is gone";
      if (arrays.length !== audio.numberOfChannels ||
        arrays.some((array) => !(array instanceof Float32Array) || array.length !== audio.length)) {
        throw "a decoded clip fills one Float32Array of its length per channel";
      }
      arrays.forEach((array, channel) => audio.copyFromChannel(array, channel));
    },
    release(id) {
      decodedClips.delete(id);
    },
  };
  window.__trevaloClipReader = clipReader;

  window.__fakeHost = {
    calls,
    handlers,
    files,
    // Clips the page holds open.
    openClipCount: () => openClips.size,
    // Bytes arrive as an array of numbers; `duration` is what the probe answers for them.
    addFile(path, bytes, duration) {
      const data = Uint8Array.from(bytes);
      data.duration = duration;
      files.set(path, data);
    },
    // Through the bridge's own dispatch, as the host sends its events.
    emit(name, payload) {
      window.__trevaloDispatch(name, payload);
    },
    // Holds the answers to `cmd` for `path` until `release(cmd, path)`.
    hold(cmd, path) {
      let release;
      const promise = new Promise((resolve) => (release = resolve));
      holds.set(`${cmd} ${path}`, { promise, release });
    },
    release(cmd, path) {
      const key = `${cmd} ${path}`;
      holds.get(key)?.release();
      holds.delete(key);
    },
  };
  // Set-up that a test asked for before this page loaded (see setUpHostOnEveryLoad).
  for (const setup of window.__fakeHostSetup || []) setup(window.__fakeHost);
}

// Runs `setup(host, arg)` on the fake host of every page this page loads from now on, before the
// page's own scripts: answers and files for a page that starts by itself (after a navigation).
export async function setUpHostOnEveryLoad(page, setup, arg) {
  await page.addInitScript(({ source, arg: value }) => {
    const run = (host) => new Function("host", "arg", `return (${source})(host, arg);`)(host, value);
    if (window.__fakeHost) run(window.__fakeHost);
    else (window.__fakeHostSetup ||= []).push(run);
  }, { source: setup.toString(), arg });
}

// Puts the fake host under every page of `context`. The page server answers the test origin;
// `headers` (a benchmark makes the page cross-origin isolated for finer timers) are added by
// answering every request here instead, uncached.
export async function servePage(context, { headers } = {}) {
  if (headers) {
    await context.route(`${origin}/**`, async (route) => {
      const { status, body, contentType } = await answerFor(decodeURIComponent(new URL(route.request().url()).pathname));
      await route.fulfill({ status, body, contentType, headers });
    });
  }
  // One script, so the fakes are in place before the bridge takes them.
  await context.addInitScript({
    content: `(${installFakeHost})(${JSON.stringify(invokeRoute)}, ${JSON.stringify(COMMANDS)});\n${bridgeScript()}`,
  });
}

// Opens the board page over the fake host and waits for the page script to have run.
// `prepare(page)` runs before the page is loaded (to add routes of that page only).
export async function openBoard(context, { path = "/index.html", prepare } = {}) {
  const page = await context.newPage();
  // Waits poll every 20 ms: Playwright's default polls on every animation frame, which keeps the
  // browser making frames for as long as a test waits.
  const waitForFunction = page.waitForFunction.bind(page);
  page.waitForFunction = (predicate, arg, options) => waitForFunction(predicate, arg, { polling: 20, ...options });
  if (prepare) await prepare(page);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  // The page never opens a script dialog; one that opens is an error, answered so nothing hangs.
  page.on("dialog", (dialog) => {
    errors.push(new Error(`a script dialog opened: ${dialog.message()}`));
    dialog.accept();
  });
  page.errors = errors;
  // The notices the board shows, in the order shown, as `page.notices`.
  await page.exposeBinding("__noticeShown", (_source, text) => (page.notices ||= []).push(text));
  await page.addInitScript(() => {
    document.addEventListener("DOMContentLoaded", () => {
      const area = document.getElementById("notice-area");
      if (!area) return;
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) window.__noticeShown(node.querySelector(".notice-text").textContent);
        }
      }).observe(area, { childList: true });
    });
  });
  await page.goto(`${origin}${path}`);
  return page;
}

// Registers clip bytes (a Buffer or Uint8Array) with the page's fake host.
export async function addClip(page, path, bytes, duration) {
  // Base64 crosses into the page far faster than a list of numbers for clips of some seconds.
  const base64 = Buffer.from(bytes).toString("base64");
  await page.evaluate(([p, b, d]) => {
    const binary = atob(b);
    const data = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) data[i] = binary.charCodeAt(i);
    window.__fakeHost.addFile(p, data, d);
  }, [path, base64, duration]);
}
