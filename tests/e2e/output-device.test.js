// The output device chosen in Audio > Output, at a private PulseAudio with two null sinks: the
// app's sound moves there at once, new streams of the app follow, and the choice is kept in the
// preferences. The device unplugged (its module unloaded), the sound goes on on the default sink
// without a gap over 0.5 s and the page is told why; plugged back, the sound returns to it. A
// sound server that restarts is found again, the board comes back in a new page and plays. The
// master fader's level is what the device gets.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startAppSession, waitUntil } from "../support/app-session.js";
import { chooseOutput } from "../support/audio-menu.js";
import { makeClipFileLater, tempFolder } from "../support/clips.js";
import {
  hasSoundServer, listenAcross as listenAcrossSinks, nullSinkModule, recordMonitorTimed, startSoundServer, steadyToneLevel,
  webEngineStreamSinks,
} from "../support/sound-server.js";

const TONE_HZ = 440;
const FIRST = { name: "trevalo_bench", description: "Null Output" };
const SECOND = { name: "trevalo_second", description: "Second" };
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

describe("the output device at a real sound server", { skip: !hasSoundServer() && "needs pulseaudio and pulseaudio-utils" }, () => {
  let files;
  let sound;
  let app;

  const pactl = (...args) => execFileSync("pactl", args, { env: { ...process.env, ...sound.env }, encoding: "utf8" });
  const appStreamSinks = () => webEngineStreamSinks(sound.env);
  const playingOn = (sink, message) => waitUntil(() => {
    const now = appStreamSinks();
    return now.length > 0 && now.every((name) => name === sink);
  }, { message });
  const listenAcross = (change, from, to, options = {}) =>
    listenAcrossSinks(sound.env, change, { from: from.name, to: to.name, frequency: TONE_HZ, ...options });

  const lastEvent = (check, message) => app.waitForEvents((list) => list.length > 0 && check(list.at(-1).payload), message)
    .then((list) => list.at(-1).payload);

  before(async () => {
    files = tempFolder("trevalo-e2e-output-");
    const tone = makeClipFileLater(files.dir, "tone.wav", { seconds: 20, frequency: TONE_HZ, amplitude: 0.3 });
    tone.catch(() => {});
    sound = await startSoundServer({ sinks: [SECOND] });
    app = await startAppSession({ env: sound.env });
    await app.recordEvents(["output-device"]);
    await app.session.executeAsync(async (path) => {
      const [slot] = window.trevaloPage.state.slots;
      await slot.loadFile(path);
      slot.settings.loop = true;
      slot.play();
    }, await tone);
    await playingOn(FIRST.name, "the tone on the default sink");
  });

  after(async () => {
    await app?.close();
    sound?.stop();
    files?.cleanup();
  });

  test("a page asks which device plays: the system default", async () => {
    const answer = await app.session.executeAsync(() => window.trevalo.core.invoke("output_device"));
    assert.deepEqual(answer, { name: FIRST.name, description: FIRST.description, chosen: null, available: true });
  });

  test("Audio > Output > Second moves the sound there at once and keeps the choice", async () => {
    await app.clearEvents();
    const heard = await listenAcross(() => chooseOutput(app, 2), FIRST, SECOND);
    console.log(`figure: silence switching devices from the menu ${heard.silenceMs?.toFixed(0)} ms`);
    assert.ok(heard.to > 1000 && heard.from < 100, JSON.stringify(heard));
    assert.ok(heard.silenceMs !== null && heard.silenceMs < 500, JSON.stringify(heard));
    assert.deepEqual(await lastEvent((payload) => payload.chosen === SECOND.name, "the event of the choice"),
      { name: SECOND.name, description: SECOND.description, chosen: SECOND.name, available: true });
    const preferences = JSON.parse(readFileSync(join(app.home, "config/trevalo/preferences.json"), "utf8"));
    assert.equal(preferences.outputDevice, SECOND.name);
  });

  // A media element opens a stream of its own as it loads, beside the board's.
  test("a new stream of the app goes to the chosen device as it appears", async () => {
    await app.session.execute(() => {
      const rate = 8000;
      const wav = new DataView(new ArrayBuffer(44 + rate * 2));
      const text = (at, value) => [...value].forEach((c, i) => wav.setUint8(at + i, c.charCodeAt(0)));
      text(0, "RIFF");
      wav.setUint32(4, 36 + rate * 2, true);
      text(8, "WAVEfmt ");
      [[16, 16, 4], [20, 1, 2], [22, 1, 2], [24, rate, 4], [28, rate * 2, 4], [32, 2, 2], [34, 16, 2], [40, rate * 2, 4]]
        .forEach(([at, value, size]) => (size === 4 ? wav.setUint32(at, value, true) : wav.setUint16(at, value, true)));
      text(36, "data");
      window.mediaElement = new Audio(URL.createObjectURL(new Blob([wav], { type: "audio/wav" })));
      window.mediaElement.load();
    });
    await waitUntil(() => {
      const now = appStreamSinks();
      return now.length === 2 && now.every((name) => name === SECOND.name);
    }, { message: "both streams on the second sink" });
    await app.session.execute(() => {
      window.mediaElement.removeAttribute("src");
      window.mediaElement.load();
    });
    await waitUntil(() => appStreamSinks().length === 1, { message: "the media element's stream gone" });
  });

  test("unplugged, the sound goes on on the default sink without a gap over 0.5 s; plugged back, it returns", async () => {
    await app.clearEvents();
    const module = pactl("list", "short", "modules").split("\n").find((line) => line.includes(`sink_name=${SECOND.name} `)).split("\t")[0];
    const gone = await listenAcross(() => pactl("unload-module", module), SECOND, FIRST, { fromGoes: true });
    console.log(`figure: silence when the chosen device goes ${gone.silenceMs?.toFixed(0)} ms`);
    assert.ok(gone.to > 1000, JSON.stringify(gone));
    assert.ok(gone.silenceMs !== null && gone.silenceMs < 500, JSON.stringify(gone));
    assert.deepEqual(await lastEvent((payload) => payload.notice, "the notice of the device gone"), {
      name: FIRST.name, description: FIRST.description, chosen: SECOND.name, available: false,
      notice: "The output device Second is gone: playing on the default device",
    });

    await app.clearEvents();
    const back = await listenAcross(() => pactl(...nullSinkModule(SECOND)), FIRST, SECOND, { toAppears: true });
    console.log(`figure: silence when the chosen device comes back at most ${back.silenceMs?.toFixed(0)} ms`);
    assert.ok(back.to > 1000 && back.from < 100, JSON.stringify(back));
    assert.ok(back.silenceMs !== null && back.silenceMs < 500, JSON.stringify(back));
    assert.deepEqual(await lastEvent((payload) => payload.notice, "the notice of the device back"), {
      name: SECOND.name, description: SECOND.description, chosen: SECOND.name, available: true,
      notice: "Playing on Second again",
    });
  });

  test("the master fader at -20 dB, set with Ctrl+Down, measures 20 dB lower at the device", async () => {
    const masterDb = () => app.session.execute(() => window.trevaloPage.board.masterLevelDb);
    const levelNow = async () => {
      const recording = recordMonitorTimed(sound.env, SECOND.name);
      await sleep(800);
      const { samples } = await recording();
      return steadyToneLevel(samples, TONE_HZ);
    };
    assert.equal(await masterDb(), 0);
    const full = await levelNow();
    try {
      await app.xdotool("key", "--delay", "20", ...Array(20).fill("ctrl+Down"));
      await waitUntil(async () => (await masterDb()) === -20, { message: "the master level at -20 dB" });
      const lowered = await levelNow();
      const db = 20 * Math.log10(lowered / full);
      console.log(`figure: the master level at -20 dB measured ${db.toFixed(2)} dB at the device`);
      assert.ok(Math.abs(db + 20) <= 0.5, `${full} then ${lowered}: ${db} dB`);
    } finally {
      // Back at 0 dB, and kept so (the page writes the level once the fader rests): the next
      // page, after the sound server's restart, starts at the level kept. Ctrl+0 is the master
      // level's alone: the playing cue bound to 0 is not fired again by it.
      const started = () => app.session.execute(() => window.trevaloPage.state.slots[0].startTime);
      await app.session.execute(() => window.trevaloPage.state.slots[0].setKey("Digit0"));
      const before = await started();
      await app.xdotool("key", "ctrl+0");
      await waitUntil(async () => (await masterDb()) === 0, { message: "the master level back at 0 dB" });
      assert.equal(await started(), before, "Ctrl+0 fired the cue on 0");
      const kept = () => JSON.parse(readFileSync(join(app.home, "config/trevalo/preferences.json"), "utf8")).masterLevelDb;
      await waitUntil(() => kept() === 0, { message: "the master level kept at 0 dB" });
    }
  });

  // Last: the web engine's audio does not reopen at a new server, so the host starts the page
  // again in a new web process, which brings the board back from the copy the host keeps, with
  // its standby, show mode and unsaved state as they were.
  test("a sound server that restarts is found again; the board comes back where it was and its cue's first press is heard", async () => {
    const board = () => app.session.execute(() => ({
      ready: window.trevaloPage.state.slots.slice(0, 2).every((slot) => slot.buffer),
      standby: window.trevaloPage.board.cueList.standby?.id ?? null,
      showMode: window.trevaloPage.board.showMode,
    }));
    await app.session.executeAsync(async (path) => {
      const [first, second] = window.trevaloPage.state.slots;
      await second.loadFile(path);
      first.setKey("KeyQ");
      if (!first.activeSource) first.play();
      window.trevaloPage.board.cueList.stand(second);
      window.trevaloPage.board.setShowMode(true);
    }, join(files.dir, "tone.wav"));
    assert.deepEqual(await board(), { ready: true, standby: 1, showMode: true });
    await waitUntil(() => app.session.execute(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText()),
      { message: "the board with the key handed to the host" });
    const window_ = await app.mainWindow();
    const title = await app.xdotool("getwindowname", window_);
    await app.clearEvents();
    const killed = await sound.kill();
    assert.deepEqual(await lastEvent((payload) => payload.notice, "the notice of no sound server"), {
      name: null, description: null, chosen: SECOND.name, available: false,
      notice: "No sound server: the board plays silently until one is there",
    });
    assert.equal(await app.session.execute(() => document.getElementById("output-device").textContent), "No sound output");
    await killed.start();
    const started = performance.now();
    await waitUntil(() => appStreamSinks().includes(SECOND.name), { timeoutMs: 20_000, message: "the new page's sound on Second" });
    const back = performance.now() - started;
    await waitUntil(() => app.log().includes("the sound server is back; restarting the page's web process"),
      { message: "the restart on the standard error stream" });
    // The new page's notice names the cue that stopped with the old page.
    assert.match(app.log(), /trevalo: The sound server came back: the board was reloaded to play on .*; stopped: 1 tone\.wav\n/);
    // The new page has brought the board back (the host says so once it hands the board over):
    // from then on one press of the cue's key is heard.
    await waitUntil(() => app.log().includes("the board is back in the new page"),
      { timeoutMs: 20_000, message: "the board back in the new page" });
    const ready = performance.now() - started;
    assert.equal(await app.xdotool("getwindowname", window_), title, "the title as it was");
    const recording = recordMonitorTimed(sound.env, SECOND.name);
    await recording.started;
    await sleep(300);
    await app.xdotool("key", "q");
    await sleep(1200);
    const level = steadyToneLevel((await recording()).samples, TONE_HZ);
    console.log(`figure: after the sound server restarted, the board's sound was back on Second in ${back.toFixed(0)} ms ` +
      `and its board ready in ${ready.toFixed(0)} ms; the cue's key pressed once then was heard at level ${level.toFixed(0)}`);
    assert.ok(level > 1000, `the cue fired once the board was back is heard: level ${level}`);
  });
});
