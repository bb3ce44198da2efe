// Runs the real application for end-to-end tests: its own Xvfb display, its own temporary
// folders, the app either driven by WebKitWebDriver or started plainly, and a close() that ends
// every process started here (also after a failed start).
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Session, waitForDriver } from "./webdriver.js";

export const repoRoot = resolve(fileURLToPath(import.meta.url), "../../..");
export const appBinary = join(repoRoot, "build/trevalo");
export const helperDir = join(repoRoot, "build/tests/e2e/helpers");

// Timers that do not keep the test process alive once everything else is done.
const sleep = (ms) => new Promise((done) => setTimeout(done, ms).unref());

// Polls `check` (sync or async) until it answers something truthy, and answers that.
export async function waitUntil(check, { timeoutMs = 10_000, intervalMs = 50, message = "a condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${message}`);
    await sleep(intervalMs);
  }
}

// The app's exit ({ code, signal }), or a failure naming what it wrote when it has not ended
// within `timeoutMs`.
export function exitWithin(app, timeoutMs = 15_000) {
  let timer;
  return Promise.race([
    app.exited,
    new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error(`the app did not end within ${timeoutMs} ms:\n${app.stderr()}`)), timeoutMs);
    }),
  ]).finally(() => clearTimeout(timer));
}

// Process groups started here and not yet ended. Should the test process itself be stopped or
// crash, they are killed on the way out rather than left running.
const liveGroups = new Set();
function killLiveGroups() {
  for (const pid of liveGroups) signalGroup(pid, "SIGKILL");
}
process.on("exit", killLiveGroups);
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => {
    killLiveGroups();
    process.kill(process.pid, signal);
  });
}

// A child in its own process group, so that stopping it also ends whatever it started.
function spawnGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  liveGroups.add(child.pid);
  child.exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
  child.output = "";
  for (const stream of [child.stdout, child.stderr]) {
    stream?.setEncoding("utf8");
    stream?.on("data", (chunk) => {
      child.output += chunk;
    });
  }
  return child;
}

// Signals the group only while it still has members: process ids wrap around quickly on a busy
// machine, and the number of a group that is gone may already lead someone else's.
function signalGroup(pgid, signal) {
  const members = [...processTable().values()].some((entry) => entry.pgrp === pgid);
  if (!members) return;
  try {
    process.kill(-pgid, signal);
  } catch {
    // ended in the meantime
  }
}

// Ends a process group politely, then firmly.
export async function stopGroup(child, { graceMs = 3000 } = {}) {
  if (!child?.pid) return;
  if (child.exitCode === null && child.signalCode === null) signalGroup(child.pid, "SIGTERM");
  const ended = await Promise.race([child.exited.then(() => true), sleep(graceMs).then(() => false)]);
  // Members of the group may outlive its leader; they go as well.
  signalGroup(child.pid, "SIGKILL");
  if (!ended) await child.exited;
  liveGroups.delete(child.pid);
}

// Every process as /proc shows it: command name, parent, process group, start time and the CPU
// ticks (user + system) it has spent.
export function processTable() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The command name sits in parentheses and may hold blanks; the other fields follow it.
      const close = stat.lastIndexOf(")");
      const fields = stat.slice(close + 2).split(" ");
      table.set(Number(entry), {
        comm: stat.slice(stat.indexOf("(") + 1, close),
        ppid: Number(fields[1]),
        pgrp: Number(fields[2]),
        started: fields[19],
        ticks: Number(fields[11]) + Number(fields[12]),
      });
    } catch {
      // ended while we looked
    }
  }
  return table;
}

// Processes below `root` whose command name is `name`.
export function descendantsNamed(root, name) {
  const table = processTable();
  const found = [];
  for (const [pid, { comm }] of table) {
    if (comm !== name) continue;
    for (let up = table.get(pid)?.ppid; up; up = table.get(up)?.ppid) {
      if (up === root) {
        found.push(pid);
        break;
      }
    }
  }
  return found;
}

