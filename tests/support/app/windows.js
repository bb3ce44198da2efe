// Driving the app's X windows: there is no window manager, so windows open at (0, 0), nothing
// gives them focus and nothing sends a close request unless the test does.
import { join } from "node:path";
import { xclient } from "./display.js";
import { helperDir } from "./paths.js";
import { sleep, waitUntil } from "./wait.js";

// The main window of `pid`, as an X window id: titled "Trevalo", or after the project and its
// unsaved changes ("• show.trv - Trevalo"); the app's own dialogs are titled "Trevalo" as well,
// so the largest such window wins.
async function findMainWindow(xdotool, pid, timeoutMs = 15_000) {
  return waitUntil(async () => {
    const ids = (await xdotool("search", "--all", "--onlyvisible", "--pid", pid, "--name", "Trevalo$")
      .catch(() => "")).split("\n").filter(Boolean);
    let best = null;
    for (const id of ids) {
      const text = await xdotool("getwindowgeometry", "--shell", id).catch(() => "");
      const width = Number(text.match(/WIDTH=(\d+)/)?.[1] ?? 0);
      const height = Number(text.match(/HEIGHT=(\d+)/)?.[1] ?? 0);
      if (!best || width * height > best.area) best = { id, area: width * height };
    }
    return best?.id;
  }, { timeoutMs, message: `the main window of process ${pid}` });
}

// A window's place and size from what `xdotool getwindowgeometry --shell` prints for it.
function geometryOf(text) {
  const value = Object.fromEntries(text.trim().split("\n").map((line) => line.split("=")));
  return { x: Number(value.X), y: Number(value.Y), width: Number(value.WIDTH), height: Number(value.HEIGHT) };
}

// Every window on the display with its title and process, for a failure's message.
async function describeWindows(xdotool) {
  const windows = await xdotool("search", "--name", ".").catch(() => "");
  const named = await Promise.all(windows.split("\n").filter(Boolean).map(async (id) =>
    `${id} "${await xdotool("getwindowname", id).catch(() => "?")}" pid ${
      await xdotool("getwindowpid", id).catch(() => "-")}`));
  return named.join("; ");
}

