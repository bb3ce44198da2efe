// An X display of the test's own (Xvfb) and the X clients run against it.
import { execFile } from "node:child_process";
import { spawnGroup, stopGroup } from "./processes.js";

// Runs xdotool (or another X client) against `display` and answers its trimmed output.
export function xclient(display, command, args, { timeoutMs = 15_000 } = {}) {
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

// The number the server reports on its descriptor 3 once it accepts connections, or null.
function displayNumberOf(server) {
  return new Promise((done) => {
    let report = "";
    server.stdio[3].setEncoding("utf8");
    server.stdio[3].on("data", (chunk) => {
      report += chunk;
      if (report.includes("\n")) done(report.trim());
    });
    server.exited.then(() => done(null));
    setTimeout(() => done(null), 10_000).unref();
  });
}

// An Xvfb server on a display number of its own choosing (-displayfd), answered once it accepts
// connections. -noreset: by default the server resets when its last client disconnects, and a
// client connecting in that moment (the app starting while a test polls with xdotool) is turned
// away with "cannot open display".
export async function startDisplay({ width = 1400, height = 1000 } = {}) {
  const server = spawnGroup("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`,
    "-nolisten", "tcp", "-noreset"], { stdio: ["ignore", "pipe", "pipe", "pipe"] });
  const number = await displayNumberOf(server);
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
