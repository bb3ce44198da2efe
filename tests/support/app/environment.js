// Where a run's application lives: a temporary home and the environment pointing into it.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// A fresh folder for one run, removed by `teardown`.
export function makeHome(teardown) {
  const home = mkdtempSync(join(tmpdir(), "trevalo-e2e-"));
  teardown.add(() => rmSync(home, { recursive: true, force: true }));
  return home;
}

// The environment of everything started on `display`: per-run data, config, cache and runtime
// folders under `home`, so that nothing (recent files, caches) lands in the user's own.
// GSettings keep their values in memory: without a session bus the file chooser's dconf writes
// would only fill the log with warnings.
export function environmentFor(display, home, extra = {}) {
  const env = {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
    // GStreamer's list of plugins, made once and shared by every run (it writes the list whole
    // and in place of the old one, and makes it again when the plugins change): in a fresh cache
    // folder each start would first scan every plugin.
    GST_REGISTRY_1_0: join(tmpdir(), `trevalo-tests-gstreamer-registry-${process.getuid()}.bin`),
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
