// The output device chosen in Audio > Output, at a private PulseAudio with two null sinks: the
// app's sound moves there at once, new streams of the app follow, and the choice is kept in the
// preferences. The device unplugged (its module unloaded), the sound goes on on the default sink
// without a gap over 0.5 s and the page is told why; plugged back, the sound returns to it. A
// sound server that restarts is found again and the page is told.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startAppSession, waitUntil } from "../support/app-session.js";
import { chooseOutput } from "../support/audio-menu.js";
import { makeClipFileLater, tempFolder } from "../support/clips.js";
import {
  hasSoundServer, listenAcross as listenAcrossSinks, nullSinkModule, startSoundServer, webEngineStreamSinks,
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
    const gone = await listenAcross(() => pactl("unload-module", module), SECOND, FIRST);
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

  // Last: WebKitGTK's audio does not come back with a restarted server (see the figure line).
  test("a sound server that restarts is found again, and the page is told both ways", async () => {
    await app.clearEvents();
    const killed = await sound.kill();
    assert.deepEqual(await lastEvent((payload) => payload.notice, "the notice of no sound server"), {
      name: null, description: null, chosen: SECOND.name, available: false,
      notice: "No sound server: the board plays silently until one is there",
    });
    await app.clearEvents();
    await killed.start();
    assert.deepEqual(await lastEvent((payload) => payload.notice, "the notice of the server back"), {
      name: SECOND.name, description: SECOND.description, chosen: SECOND.name, available: true,
      notice: "The sound server is back: output on Second",
    });
    const answer = await app.session.executeAsync(() => window.trevalo.core.invoke("output_device"));
    assert.deepEqual(answer, { name: SECOND.name, description: SECOND.description, chosen: SECOND.name, available: true });
    await sleep(1000);
    const clock = await app.session.execute(() => window.trevaloPage.state.audioContext.currentTime);
    await sleep(500);
    const moved = (await app.session.execute(() => window.trevaloPage.state.audioContext.currentTime)) - clock;
    console.log(`figure: after the restart the web engine has ${appStreamSinks().length} streams and its audio clock moved ` +
      `${(moved * 1000).toFixed(0)} ms in 500 ms`);
  });
});