// A port that was free a moment ago.
function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Runs xdotool (or another X client) against `display` and answers its trimmed output.
function xclient(display, command, args, { timeoutMs = 15_000 } = {}) {
  return new Promise((done, fail) => {
    execFile(command, args.map(String), { env: { ...process.env, DISPLAY: display }, timeout: timeoutMs },
      (error, stdout, stderr) => {
        if (error) {
          error.message += `\n${stderr}`;
          fail(error);
        } else {
          done(stdout.trim());
        }
      });
  });
}

// An Xvfb server on a display number of its own choosing (-displayfd), answered once it accepts
// connections. -noreset: by default the server resets when its last client disconnects, and a
// client connecting in that moment (the app starting while a test polls with xdotool) is turned
// away with "cannot open display".
export async function startDisplay({ width = 1400, height = 1000 } = {}) {
  const server = spawnGroup("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`,
    "-nolisten", "tcp", "-noreset"], { stdio: ["ignore", "pipe", "pipe", "pipe"] });
  const number = await new Promise((done) => {
    let report = "";
    server.stdio[3].setEncoding("utf8");
    server.stdio[3].on("data", (chunk) => {
      report += chunk;
      if (report.includes("\n")) done(report.trim());
    });
    server.exited.then(() => done(null));
    setTimeout(() => done(null), 10_000).unref();
  });
  if (number === null) {
    await stopGroup(server);
    throw new Error(`Xvfb did not start: ${server.output}`);
  }
  const display = `:${number}`;
  return {
    display,
    width,
    height,
    xdotool: (...args) => xclient(display, "xdotool", args),
    describe: () => `Xvfb ${display}: ${server.exitCode ?? server.signalCode ?? "running"}; ${server.output}`,
    close: () => stopGroup(server),
  };
}

