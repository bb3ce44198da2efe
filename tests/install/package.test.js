// The Debian package: built from the tree with CPack, inspected with dpkg-deb, then installed
// (CI runs as root), started as /usr/bin/trevalo with a project, and removed again so that later
// tests meet the system as it was.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { createDefaultSettings } from "../../page/src/engine/settings.js";
import { appBinary, repoRoot, startAppSession } from "../support/app-session.js";
import { makeClipFile, tempFolder } from "../support/clips.js";
import { appId, installedFiles, projectType } from "./layout.js";

const run = promisify(execFile);
const big = { maxBuffer: 64 * 1024 * 1024 };
// Waits for the dpkg lock rather than failing when another package run holds it.
const aptLock = ["-o", "DPkg::Lock::Timeout=300"];
// Rebuilt by the hicolor theme's trigger with gtk-update-icon-cache.
const iconCache = "/usr/share/icons/hicolor/icon-theme.cache";

// dpkg's status of a package ("install ok installed", "deinstall ok config-files", ...), or ""
// when dpkg has never heard of it.
async function packageStatus(name) {
  try {
    return (await run("dpkg-query", ["-W", "-f=${Status}", name])).stdout;
  } catch {
    return "";
  }
}

const isInstalled = async (name) => (await packageStatus(name)) === "install ok installed";
// Anything dpkg still holds of it: installed, half-installed, or its configuration.
const isKnown = async (name) => !/^$|not-installed$/.test(await packageStatus(name));

// The Debian package that owns each shared library the program names as NEEDED.
async function packagesOfLinkedLibraries(binary) {
  const { stdout } = await run("objdump", ["-p", binary], big);
  const sonames = [...stdout.matchAll(/^\s*NEEDED\s+(\S+)$/gm)].map((match) => match[1]);
  // One search for all of them: each one reads every package's file list.
  const { stdout: found } = await run("dpkg-query", ["-S", ...sonames.map((soname) => `*/${soname}`)], big);
  const lines = found.split("\n");
  // A soname may be in more than one package (libc6 and libc6-i386 both hold a libm.so.6): the
  // one that counts holds the file the loader picks.
  const { stdout: loaded } = await run("ldd", [binary], big);
  const pathOf = new Map([...loaded.matchAll(/^\s*(\S+) => (\S+)/gm)].map((match) => [match[1], match[2]]));
  const ownerOf = (soname) => {
    const candidates = lines.filter((line) => line.endsWith(`/${soname}`));
    const path = pathOf.get(soname);
    const exact = candidates.find((line) => path && (line.endsWith(`: ${path}`) || path.endsWith(line.split(": ")[1])));
    return (exact ?? candidates[0])?.split(":")[0];
  };
  return new Map(sonames.map((soname) => [soname, ownerOf(soname)]));
}

