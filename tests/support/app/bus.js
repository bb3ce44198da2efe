// The app on its session bus, where GtkApplication publishes its menu bar (org.gtk.Menus) and its
// actions (org.gtk.Actions) under the application id's object path.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";

const run = promisify(execFile);
export const appObjectPath = "/app/trevalo/Trevalo";

// { call(objectPath, method, ...args) } on the bus name the process `pid` owns; `call` answers
// gdbus's GVariant text of the reply.
export async function appOnBus(pid) {
  const address = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0")
    .find((entry) => entry.startsWith("DBUS_SESSION_BUS_ADDRESS="))?.slice("DBUS_SESSION_BUS_ADDRESS=".length);
  assert.ok(address, "the application runs on a session bus");
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const gdbus = async (...args) => (await run("gdbus", ["call", "--session", ...args], { env })).stdout;
  const bus = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method"];
  const names = (await gdbus(...bus, "org.freedesktop.DBus.ListNames")).match(/:\d+\.\d+/g);
  let owner;
  for (const name of names) {
    const answer = await gdbus(...bus, "org.freedesktop.DBus.GetConnectionUnixProcessID", name).catch(() => "");
    if (answer.match(/uint32 (\d+)/)?.[1] === String(pid)) owner = name;
  }
  assert.ok(owner, "the application is connected to the session bus");
  return {
    call: (objectPath, method, ...args) => gdbus("--dest", owner, "--object-path", objectPath, "--method", method, ...args),
  };
}

// Activates the application action `name` (without its "app." prefix) as a desktop shell does.
export async function activateAppAction(pid, name) {
  const app = await appOnBus(pid);
  await app.call(appObjectPath, "org.gtk.Actions.Activate", name, "[]", "{}");
}