// The environment of everything started on `display`: per-run data, config, cache and runtime
// folders under `home`, so that nothing (recent files, caches) lands in the user's own.
// GSettings keep their values in memory: without a session bus the file chooser's dconf writes
// would only fill the log with warnings.
function environmentFor(display, home, extra = {}) {
  const env = {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
    ...extra,
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  for (const [name, folder] of [["XDG_DATA_HOME", "data"], ["XDG_CONFIG_HOME", "config"],
    ["XDG_CACHE_HOME", "cache"], ["XDG_RUNTIME_DIR", "runtime"]]) {
    env[name] = join(home, folder);
    mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  return env;
}

// The visible top-level window of `pid` titled exactly `title`, as an X window id.
// The main window: titled "Trevalo", or after the project and its unsaved changes ("• show.trv -
// Trevalo"); the app's own dialogs are titled "Trevalo" as well, so the largest such window wins.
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

// Stops its parts in the reverse order of their start; every step runs even if one fails.
class Teardown {
  #steps = [];

  add(step) {
    this.#steps.push(step);
  }

  async run() {
    const errors = [];
    for (const step of this.#steps.reverse()) {
      try {
        await step();
      } catch (error) {
        errors.push(error);
      }
    }
    this.#steps = [];
    if (errors.length) throw errors[0];
  }
}

// Driving the app's X windows: there is no window manager, so windows open at (0, 0), nothing
// gives them focus and nothing sends a close request unless the test does.
function windowHelpers(xdotool, display, pidOf, describeApp = () => "") {
  let mainWindow;
  const helpers = {
    // The app's main window (its X id), waiting for it to be shown.
    async mainWindow() {
      try {
        mainWindow ??= await findMainWindow(xdotool, pidOf());
      } catch (error) {
        const windows = await xdotool("search", "--name", ".").catch(() => "");
        const named = await Promise.all(windows.split("\n").filter(Boolean).map(async (id) =>
          `${id} "${await xdotool("getwindowname", id).catch(() => "?")}" pid ${
            await xdotool("getwindowpid", id).catch(() => "-")}`));
        error.message += `\nwindows on ${display}: ${named.join("; ")}\n${describeApp()}`;
        throw error;
      }
      return mainWindow;
    },

    async geometry(windowId) {
      const text = await xdotool("getwindowgeometry", "--shell", windowId);
      const value = Object.fromEntries(text.split("\n").map((line) => line.split("=")));
      return { x: Number(value.X), y: Number(value.Y), width: Number(value.WIDTH), height: Number(value.HEIGHT) };
    },

    // Every shown window of the app (main window, dialogs, open menus, tooltips).
    async visibleWindows() {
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
    // field's completion settle; without it Return may act on a half-typed path.
    async chooseInDialog(path, { location = "ctrl+l" } = {}) {
      const dialog = await helpers.waitForDialog();
      await helpers.focus(dialog.id);
      await xdotool("key", location);
      await xdotool("type", path);
      await sleep(500);
      await xdotool("key", "Return");
      await helpers.waitForNoDialog();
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

// The application driven by WebKitWebDriver on its own display. `args` follow "--automation";
// `cwd` is the app's working directory; `binary` is the executable to drive (an installed one,
// say, or an earlier build that a benchmark compares).
export async function startAppSession({ args = [], cwd, env = {}, dbus = false, binary = appBinary } = {}) {
  const teardown = new Teardown();
  try {
    const home = mkdtempSync(join(tmpdir(), "trevalo-e2e-"));
    teardown.add(() => rmSync(home, { recursive: true, force: true }));
    const screen = await startDisplay();
    teardown.add(screen.close);

    let driver;
    let baseUrl;
    for (let attempt = 1; !baseUrl; attempt += 1) {
      // The port may be taken between the look-up and the driver's start: try another.
      const port = await freePort();
      const command = ["WebKitWebDriver", `--port=${port}`];
      if (dbus) command.unshift("dbus-run-session", "--");
      driver = spawnGroup(command[0], command.slice(1), {
        cwd: cwd ?? home,
        env: environmentFor(screen.display, home, env),
        stdio: ["ignore", "pipe", "pipe"],
      });
      try {
        await waitForDriver(`http://127.0.0.1:${port}`, { isAlive: () => driver.exitCode === null });
        baseUrl = `http://127.0.0.1:${port}`;
      } catch (error) {
        await stopGroup(driver);
        if (attempt === 3) throw new Error(`${error.message}\n${driver.output}`);
      }
    }
    const runningDriver = driver;
    teardown.add(() => stopGroup(runningDriver));

    const session = await Session.create(baseUrl, {
      browserName: "trevalo",
      "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
    });
    const pid = descendantsNamed(driver.pid, "trevalo")[0];
    const started = processTable().get(pid)?.started;
    // Should the app outlive the end of its session (which closes it) and leave the driver's
    // process group, it still must not outlive the test. The start time tells it from a later
    // process that got the same id.
    teardown.add(() => {
      if (!pid || !started || processTable().get(pid)?.started !== started) return;
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // ended in the meantime
      }
    });
    teardown.add(() => session.delete().catch(() => {}));
    await session.waitFor(() => document.readyState === "complete" && Boolean(window.trevalo),
      { message: "the board page" });

    const pageHelpers = {
      // Shows the help page, which runs no page script of its own: the host's events and answers
      // reach only what the test registers there.
      async openHelpPage() {
        await session.navigate("app://localhost/help.html");
        await session.waitFor(() => document.readyState === "complete" && Boolean(window.trevalo),
          { message: "the help page" });
      },

      // Subscribes to host events through the real bridge; `events()` answers what arrived since
      // the subscription or the last `clearEvents()`.
      async recordEvents(names) {
        await session.executeAsync(async (list) => {
          window.__recorded = [];
          await Promise.all(list.map((name) => window.trevalo.event.listen(name,
            (event) => window.__recorded.push({ name, payload: event.payload }))));
        }, names);
      },

      events: () => session.execute(() => window.__recorded),

      clearEvents: () => session.execute(() => {
        window.__recorded.length = 0;
      }),

      // Waits until the recorded events satisfy `accept` and answers them.
      async waitForEvents(accept, message) {
        let last;
        try {
          return await waitUntil(async () => {
            last = await pageHelpers.events();
            return accept(last) && last;
          }, { message });
        } catch (error) {
          error.message += `; events so far: ${JSON.stringify(last)}`;
          throw error;
        }
      },
    };

    return {
      session,
      ...pageHelpers,
      display: screen.display,
      xdotool: screen.xdotool,
      xprop: (...args) => xclient(screen.display, "xprop", args),
      pid,
      home,
      ...windowHelpers(screen.xdotool, screen.display, () => pid, () => driver.output),
      // Output of the driver and the application (which writes to the driver's streams).
      log: () => driver.output,
      close: () => teardown.run(),
    };
  } catch (error) {
    await teardown.run().catch(() => {});
    throw error;
  }
}

// The application started plainly, without WebDriver, on a display of its own (or on the given
// DISPLAY value, which may name a display that does not exist). `exited` settles with the exit
// code and signal; `stderr` holds what it reported. `binary` runs another executable (an
// installed one) with `env` added to the environment. With `appName`, `binary` is a launcher (a
// desktop's "open with") that starts the app and may end before it: the app is then the process
// of that name in the launcher's process group, and `pid` is its (`exited` stays the launcher's).
export async function launchApp({ args = [], display, cwd, binary = appBinary, env = {}, appName } = {}) {
  const teardown = new Teardown();
  try {
    const home = mkdtempSync(join(tmpdir(), "trevalo-e2e-"));
    teardown.add(() => rmSync(home, { recursive: true, force: true }));
    let screen;
    if (display === undefined) {
      screen = await startDisplay();
      teardown.add(screen.close);
    }
    const target = display ?? screen.display;
    const app = spawnGroup(binary, args, {
      cwd: cwd ?? home,
      env: environmentFor(target, home, env),
      stdio: ["ignore", "pipe", "pipe"],
    });
    teardown.add(() => stopGroup(app));
    let stderr = "";
    app.stderr.on("data", (chunk) => {
      stderr += chunk;
    });
    const describeApp = () => `app ${app.pid}: exit ${app.exitCode ?? app.signalCode ?? "none yet"}; stderr: ${
      stderr}\n${screen?.describe() ?? ""}`;
    const pid = appName === undefined ? app.pid : await waitUntil(() => [...processTable()]
      .find(([, entry]) => entry.pgrp === app.pid && entry.comm === appName)?.[0],
    { timeoutMs: 15_000, message: `a process named ${appName} started by ${binary}` });
    return {
      pid,
      display: target,
      exited: app.exited,
      stderr: () => stderr,
      xdotool: (...xargs) => xclient(target, "xdotool", xargs),
      xprop: (...xargs) => xclient(target, "xprop", xargs),
      ...windowHelpers((...xargs) => xclient(target, "xdotool", xargs), target, () => pid, describeApp),
      close: () => teardown.run(),
    };
  } catch (error) {
    await teardown.run().catch(() => {});
    throw error;
  }
}

// Runs a helper program from build/tests/e2e/helpers on `display`, in its own process group.
// `lines` collects its standard output line by line.
export function startHelper(name, args, display) {
  const child = spawnGroup(join(helperDir, name), args, {
    env: { ...process.env, DISPLAY: display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.lines = () => child.output.split("\n").filter(Boolean);
  child.stop = () => stopGroup(child);
  return child;
}

// The application started on its own, with its remote inspector on a free port, and a WebDriver
// attached to it. A session the driver launched ends with the page's web process ("session
// deleted because of page crash"); this one can be attached again with `attach()` once the host
// has started a new page.
export async function launchAttachableApp({ args = [] } = {}) {
  const inspectorPort = await freePort();
  const app = await launchApp({ args: ["--automation", ...args], env: { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` } });
  let driver;
  try {
    await app.mainWindow();
    const driverPort = await freePort();
    driver = spawnGroup("WebKitWebDriver", [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
      env: { ...process.env, DISPLAY: app.display },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const baseUrl = `http://127.0.0.1:${driverPort}`;
    await waitForDriver(baseUrl, { isAlive: () => driver.exitCode === null });
    let session = null;
    const attach = async () => {
      await session?.delete().catch(() => {});
      session = await waitUntil(() => Session.create(baseUrl, { browserName: "trevalo" }, { timeoutMs: 5000 }).catch(() => false),
        { timeoutMs: 30_000, message: "a WebDriver session on the running app" });
      return session;
    };
    await attach();
    return {
      ...app,
      attach,
      session: () => session,
      async close() {
        await session?.delete().catch(() => {});
        await stopGroup(driver);
        await app.close();
      },
    };
  } catch (error) {
    if (driver) await stopGroup(driver);
    await app.close();
    throw error;
  }
}
