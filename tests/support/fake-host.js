// Serves build/page under a test origin and puts a fake `window.trevalo` bridge into every page:
// it records calls, answers commands from per-test handlers, serves registered clip bytes for
// read_audio_file and lets the test emit host events.
import { readFile } from "node:fs/promises";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const pageDir = resolve(fileURLToPath(import.meta.url), "../../../build/page");
// Unbundled page modules under /src/ and test-only documents under /test/, so a test can load
// single modules of the page into a bare document.
const extraDirs = {
  "/src/": resolve(fileURLToPath(import.meta.url), "../../../page/src"),
  "/test/": resolve(fileURLToPath(import.meta.url), "../page"),
};
export const origin = "http://trevalo.test";

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".png": "image/png",
};

// Runs in the page before any page script.
function installFakeBridge() {
  const listeners = new Map();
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
    keep_board_snapshot: ({ content }) => {
      kept.text = content;
      return null;
    },
    take_board_snapshot: () => {
      if (!kept.offered) return null;
      kept.offered = false;
      return kept.text;
    },
    read_text_file: () => {
      throw "No such file or directory (os error 2)";
    },
    read_audio_file: ({ path }) => {
      if (!files.has(path)) throw "No such file or directory (os error 2)";
      return new Uint8Array(files.get(path));
    },
    get_audio_duration: ({ path }) => {
      if (!files.has(path)) throw "No such file or directory (os error 2)";
      return files.get(path).duration ?? 1;
    },
  };
  // Commands held back per command and path, to order the answers of overlapping calls.
  const holds = new Map();
  async function invoke(cmd, args) {
    calls.push({ cmd, args: args === undefined ? null : structuredClone(args) });
    const hold = holds.get(`${cmd} ${args?.path}`);
    if (hold) await hold.promise;
    const handler = handlers.get(cmd) || defaults[cmd];
    if (!handler) throw `unrecognised command \`${cmd}\``;
    return handler(args || {});
  }
  window.trevalo = Object.freeze({
    core: Object.freeze({ invoke }),
    event: Object.freeze({
      listen(name, handler) {
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name).add(handler);
        return Promise.resolve(() => listeners.get(name).delete(handler));
      },
    }),
  });
  window.__fakeHost = {
    calls,
    handlers,
    files,
    // Bytes arrive as an array of numbers; `duration` is what the probe answers for them.
    addFile(path, bytes, duration) {
      const data = Uint8Array.from(bytes);
      data.duration = duration;
      files.set(path, data);
    },
    emit(name, payload) {
      for (const handler of [...(listeners.get(name) || [])]) handler({ event: name, payload });
    },
    listenerCount: (name) => (listeners.get(name) || new Set()).size,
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

// Serves the built page tree for every request to the test origin. `headers` go out with every
// answer (a benchmark makes the page cross-origin isolated for finer timers).
export async function servePage(context, { headers = {} } = {}) {
  await context.route(`${origin}/**`, async (route) => {
    const url = new URL(route.request().url());
    const path = decodeURIComponent(url.pathname);
    const prefix = Object.keys(extraDirs).find((p) => path.startsWith(p));
    const root = prefix ? extraDirs[prefix] : pageDir;
    const file = join(root, prefix ? path.slice(prefix.length) : path);
    if (!file.startsWith(root)) return route.fulfill({ status: 404, body: "" });
    try {
      const body = await readFile(file);
      await route.fulfill({
        status: 200,
        body,
        contentType: types[extname(file)] || "application/octet-stream",
        headers,
      });
    } catch {
      await route.fulfill({ status: 404, body: "not found" });
    }
  });
  await context.addInitScript(installFakeBridge);
}

// Opens the board page with the fake bridge and waits for the page script to have run.
// `prepare(page)` runs before the page is loaded (to add routes of that page only).
export async function openBoard(context, { path = "/index.html", prepare } = {}) {
  const page = await context.newPage();
  if (prepare) await prepare(page);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  page.on("dialog", (dialog) => {
    page.dialogs = page.dialogs || [];
    page.dialogs.push(dialog.message());
    dialog.accept();
  });
  page.errors = errors;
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
