// `make install` into a temporary DESTDIR, checked with the distribution's own validators and
// tools, and the installed program started the way a file manager starts it for a project.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { launchApp, processEnded, repoRoot, waitUntil } from "../support/app-session.js";
import { tempFolder } from "../support/clips.js";
import { appId, iconSizes, installedFiles, pngSize, projectType } from "./layout.js";

const run = promisify(execFile);


describe("make install", () => {
  let folder;
  let prefix;
  let share;
  let desktopEnv;

  before(async () => {
    folder = tempFolder("trevalo-install-");
    const destdir = join(folder.dir, "root");
    // A make of its own, also when `make test` runs this: the outer make's job server is not
    // passed down to here.
    const env = { ...process.env };
    for (const name of ["MAKEFLAGS", "MFLAGS", "MAKELEVEL"]) delete env[name];
    await run("make", ["--no-print-directory", "install", "PREFIX=/usr", `DESTDIR=${destdir}`],
      { cwd: repoRoot, env, maxBuffer: 16 * 1024 * 1024 });
    prefix = join(destdir, "usr");
    share = join(prefix, "share");
    // A desktop session that knows the installed tree and nothing of the user's own settings.
    const home = join(folder.dir, "home");
    for (const dir of ["data", "config"]) mkdirSync(join(home, dir), { recursive: true });
    desktopEnv = {
      ...process.env,
      PATH: `${join(prefix, "bin")}:${process.env.PATH}`,
      XDG_DATA_DIRS: `${share}:/usr/share`,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      GIO_USE_VFS: "local",
    };
  });

  after(() => folder?.cleanup());

  test("puts the program, desktop entry, file type, metainfo and icons under the prefix", () => {
    const missing = installedFiles.filter((path) => !existsSync(join(prefix, path)));
    assert.deepEqual(missing, []);
  });

  test("renders the application and project icons at every size", () => {
    for (const [context, name] of [["apps", appId], ["mimetypes", projectType.icon]]) {
      for (const size of iconSizes) {
        const png = readFileSync(join(share, `icons/hicolor/${size}x${size}/${context}/${name}.png`));
        assert.deepEqual(pngSize(png), [size, size], `${context}/${name} at ${size}`);
      }
    }
  });

  test("the desktop entry passes desktop-file-validate", async () => {
    const path = join(share, `applications/${appId}.desktop`);
    const { stdout, stderr } = await run("desktop-file-validate", [path]);
    assert.equal(stdout + stderr, "");
    const entry = Object.fromEntries(readFileSync(path, "utf8").split("\n")
      .filter((line) => line.includes("=")).map((line) => line.split(/=(.*)/s).slice(0, 2)));
    assert.equal(entry.Exec, "trevalo %f");
    assert.equal(entry.Icon, appId);
    assert.equal(entry.StartupWMClass, appId);
    assert.equal(entry.MimeType, `${projectType.name};`);
    assert.equal(entry.Categories, "AudioVideo;Audio;Player;");
  });

  test("the metainfo passes appstreamcli validate", async () => {
    const path = join(share, `metainfo/${appId}.metainfo.xml`);
    await run("appstreamcli", ["validate", "--no-net", "--strict", path]);
  });

  test("update-mime-database types a .trv file as a Trevalo project, a kind of JSON", async () => {
    await run("update-mime-database", [join(share, "mime")]);
    const subclasses = readFileSync(join(share, "mime/subclasses"), "utf8").split("\n");
    assert.ok(subclasses.includes(`${projectType.name} application/json`), subclasses.join("\n"));
    // [file name, type]: the glob is case-sensitive like the program's start-up argument lookup.
    const cases = [["show.trv", projectType.name], ["SHOW.TRV", "text/plain"]];
    for (const [name, type] of cases) {
      const path = join(folder.dir, name);
      writeFileSync(path, "[]");
      const { stdout } = await run("gio", ["info", "--attributes=standard::content-type", path], { env: desktopEnv });
      assert.match(stdout, new RegExp(`standard::content-type: ${type.replace("+", "\\+")}$`, "m"), name);
    }
  });

  test("a double-clicked project starts the installed program with it, in a window with the app's icon", async () => {
    await run("update-desktop-database", [join(share, "applications")]);
    const { stdout } = await run("gio", ["mime", projectType.name], { env: desktopEnv });
    assert.match(stdout, new RegExp(`^Default application for .*: ${appId}\\.desktop$`, "m"));

    const project = join(folder.dir, "double-clicked.trv");
    writeFileSync(project, "[]");
    const app = await launchApp({ binary: "gio", args: ["open", project], env: desktopEnv, appName: "trevalo" });
    try {
      const window = await app.mainWindow();
      assert.equal(readlinkSync(`/proc/${app.pid}/exe`), join(prefix, "bin/trevalo"));
      // %f hands the file over as the one argument, which the start-up project lookup takes.
      const argv = readFileSync(`/proc/${app.pid}/cmdline`, "utf8").split("\0").filter(Boolean);
      assert.deepEqual(argv.slice(1), [project]);
      assert.equal(await app.xprop("-id", window, "WM_CLASS"), `WM_CLASS(STRING) = "${appId}", "${
        appId[0].toUpperCase()}${appId.slice(1)}"`);
      // The theme lookup of the icon name found the installed icon: GTK hands its pixels to X.
      assert.match(await app.xprop("-id", window, "_NET_WM_ICON"), /Icon \((\d+) x \1\)/);
      await app.closeWindow(window);
      // The launcher ended first, so the program's parent is whoever reaps orphans.
      await waitUntil(() => processEnded(app.pid), { message: "the program to end" });
    } finally {
      await app.close();
    }
  });
});