describe("Debian package", () => {
  let folder;
  let deb;

  before(async () => {
    folder = tempFolder("trevalo-package-");
    await run("cpack", ["-G", "DEB", "--config", join(repoRoot, "build/CPackConfig.cmake"), "-B", folder.dir],
      { cwd: join(repoRoot, "build"), ...big });
    deb = join(folder.dir, readdirSync(folder.dir).find((name) => name.endsWith(".deb")));
  });

  after(() => folder?.cleanup());

  test("holds the program, desktop entry, file type, metainfo and icons under /usr", async () => {
    const { stdout } = await run("dpkg-deb", ["--contents", deb], big);
    const paths = new Set(stdout.split("\n").map((line) => line.split(/\s+/)[5]).filter(Boolean));
    const missing = installedFiles.map((path) => `./usr/${path}`).filter((path) => !paths.has(path));
    assert.deepEqual(missing, []);
  });

  test("Depends names the package of every library the program links, and the decoding plugins", async () => {
    const { stdout } = await run("dpkg-deb", ["--field", deb, "Depends"]);
    const depends = new Set(stdout.trim().split(/,\s*/).map((item) => item.split(" ")[0]));
    // A library may come through the package that wraps it (libtag1v5 for libtag1v5-vanilla).
    const pulledIn = new Set(depends);
    for (const name of depends) {
      const { stdout: next } = await run("dpkg-query", ["-W", "-f=${Depends}", name]).catch(() => ({ stdout: "" }));
      for (const item of next.split(/[,|]\s*/)) pulledIn.add(item.trim().split(" ")[0]);
    }
    const owners = await packagesOfLinkedLibraries(appBinary);
    assert.ok(owners.has("libwebkit2gtk-4.1.so.0"), [...owners.keys()].join(" "));
    for (const [soname, owner] of owners) assert.ok(pulledIn.has(owner), `${owner} (${soname}) in ${stdout}`);
    for (const plugins of ["gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-libav"]) {
      assert.ok(depends.has(plugins), `${plugins} in ${stdout}`);
    }
  });

  test("describes itself and activates the desktop, MIME and icon cache triggers", async () => {
    const { stdout } = await run("dpkg-deb", ["--field", deb, "Package", "Section", "Description"]);
    assert.match(stdout, /^Package: trevalo$/m);
    assert.match(stdout, /^Section: sound$/m);
    assert.match(stdout, /^Description: sound-cue player for live shows\n .+/m);
    const { stdout: triggers } = await run("dpkg-deb", ["--info", deb, "triggers"]);
    const active = triggers.split("\n").map((line) => line.replace(/#.*/, "").trim()).filter(Boolean);
    assert.deepEqual(active.sort(), ["activate-noawait /usr/share/applications",
      "activate-noawait /usr/share/icons/hicolor", "activate-noawait /usr/share/mime/packages"]);
  });

  const cannotInstall = process.getuid() !== 0 ? "installing a package needs root (as in CI)" : false;

  describe("installed with apt-get", { skip: cannotInstall }, () => {
    let project;
    let clips;
    let attempted = false;

    before(async () => {
      // Someone's own installation is not the test's to replace or remove.
      assert.equal(await isKnown("trevalo"), false, "dpkg knows a trevalo package already; purge it to run this test");
      const env = { ...process.env, DEBIAN_FRONTEND: "noninteractive" };
      attempted = true;
      await run("apt-get", ["install", "-y", "-q", ...aptLock, deb], { env, ...big });

      // The restore loads the clips one after the other: the m4a first, so that a failed decode
      // (without the decoders the package depends on) is reported before the last name shows, and
      // the wait below ends on the report.
      clips = ["applause.m4a", "thunder.ogg"].map((name) => makeClipFile(folder.dir, name, { seconds: 0.5 }));
      project = join(folder.dir, "show.trv");
      const entries = clips.map((filePath, id) => ({
        id, filePath, key: `Digit${id + 1}`, settings: createDefaultSettings(), isMinimized: false,
        regionStart: null, regionEnd: null,
      }));
      writeFileSync(project, JSON.stringify(entries, null, 2));
    });

    after(async () => {
      // Also after a failed or half-done installation.
      if (attempted && (await isKnown("trevalo"))) {
        await run("apt-get", ["purge", "-y", "-q", ...aptLock, "trevalo"], big);
      }
    });

    test("the desktop knows it: project files typed, opened with it, its icon in the cache", async () => {
      // Configured, so every dependency was there.
      assert.ok(await isInstalled("trevalo"), await packageStatus("trevalo"));
      const env = { ...process.env, XDG_DATA_HOME: join(folder.dir, "data"), XDG_CONFIG_HOME: join(folder.dir, "config") };
      const { stdout: type } = await run("gio", ["info", "--attributes=standard::content-type", project], { env });
      assert.match(type, new RegExp(`standard::content-type: ${projectType.name}$`, "m"));
      const { stdout: handlers } = await run("gio", ["mime", projectType.name], { env });
      assert.match(handlers, new RegExp(`^Default application for .*: ${appId}\\.desktop$`, "m"));
      assert.ok(readFileSync(iconCache).includes(appId), `${appId} in ${iconCache}`);
    });

    describe("/usr/bin/trevalo started with a project", () => {
      let app;

      before(async () => {
        app = await startAppSession({ binary: "/usr/bin/trevalo", args: [project] });
      });

      after(async () => {
        await app?.close();
      });

      test("the page gets the project as the start-up file and reads it", async () => {
        const answers = await app.session.executeAsync(async () => {
          const path = await window.trevalo.core.invoke("get_startup_file");
          return { path, text: await window.trevalo.core.invoke("read_text_file", { path }) };
        });
        assert.deepEqual(answers, { path: project, text: readFileSync(project, "utf8") });
      });

      // The clips decode only with the GStreamer plugins the package depends on.
      test("the board shows the project's clips, decoded", async () => {
        const names = await app.session.waitFor((count) => {
          const { slots } = window.trevaloPage.state;
          const shown = [];
          for (let id = 0; id < count; id += 1) shown.push(document.getElementById(`slot-name-${id}`)?.textContent);
          const decoded = slots.slice(0, count).every((slot) => slot.buffer);
          const told = window.trevaloPage.notices().map((notice) => notice.text);
          if (told.length > 0) return told;
          return decoded && shown.every((name) => name && name !== "Empty") && shown;
        }, { timeoutMs: 30_000, message: "the project's clips decoded on the cards" }, clips.length);
        assert.deepEqual(names, ["applause.m4a", "thunder.ogg"]);
      });
    });

    test("removal takes the program, its menu entry and its file type away again", async () => {
      await run("apt-get", ["purge", "-y", "-q", ...aptLock, "trevalo"], big);
      assert.equal(await isKnown("trevalo"), false);
      const left = installedFiles.map((path) => `/usr/${path}`).filter((path) => existsSync(path));
      assert.deepEqual(left, []);
      const env = { ...process.env, XDG_DATA_HOME: join(folder.dir, "data"), XDG_CONFIG_HOME: join(folder.dir, "config") };
      const { stdout } = await run("gio", ["info", "--attributes=standard::content-type", project], { env });
      assert.doesNotMatch(stdout, new RegExp(projectType.name));
      const { stdout: handlers } = await run("gio", ["mime", projectType.name], { env });
      assert.doesNotMatch(handlers, new RegExp(appId));
      assert.ok(!readFileSync(iconCache).includes(appId), `${appId} still in ${iconCache}`);
    });
  });
});
