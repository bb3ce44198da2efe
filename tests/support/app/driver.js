// WebKitWebDriver in a process group of its own, on a port of its own.
import { createServer } from "node:net";
import { waitForDriver } from "../webdriver.js";
import { spawnGroup, stopGroup } from "./processes.js";

// A port that was free a moment ago.
export function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// A driver ready for sessions, as { url, child }. With `target`, it attaches to the remote
// inspector there instead of starting browsers; with `dbus`, it runs in a session bus of its own.
// The port may be taken between the look-up and the driver's start: then another is tried.
export async function startDriver({ cwd, env = process.env, dbus = false, target } = {}) {
  for (let attempt = 1; ; attempt += 1) {
    const port = await freePort();
    const command = ["WebKitWebDriver", `--port=${port}`];
    if (target) command.push(`--target=${target}`);
    if (dbus) command.unshift("dbus-run-session", "--");
    const child = spawnGroup(command[0], command.slice(1), { cwd, env, stdio: ["ignore", "pipe", "pipe"] });
    const url = `http://127.0.0.1:${port}`;
    try {
      await waitForDriver(url, { isAlive: () => child.exitCode === null });
      return { url, child };
    } catch (error) {
      await stopGroup(child);
      if (attempt === 3) throw new Error(`${error.message}\n${child.output}`);
    }
  }
}