// The window helpers of the app whose process id `pidOf()` answers on `display`.
export function windowHelpers(xdotool, display, pidOf, describeApp = () => "") {
  let mainWindow;
  const helpers = {
    // The app's main window (its X id), waiting for it to be shown.
    async mainWindow() {
      try {
        mainWindow ??= await findMainWindow(xdotool, pidOf());
      } catch (error) {
        error.message += `\nwindows on ${display}: ${await describeWindows(xdotool)}\n${describeApp()}`;
        throw error;
      }
      return mainWindow;
    },

    geometry: async (windowId) => geometryOf(await xdotool("getwindowgeometry", "--shell", windowId)),

    // Every shown window of the app (main window, dialogs, open menus, tooltips).
    async visibleWindows() {
      // One xdotool for the search and every window's geometry; when a window closes between the
      // two, that fails, and each window found is looked at on its own.
      const all = await xdotool("search", "--onlyvisible", "--pid", pidOf(), "getwindowgeometry", "--shell", "%@")
        .catch(() => null);
      if (all !== null) {
        return all.split("WINDOW=").filter(Boolean).map((block) => ({ id: block.split("\n")[0], ...geometryOf(block) }));
      }
      const ids = (await xdotool("search", "--onlyvisible", "--pid", pidOf()).catch(() => ""))
        .split("\n").filter(Boolean);
      const windows = await Promise.all(ids.map(async (id) => {
        try {
          return { id, ...(await helpers.geometry(id)) };
        } catch {
          return null; // closed while we looked
        }
      }));
      return windows.filter(Boolean);
    },

    // Shown windows of the app besides the main one that reach onto the screen (GTK keeps a few
    // tiny helper windows off it): dialogs, menus, tooltips.
    async otherWindows() {
      const main = await helpers.mainWindow();
      return (await helpers.visibleWindows()).filter((w) => w.id !== main && w.x + w.width > 0 && w.y + w.height > 0);
    },

    // The app's shown dialogs: file dialogs, questions and the page's alerts, each marked a dialog
    // by GTK. GDK names every window after the app, tooltips included; their kind tells them
    // apart. With `titled`, only the dialogs whose title matches it.
    async dialogs({ titled } = {}) {
      const found = [];
      for (const window of await helpers.otherWindows()) {
        const kind = await xclient(display, "xprop", ["-id", window.id, "_NET_WM_WINDOW_TYPE"]).catch(() => "");
        if (!kind.includes("_NET_WM_WINDOW_TYPE_DIALOG")) continue;
        if (titled && !titled.test(await xdotool("getwindowname", window.id).catch(() => ""))) continue;
        found.push(window);
      }
      return found;
    },

    // The first shown window besides the main one that satisfies `accept`.
    async waitForWindow(accept, message, timeoutMs = 15_000) {
      const main = await helpers.mainWindow();
      return waitUntil(async () => (await helpers.visibleWindows()).find((w) => w.id !== main && accept(w)),
        { timeoutMs, message });
    },

    // An open file dialog: a large window of the app other than the main one (menus and tooltips
    // are small).
    waitForDialog: () => helpers.waitForWindow((w) => w.width > 400 && w.height > 300, "a file dialog"),

    async waitForNoDialog() {
      const main = await helpers.mainWindow();
      await waitUntil(async () => !(await helpers.visibleWindows()).some((w) => w.id !== main && w.width > 400),
        { message: "the file dialog to close" });
    },

    // An open menu of the menu bar: a small window just below it.
    waitForMenu: () => helpers.waitForWindow((w) => w.width < 400 && w.y > 0 && w.y < 60, "an open menu"),

    // Only small windows count: a file dialog the menu item opens may sit as high as a menu.
    async waitForNoMenu() {
      const main = await helpers.mainWindow();
      await waitUntil(async () => !(await helpers.visibleWindows())
        .some((w) => w.id !== main && w.width < 400 && w.y > 0 && w.y < 60),
        { message: "the menu to close" });
    },

    focus: (windowId) => xdotool("windowfocus", "--sync", windowId),

    // Types `path` into the open dialog's location field and accepts it. The short pause lets the
    // field's completion settle; without it Return may act on a half-typed path. On a busy machine
    // the dialog may take the keys in another state than the one its first frame shows (its list
    // of recent files or a search, where the path in the field chooses nothing and Return does
    // nothing): while it stays open, the location field is asked for again, the path typed over
    // whatever it holds, and Return pressed again.
    async chooseInDialog(path, { location = "ctrl+l" } = {}) {
      const dialog = await helpers.waitForDialog();
      const open = async () => (await helpers.visibleWindows()).some((w) => w.id === dialog.id);
      const deadline = Date.now() + 30_000;
      for (let tries = 0; await open(); tries += 1) {
        if (Date.now() > deadline) throw new Error("timed out after 30000 ms waiting for the file dialog to close");
        // Focus fails once the dialog has gone: the loop then sees it closed.
        if (await helpers.focus(dialog.id).then(() => true, () => false)) {
          await xdotool("key", location, ...(tries > 0 ? ["ctrl+a"] : []));
          await xdotool("type", "--delay", "2", path);
          await sleep(500);
          await xdotool("key", "Return");
        }
        await waitUntil(async () => !(await open()), { timeoutMs: 5000 }).catch(() => {});
      }
    },

    // Waits until the window `id` is no longer shown (another window may have opened meanwhile).
    async waitForClosed(id, name) {
      await waitUntil(async () => !(await helpers.visibleWindows()).some((w) => w.id === id),
        { message: `${name} to close` });
    },

    async pressInDialog(...keys) {
      const dialog = await helpers.waitForDialog();
      await helpers.focus(dialog.id);
      await xdotool("key", ...keys);
      await helpers.waitForNoDialog();
    },

    // Sends the close request a window manager would send for the window's close button.
    closeWindow: (windowId) => xclient(display, join(helperDir, "close_window"), [windowId]),
  };
  return helpers;
}
