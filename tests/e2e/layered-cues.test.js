// The app at a real sound server: its audio threads at the priority the start-up line names, and
// cues that play over others heard together (a cue set to play over the others sounds together
// with the one already playing, and a cue that is not stops both).
import { readFileSync, readdirSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { descendantsNamed, startAppSession, waitUntil } from "../support/app-session.js";
import { makeClipFileLater, tempFolder } from "../support/clips.js";
import { RECORD_RATE, hasSoundServer, recordMonitor, startSoundServer, toneLevel } from "../support/sound-server.js";

const BED_HZ = 330;
const SLAM_HZ = 880;

describe("layered cues in the application", { skip: !hasSoundServer() && "needs pulseaudio and pulseaudio-utils" }, () => {
  let files;
  let sound;
  let app;
  let mainWindow;

  before(async () => {
    files = tempFolder("trevalo-e2e-layers-");
    // The clips are made while the sound server and the app start.
    const clips = Promise.all([
      makeClipFileLater(files.dir, "bed.wav", { seconds: 10, frequency: BED_HZ, amplitude: 0.3 }),
      makeClipFileLater(files.dir, "slam.wav", { seconds: 10, frequency: SLAM_HZ, amplitude: 0.3 }),
    ]);
    clips.catch(() => {});
    sound = await startSoundServer();
    app = await startAppSession({ env: sound.env });
    const [bed, slam] = await clips;
    mainWindow = await app.mainWindow();
    await app.session.executeAsync(async ([bedPath, slamPath]) => {
      const [first, second] = window.trevaloPage.state.slots;
      await first.loadFile(bedPath);
      await second.loadFile(slamPath);
      first.setKey("KeyA");
      second.setKey("KeyB");
      second.setPlaysOver(true);
    }, [bed, slam]);
  });

  after(async () => {
    await app?.close();
    sound?.stop();
    files?.cleanup();
  });

  // Presses `key` in the window, waits until the page sees the slots playing as `playing`, then
  // answers the levels of both tones in what the sound server mixed.
  async function pressAndListen(key, playing) {
    await app.focus(mainWindow);
    await app.xdotool("key", key);
    await app.session.waitFor((ids) => {
      const now = window.trevaloPage.state.slots.filter((slot) => slot.activeSource).map((slot) => slot.id);
      return JSON.stringify(now) === JSON.stringify(ids);
    }, { message: `slots ${playing} playing` }, playing);
    // 0.6 s of what the server mixes; the playback reaches it some tens of ms after it starts,
    // so only the last 0.3 s count.
    const stop = recordMonitor(sound.env);
    await new Promise((done) => setTimeout(done, 600));
    const samples = (await stop()).slice(-RECORD_RATE * 0.3);
    return { bed: toneLevel(samples, BED_HZ), slam: toneLevel(samples, SLAM_HZ) };
  }

  // Each thread of the app's web process: its name and scheduling policy (0 normal, 1 FIFO, 2 RR).
  function webThreads() {
    const [pid] = descendantsNamed(app.pid, "WebKitWebProces");
    return readdirSync(`/proc/${pid}/task`).map((tid) => {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      return { name: readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim(), policy: Number(stat.split(") ")[1].split(" ")[38]) };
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
    const alone = await pressAndListen("a", [0]);
    assert.ok(alone.bed > 1000 && alone.slam < 100, `the bed alone: ${JSON.stringify(alone)}`);
    const both = await pressAndListen("b", [0, 1]);
    assert.ok(both.bed > 1000 && both.slam > 1000, `both at once: ${JSON.stringify(both)}`);
    const again = await pressAndListen("a", [0]);
    assert.ok(again.bed > 1000 && again.slam < 100, `the bed alone again: ${JSON.stringify(again)}`);
    await app.xdotool("key", "Escape");
  });
});
