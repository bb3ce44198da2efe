// The silence a listener hears when the app's sound changes device, at a private PulseAudio with two
// null sinks and a steady tone looping on the board: from the last sound on one sink to the first
// on the other, recorded from both monitors (to within about 20 ms, parec's pieces).
// 1. Audio > Output chosen from the menu, back and forth;
// 2. the chosen device unplugged (its module unloaded: the server moves the sound to the default)
//    and plugged back (the sound returns to it; the new sink is recorded only once it exists, so
//    that figure is an upper bound).
// Prints figures; asserts nothing. Needs pulseaudio and pulseaudio-utils.
// Run: node bench/e2e/output-switch-app.bench.js [rounds]
import { execFileSync } from "node:child_process";
import { startAppSession } from "../../tests/support/app-session.js";
import { chooseOutput } from "../../tests/support/audio-menu.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { hasSoundServer, listenAcross, nullSinkModule, startSoundServer } from "../../tests/support/sound-server.js";

const ROUNDS = Number(process.argv[2] || 5);
const TONE_HZ = 440;
const FIRST = "trevalo_bench";
const SECOND = { name: "trevalo_second", description: "Second" };

if (!hasSoundServer()) {
  console.log("skipped: needs pulseaudio and pulseaudio-utils");
  process.exit(0);
}

const summary = (label, figures) => {
  const sorted = [...figures].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`${label}: median ${median.toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms ` +
    `(${figures.map((ms) => ms.toFixed(0)).join(", ")})`);
};

const files = tempFolder("trevalo-bench-output-");
const sound = await startSoundServer({ sinks: [SECOND] });
const pactl = (...args) => execFileSync("pactl", args, { env: { ...process.env, ...sound.env }, encoding: "utf8" });
const app = await startAppSession({ env: sound.env });
try {
  const clip = makeClipFile(files.dir, "tone.wav", { seconds: 30, frequency: TONE_HZ, amplitude: 0.3 });
  await app.session.executeAsync(async (path) => {
    const [slot] = window.trevaloPage.state.slots;
    await slot.loadFile(path);
    slot.settings.loop = true;
    slot.play();
  }, clip);
  const across = (change, from, to, options) => listenAcross(sound.env, change, { from, to, frequency: TONE_HZ, ...options });

  const chosen = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    chosen.push((await across(() => chooseOutput(app, 2), FIRST, SECOND.name)).silenceMs);
    chosen.push((await across(() => chooseOutput(app, 1), SECOND.name, FIRST)).silenceMs);
  }
  summary(`silence switching devices from Audio > Output (${chosen.length} switches)`, chosen);

  await chooseOutput(app, 2);
  const gone = [];
  const back = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const module = pactl("list", "short", "modules").split("\n").find((line) => line.includes(`sink_name=${SECOND.name} `)).split("\t")[0];
    gone.push((await across(() => pactl("unload-module", module), SECOND.name, FIRST)).silenceMs);
    back.push((await across(() => pactl(...nullSinkModule(SECOND)), FIRST, SECOND.name, { toAppears: true })).silenceMs);
  }
  summary(`silence when the chosen device is unplugged (${gone.length} times)`, gone);
  summary(`silence when it is plugged back, at most (${back.length} times)`, back);
} finally {
  await app.close();
  sound.stop();
  files.cleanup();
}
