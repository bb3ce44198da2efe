// Serves build/page under a test origin and puts a fake `window.trevalo` bridge into every page:
// it records calls, answers commands from per-test handlers, serves registered clip bytes for
// read_audio_file and lets the test emit host events.
import { readFile } from "node:fs/promises";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const pageDir = resolve(fileURLToPath(import.meta.url), "../../../build/page");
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
  const defaults = {
    get_startup_file: () => null,
    pick_audio_file: () => null,
    load_project: () => "",
    save_project: () => null,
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
  async function invoke(cmd, args) {
    calls.push({ cmd, args: args === undefined ? null : structuredClone(args) });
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
  };
}

// Serves the built page tree for every request to the test origin.
export async function servePage(context) {
  await context.route(`${origin}/**`, async (route) => {
    const url = new URL(route.request().url());
    const file = join(pageDir, decodeURIComponent(url.pathname));
    if (!file.startsWith(pageDir)) return route.fulfill({ status: 404, body: "" });
    try {
      const body = await readFile(file);
      await route.fulfill({
        status: 200,
        body,
        contentType: types[extname(file)] || "application/octet-stream",
      });
    } catch {
      await route.fulfill({ status: 404, body: "not found" });
    }
  });
  await context.addInitScript(installFakeBridge);
}

// Opens the board page with the fake bridge and waits for the page script to have run.
export async function openBoard(context, { path = "/index.html" } = {}) {
  const page = await context.newPage();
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
  await page.evaluate(([p, b, d]) => window.__fakeHost.addFile(p, b, d), [path, [...bytes], duration]);
}
