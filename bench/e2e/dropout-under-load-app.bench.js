// Gaps in the sound while the machine is busy: a steady 440 Hz tone on slot 1, fired by a real key,
// recorded at a private PulseAudio null sink, beside two native clients playing the same file under
// the same load (`pacat --latency-msec=20`, and `paplay` with its large buffer). Two loads:
// 1. four busy loops and a second instance of the app restoring eight 5-minute MP3s over and over
//    and playing them;
// 2. sixteen busy loops.
// For the app it also prints what its audio threads waited on (run delay: runnable but without a
// core) and their scheduling class, and how much CPU time the hypervisor took from this machine
// while it recorded. A gap is a stretch of more than 2 ms below 1% of full scale
// between the first and the last loud sample.
// Prints figures; asserts nothing. Needs pulseaudio and pulseaudio-utils.
// Run: node bench/e2e/dropout-under-load-app.bench.js [seconds] (60 by default)
import { spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { descendantsNamed, startAppSession } from "../../tests/support/app-session.js";
import { spawnGroup, stopGroup } from "../../tests/support/app/processes.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { gapsOf, hasSoundServer, recordMonitor, startSoundServer } from "../../tests/support/sound-server.js";
import { describePolicies, sampleAudioThreads } from "./audio-threads.js";

const SECONDS = Number(process.argv[2] || 60);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

if (!hasSoundServer()) {
  console.log("skipped: needs pulseaudio and pulseaudio-utils");
  process.exit(0);
}

// Runs in the second app's page: restores the project, plays its eight slots for a while, and
// again, until the page is told to stop.
function churn(project) {
  window.__churning = true;
  (async () => {
    const { state, restoreProjectFromData } = window.trevaloPage;
    while (window.__churning) {
      await restoreProjectFromData(project);
      for (const slot of state.slots.slice(0, 8)) slot.play();
      await new Promise((done) => setTimeout(done, 3000));
    }
  })();
}

async function startLoad({ busy, secondApp }, sound, project) {
  const loops = [...Array(busy)].map(() => spawnGroup("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
  let other = null;
  if (secondApp) {
    other = await startAppSession({ env: sound.env });
    await other.session.execute(churn, project);
    await sleep(2000);
  }
  return async () => {
    await other?.close();
    await Promise.all(loops.map((loop) => stopGroup(loop)));
  };
}

// The machine's CPU time in ticks: all of it, and what the hypervisor took from this virtual
// machine (steal), which no priority inside it can win back.
function cpuTicks() {
  const fields = readFileSync("/proc/stat", "utf8").split("\n")[0].trim().split(/\s+/).slice(1).map(Number);
  return { all: fields.reduce((a, b) => a + b, 0), steal: fields[7] ?? 0 };
}

async function recordWhile(sound, play, stop) {
  const stopRecording = recordMonitor(sound.env);
  await sleep(500);
  const before = cpuTicks();
  await play();
  await sleep(SECONDS * 1000);
  await stop();
  const after = cpuTicks();
  await sleep(300);
  const gaps = gapsOf(await stopRecording());
  return gaps && Object.assign(gaps, { steal: (100 * (after.steal - before.steal)) / (after.all - before.all) });
}

const describeGaps = (gaps) => gaps === null ? "no tone recorded"
  : `${gaps.length} gaps, ${Math.round(gaps.reduce((a, b) => a + b, 0))} ms silent, longest ${
    Math.round(Math.max(0, ...gaps))} ms (CPU time stolen by the hypervisor: ${gaps.steal.toFixed(1)}%)`;

function nativeClient(sound, command, args) {
  let child;
  return [
    async () => {
      child = spawn(command, args, { env: { ...process.env, ...sound.env }, stdio: "ignore", detached: true });
    },
    async () => {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // already ended
      }
    },
  ];
}

const files = tempFolder("trevalo-bench-dropout-");
const sound = await startSoundServer({ realtime: true });
let app;
try {
  const tone = makeClipFile(files.dir, "tone.wav", { seconds: SECONDS + 30, frequency: 440, amplitude: 0.5 });
  const clips = [...Array(8).keys()].map((i) =>
    makeClipFile(files.dir, `cue ${i + 1}.mp3`, { seconds: 300, frequency: 220 + 110 * i }));
  const project = JSON.stringify(clips.map((filePath, id) => ({ id, filePath, key: null, settings: {} })));
  writeFileSync(join(files.dir, "eight.trv"), project);

  app = await startAppSession({ env: sound.env });
  await app.session.executeAsync(async (path) => {
    const slot = window.trevaloPage.state.slots[0];
    await slot.loadFile(path);
    slot.setKey("KeyA");
    document.activeElement?.blur();
  }, tone);
  const window = await app.mainWindow();
  const key = (name) => app.xdotool("windowfocus", "--sync", window, "key", name);
  const [webProcess] = descendantsNamed(app.pid, "WebKitWebProces");
  const startupLine = app.log().split("\n").find((line) => line.startsWith("trevalo: audio")) ?? "(no audio priority line)";
  console.log(`${SECONDS} s of a 440 Hz tone; app: ${startupLine.trim()}`);
  console.log(`sound server threads: ${[...new Set(describePolicies(sound.pid, { all: true }))].join(", ")}`);

  for (const load of [
    { label: "4 busy loops + a second app restoring eight 5-minute MP3s and playing", busy: 4, secondApp: true },
    { label: "16 busy loops", busy: 16, secondApp: false },
  ]) {
    console.log(`== ${load.label}`);
    const stopLoad = await startLoad(load, sound, project);
    try {
      let sampled = [];
      let stopSampling = null;
      const appGaps = await recordWhile(sound, async () => {
        await key("a");
        await sleep(300);
        stopSampling = sampleAudioThreads(webProcess);
      }, async () => {
        sampled = stopSampling();
        await key("Escape");
      });
      console.log(`  app:          ${describeGaps(appGaps)}`);
      console.log(`    audio threads: ${describePolicies(webProcess).join(", ")}`);
      for (const { name, longestMs, totalMs, states } of sampled) {
        console.log(`    ${name}: run delay longest ${longestMs.toFixed(1)} ms per 5 ms sample, ${Math.round(totalMs)} ms in all; states ${JSON.stringify(states)}`);
      }
      const pacat = await recordWhile(sound, ...nativeClient(sound, "pacat", ["--latency-msec=20", tone]));
      console.log(`  pacat 20 ms:  ${describeGaps(pacat)}`);
      const paplay = await recordWhile(sound, ...nativeClient(sound, "paplay", [tone]));
      console.log(`  paplay:       ${describeGaps(paplay)}`);
    } finally {
      await stopLoad();
    }
  }
} finally {
  await app?.close();
  sound.stop();
  files.cleanup();
}
