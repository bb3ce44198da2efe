// The application started plainly, without a driver (or with one attached afterwards), and the
// test's own helper programs.
import { join } from "node:path";
import { Session } from "../webdriver.js";
import { startDisplay, xclient } from "./display.js";
import { freePort, startDriver } from "./driver.js";
import { environmentFor, makeHome } from "./environment.js";
import { appBinary, helperDir } from "./paths.js";
import { processTable, spawnGroup, stopGroup } from "./processes.js";
import { startedWith } from "./teardown.js";
import { waitUntil } from "./wait.js";
import { windowHelpers } from "./windows.js";

// The app, on a display of its own (or on the given DISPLAY value, which may name a display that
// does not exist). `exited` settles with the exit code and signal; `stderr` holds what it
// reported. `binary` runs another executable (an installed one) with `env` added to the
// environment. With `appName`, `binary` is a launcher (a desktop's "open with") that starts the
// app and may end before it: the app is then the process of that name in the launcher's process
// group, and `pid` is its (`exited` stays the launcher's). `home` gives the run's data, config
// and cache folders a home that outlives it, for a start that finds what an earlier one left.
export function launchApp({ args = [], display, cwd, binary = appBinary, env = {}, appName, home: kept } = {}) {
  return startedWith(async (teardown) => {
    const home = kept ?? makeHome(teardown);
    const screen = display === undefined ? await startDisplay() : null;
    if (screen) teardown.add(screen.close);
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
    const xdotool = (...xargs) => xclient(target, "xdotool", xargs);
    return {
      pid,
      display: target,
      exited: app.exited,
      stderr: () => stderr,
      xdotool,
      xprop: (...xargs) => xclient(target, "xprop", xargs),
      ...windowHelpers(xdotool, target, () => pid, describeApp),
      close: () => teardown.run(),
    };
  });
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
// has started a new page. `cwd` is the app's working directory.
export async function launchAttachableApp({ args = [], cwd } = {}) {
  const inspectorPort = await freePort();
  const app = await launchApp({ args: ["--automation", ...args], cwd,
    env: { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` } });
  return startedWith(async (teardown) => {
    teardown.add(() => app.close());
    await app.mainWindow();
    const driver = await startDriver({
      env: { ...process.env, DISPLAY: app.display },
      target: `127.0.0.1:${inspectorPort}`,
    });
    teardown.add(() => stopGroup(driver.child));
    let session = null;
    teardown.add(() => session?.delete().catch(() => {}));
    const attach = async () => {
      await session?.delete().catch(() => {});
      session = await waitUntil(() => Session.create(driver.url, { browserName: "trevalo" }, { timeoutMs: 5000 }).catch(() => false),
        { timeoutMs: 30_000, message: "a WebDriver session on the running app" });
      return session;
    };
    await attach();
    return {
      ...app,
      attach,
      session: () => session,
      close: () => teardown.run(),
    };
  });
}
