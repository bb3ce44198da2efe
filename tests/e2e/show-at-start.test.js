// A show opened from the command line, in an app at a real sound server where there is one.
// Clips of a moved project: a show folder moved as a whole restores with every clip found beside
// the project, and File > Locate Missing Clips... loads the clips still missing from a folder the
// user picks. At the sound server: the app's audio threads at the priority the start-up line
// names, and cues that play over others heard together (a cue set to play over the others sounds
// together with the one already playing, and a cue that is not stops both).
import { mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { descendantsNamed, startAppSession, waitUntil } from "../support/app-session.js";
import { makeClipFile, makeClipFileLater, tempFolder } from "../support/clips.js";
import { hasSoundServer, listenUntil, startSoundServer, toneLevel } from "../support/sound-server.js";

const entry = (id, filePath) => ({ id, filePath, key: null, settings: {}, isMinimized: false, regionStart: null, regionEnd: null });

const BED_HZ = 330;
const SLAM_HZ = 880;
// The five cues of the show run with GO, each a tone of its own.
const CUE_HZ = [400, 520, 640, 760, 1000];
const withSound = hasSoundServer();

describe("a show opened at start-up", () => {
  let files;
  let sound;
  let app;
  let mainWindow;
  let moved;
  let layers;
  let cues;

  before(async () => {
    files = tempFolder("trevalo-e2e-start-");
    // The show as it was saved on one machine, then copied to a stick at another place.
    const original = join(files.dir, "home", "ana", "show");
    mkdirSync(join(original, "audio"), { recursive: true });
    const door = makeClipFile(join(original, "audio"), "door.wav", { seconds: 1 });
    const phone = makeClipFile(original, "phone.mp3", { seconds: 1 });
    writeFileSync(join(original, "show.trv"), JSON.stringify([entry(0, door), entry(1, phone), entry(2, null)]));
    moved = join(files.dir, "media", "usb", "show");
    mkdirSync(join(files.dir, "media", "usb"), { recursive: true });
    renameSync(original, moved);
    // The layered cues are made while the sound server and the app start.
    layers = Promise.all([
      makeClipFileLater(files.dir, "bed.wav", { seconds: 10, frequency: BED_HZ, amplitude: 0.3 }),
      makeClipFileLater(files.dir, "slam.wav", { seconds: 10, frequency: SLAM_HZ, amplitude: 0.3 }),
    ]);
    layers.catch(() => {});
    cues = Promise.all(CUE_HZ.map((frequency, i) =>
      makeClipFileLater(files.dir, `cue ${i + 1}.wav`, { seconds: 8, frequency, amplitude: 0.3 })));
    cues.catch(() => {});
    sound = withSound ? await startSoundServer() : null;
    app = await startAppSession({ args: [join(moved, "show.trv")], env: sound?.env ?? {} });
    mainWindow = await app.mainWindow();
  });

  after(async () => {
    await app?.close();
    sound?.stop();
    await layers?.catch(() => {});
    files?.cleanup();
  });

  describe("clips of a moved project", () => {
    // The page's reports stand in its notice area, with nothing to answer: each one seen is
    // counted, and the next is waited for.
    let reportsSeen = 0;
    async function awaitReport(message) {
      await app.session.waitFor((seen) => window.trevaloPage.notices().length > seen, { timeoutMs: 20_000, message }, reportsSeen);
      reportsSeen += 1;
      await waitUntil(async () => (await app.dialogs()).length === 0, { message: "no dialog open" });
    }

    test("a show folder moved as a whole restores with every clip found beside the project, and the board counts as changed", async () => {
      await awaitReport("the restore's report of clips found beside the project");
      const clips = await app.session.waitFor(() => {
        const now = window.trevaloPage.state.slots.map((slot) => [slot.filePath, Boolean(slot.buffer), slot.clipMissing]);
        return now[0][1] && now[1][1] && now;
      }, { timeoutMs: 20_000, message: "both clips decoded" });
      assert.deepEqual(clips.slice(0, 3), [
        [join(moved, "audio", "door.wav"), true, false],
        [join(moved, "phone.mp3"), true, false],
        [null, false, false],
      ]);
      await waitUntil(async () => (await app.xdotool("getwindowname", mainWindow)).startsWith("\u2022 "),
        { message: "the title to mark the board changed" });
    });

    test("File > Locate Missing Clips... loads the missing clips found in the chosen folder or below it", async () => {
      const elsewhere = join(files.dir, "elsewhere");
      mkdirSync(join(elsewhere, "act 1", "scene 2"), { recursive: true });
      makeClipFile(join(elsewhere, "act 1", "scene 2"), "bell.wav", { seconds: 1 });
      makeClipFile(elsewhere, "horn.ogg", { seconds: 1 });
      const project = JSON.stringify([entry(3, join(files.dir, "gone", "bell.wav")), entry(4, join(files.dir, "gone", "horn.ogg"))]);
      await app.session.execute((text) => {
        window.trevaloPage.restoreProjectFromData(text);
      }, project);
      await awaitReport("the restore's report of two missing clips");

      await app.focus(mainWindow);
      await app.xdotool("key", "F10");
      await app.waitForMenu();
      await app.xdotool("key", "Down", "Down", "Down", "Down", "Down", "Return");
      await app.waitForNoMenu();
      // The location names the folder, and Select chooses it; the report follows.
      const dialog = await app.waitForDialog();
      await app.focus(dialog.id);
      await app.xdotool("key", "ctrl+l");
      await app.xdotool("type", "--delay", "2", elsewhere);
      await app.xdotool("key", "alt+s");
      await awaitReport("the report of the located clips");
      const clips = await app.session.waitFor(() => {
        const now = window.trevaloPage.state.slots.map((slot) => [slot.filePath, Boolean(slot.buffer), slot.clipMissing]);
        return now[3][1] && now[4][1] && now;
      }, { timeoutMs: 20_000, message: "both located clips decoded" });
      assert.deepEqual(clips.slice(3, 5), [
        [join(elsewhere, "act 1", "scene 2", "bell.wav"), true, false],
        [join(elsewhere, "horn.ogg"), true, false],
      ]);
    });
  });

  describe("layered cues at a real sound server", { skip: !withSound && "needs pulseaudio and pulseaudio-utils" }, () => {
    before(async () => {
      const [bed, slam] = await layers;
      await app.session.executeAsync(async ([bedPath, slamPath]) => {
        const [first, second] = window.trevaloPage.state.slots;
        await first.loadFile(bedPath);
        await second.loadFile(slamPath);
        first.setKey("KeyA");
        second.setKey("KeyB");
        second.update({ playOver: true });
      }, [bed, slam]);
    });

    // Presses `key` in the window, waits until the page sees the slots playing as `playing`, then
    // answers the levels of both tones in what the sound server mixed, once they match `expected`
    // (or as they stand after 5 s).
    async function pressAndListen(key, playing, expected) {
      await app.focus(mainWindow);
      await app.xdotool("key", key);
      await app.session.waitFor((ids) => {
        const now = window.trevaloPage.state.slots.filter((slot) => slot.activeSource).map((slot) => slot.id);
        return JSON.stringify(now) === JSON.stringify(ids);
      }, { message: `slots ${playing} playing` }, playing);
      return listenUntil(sound.env, (samples) => ({ bed: toneLevel(samples, BED_HZ), slam: toneLevel(samples, SLAM_HZ) }), expected);
    }

    // Each thread of the app's web process: its name and scheduling policy (0 normal, 1 FIFO, 2 RR).
    function webThreads() {
      const [pid] = descendantsNamed(app.pid, "WebKitWebProces");
      return readdirSync(`/proc/${pid}/task`).flatMap((tid) => {
        try {
          const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
          return [{ name: readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim(), policy: Number(stat.split(") ")[1].split(" ")[38]) }];
        } catch (error) {
          // A thread that ended since the folder was listed.
          if (error.code === "ENOENT" || error.code === "ESRCH") return [];
          throw error;
        }
      });
    }

    test("the start-up line says which priority the audio got, and only the audio threads have it", async () => {
      const line = await waitUntil(() => app.log().split("\n").find((l) => l.startsWith("trevalo: audio at")),
        { message: "the audio priority line" });
      assert.match(line, /^trevalo: audio at (real-time priority \d+ (as this user may|through RealtimeKit)|normal priority: .+)$/);
      const isAudio = (name) => /^(webaudioSrc|threaded-ml)/.test(name);
      const expected = line.includes("real-time") ? 1 : 0;
      let threads = [];
      // The render, stream and sound server threads, each as the line says.
      await waitUntil(() => {
        threads = webThreads();
        const audio = threads.filter((t) => isAudio(t.name));
        return audio.length >= 3 && audio.every((t) => t.policy === expected);
      }, { message: `the audio threads as "${line}" says` }).catch((error) => {
        error.message += `: ${JSON.stringify(threads)}`;
        throw error;
      });
      // The engine raises its own input thread (EventDispatcher) round-robin where it may; the app
      // raises nothing but the audio threads.
      assert.deepEqual(threads.filter((t) => !isAudio(t.name) && t.policy === 1), [], "no other thread raised");
    });

    test("the second cue sounds over the first; a cue that plays alone stops both", async () => {
      const bedAlone = (levels) => levels.bed > 1000 && levels.slam < 100;
      const bothLoud = (levels) => levels.bed > 1000 && levels.slam > 1000;
      const alone = await pressAndListen("a", [0], bedAlone);
      assert.ok(bedAlone(alone), `the bed alone: ${JSON.stringify(alone)}`);
      const both = await pressAndListen("b", [0, 1], bothLoud);
      assert.ok(bothLoud(both), `both at once: ${JSON.stringify(both)}`);
      const again = await pressAndListen("a", [0], bedAlone);
      assert.ok(bedAlone(again), `the bed alone again: ${JSON.stringify(again)}`);
      await app.xdotool("key", "Escape");
    });

    test("a show of five cues run by Space alone is heard cue by cue, in order", async () => {
      const clips = await cues;
      await app.session.executeAsync(async (text) => {
        await window.trevaloPage.restoreProjectFromData(text);
      }, JSON.stringify(clips.map((filePath, id) => entry(id, filePath))));
      await app.session.waitFor(() => window.trevaloPage.board.cueList.standby?.id === 0, { message: "the first cue standing by" });
      const heard = [];
      for (const [id, hz] of CUE_HZ.entries()) {
        await app.focus(mainWindow);
        await app.xdotool("key", "space");
        await app.session.waitFor((cue) => {
          const now = window.trevaloPage.state.slots.filter((slot) => slot.activeSource).map((slot) => slot.id);
          return now.length === 1 && now[0] === cue;
        }, { message: `cue ${id + 1} alone playing` }, id);
        // The mix once this cue is heard alone: the one before it stopped at the sink too.
        const alone = (levels) => levels[id] > 1000 && levels.every((level, i) => i === id || level < 100);
        const levels = await listenUntil(sound.env, (samples) => CUE_HZ.map((other) => toneLevel(samples, other)), alone);
        heard.push(levels.map((level) => (level > 1000 ? "loud" : level < 100 ? "silent" : Math.round(level))));
        assert.ok(alone(levels), `cue ${id + 1} (${hz} Hz): ${JSON.stringify(heard)}`);
      }
      assert.equal(await app.session.execute(() => window.trevaloPage.board.cueList.ended), true);
      await app.xdotool("key", "Escape");
    });
  });
});
