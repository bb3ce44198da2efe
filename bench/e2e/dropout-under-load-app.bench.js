// Gaps in the sound while the machine is busy: a steady 440 Hz tone on slot 1, fired by a real key,
// recorded at a private PulseAudio null sink, beside two native clients playing the same file under
// the same load (`pacat --latency-msec=20`, and `paplay` with its large buffer). Two loads:
// 1. four busy loops and a second instance of the app restoring eight 5-minute MP3s over and over
//    and playing them;
// 2. sixteen busy loops.
// A third native client, build/bench/rewrite_stream, shows the design that could hold at today's
// key to sound: it keeps 200 ms queued at the server and, at each cue (one a second), rewrites the
// queue from the server's read position; for it the bench also prints how long each cue took from
// the call to its first sample mixed at the server.
// For the app it also prints its audio threads' scheduling class and states, and for every
// recording how much CPU time the hypervisor took from this machine while it recorded. A gap is
// a stretch of more than 2 ms below 1% of full scale between the first and the last loud sample.
// Beside every recording, build/bench/stall_probe runs a thread on each core at a real-time
// priority above the app's audio and notes each wake-up 3 ms late or more: what delays it (the
// hypervisor, kernel work that cannot be preempted) delays any audio on the machine. Each gap that
// began within 150 ms after such a stall of 5 ms or more is counted as following one. The probe
// also notes each stretch of 3 ms or more in which a thread of the player or of the sound server
// waited for a core, and each gap names the threads that waited 5 ms or more just before it.
// Prints figures; asserts nothing. Needs pulseaudio and pulseaudio-utils, and a built tree.
// Run: node bench/e2e/dropout-under-load-app.bench.js [seconds] [latencies] [loads]
// (60 s by default; latencies, e.g. 40,80, adds a pacat run at each of these latencies in ms, to
// show how much buffer a native client needs under the same load; loads, 1 or 2, runs only that
// load).
import { spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { descendantsNamed, startAppSession } from "../../tests/support/app-session.js";
import { spawnGroup, stopGroup } from "../../tests/support/app/processes.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { gapsOf, hasSoundServer, RECORD_RATE, recordMonitorTimed, startSoundServer } from "../../tests/support/sound-server.js";
import { allThreads, audioThreads, describePolicies, sampleAudioThreads } from "./audio-threads.js";

const SECONDS = Number(process.argv[2] || 60);
const PACAT_LATENCIES = [20, ...(process.argv[3] ?? "").split(",").filter(Boolean).map(Number)];
const LOADS = (process.argv[4] ?? "1,2").split(",").map(Number);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const STALL_PROBE = new URL("../../build/bench/stall_probe", import.meta.url).pathname;
const REWRITE_STREAM = new URL("../../build/bench/rewrite_stream", import.meta.url).pathname;
// The queue the rewriting native stream keeps at the server, in ms.
const REWRITE_QUEUE_MS = 200;
// The helpers stamp with CLOCK_MONOTONIC, as process.hrtime does: this turns their stamps into
// performance.now() ms.
const MONOTONIC_TO_NOW = Number(process.hrtime.bigint()) / 1e6 - performance.now();
// A stall this long or longer, up to this long before a gap, counts as its cause.
const STALL_MS = 5;
const STALL_BEFORE_GAP_MS = 150;
const LOAD_SETTLES_MS = 10_000;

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
  }
  // This machine's hypervisor takes the most CPU time from it in the first seconds of a new load,
  // which would fall on the first recording (the app's) only.
  await sleep(LOAD_SETTLES_MS);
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

// Runs the stall probe for `seconds`, also watching the threads `watched` (a Map of thread id to
// name); stop() answers its late wake-ups as { at (performance.now() ms), lateMs, stealMs }, and
// per watched thread the longest stretch it waited for a core and how many stretches of 3 ms or
// more there were.
function startStallProbe(seconds, watched) {
  if (!existsSync(STALL_PROBE)) return async () => null;
  const probe = spawn(STALL_PROBE, [String(seconds), "50", "3", ...[...watched.keys()].map(String)], { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  probe.stdout.on("data", (chunk) => {
    out += chunk;
  });
  const closed = new Promise((done) => probe.once("close", done));
  return async () => {
    probe.kill("SIGTERM");
    await closed;
    const lines = out.trim().split("\n").map((line) => line.split(" "));
    const waits = lines.filter(([kind]) => kind === "wait").map(([, tid, at, ms]) =>
      ({ name: watched.get(Number(tid)), at: Number(at) - MONOTONIC_TO_NOW, ms: Number(ms) }));
    return {
      stalls: lines.filter(([kind]) => kind === "late").map(([, , at, late, steal]) =>
        ({ at: Number(at) - MONOTONIC_TO_NOW, lateMs: Number(late), stealMs: Number(steal) })),
      waits,
      threads: lines.filter(([kind]) => kind === "thread").map(([, tid, , longest]) => ({
        name: watched.get(Number(tid)),
        longestMs: Number(longest),
        stretches: waits.filter((wait) => wait.name === watched.get(Number(tid))).length,
      })),
    };
  };
}

// The sound server's threads, by thread id, with their names.
const serverThreads = (sound) => new Map([...allThreads(sound.pid)].map(([tid, name]) => [tid, `server ${name}`]));

// Records while `play` plays and until `stop`; `watched` answers, once playing, the player's threads
// whose waits the stall probe should also note.
async function recordWhile(sound, { play, stop, watched }) {
  const stopRecording = recordMonitorTimed(sound.env);
  await sleep(500);
  const before = cpuTicks();
  await play();
  const stopProbe = startStallProbe(SECONDS + 5, new Map([...watched(), ...serverThreads(sound)]));
  await sleep(SECONDS * 1000);
  await stop();
  const after = cpuTicks();
  await sleep(300);
  const probe = await stopProbe();
  const { samples, timeOf } = await stopRecording();
  const gaps = gapsOf(samples);
  if (!gaps) return null;
  // Sample i was mixed at mixedAt + i / rate: no piece can arrive before it was mixed, so the
  // earliest arrival, less the samples before it, bounds the mapping best.
  let mixedAt = Infinity;
  for (let i = 0; i < samples.length; i += RECORD_RATE / 100) mixedAt = Math.min(mixedAt, timeOf(i) - (i / RECORD_RATE) * 1000);
  for (const gap of gaps) {
    const at = mixedAt + (gap.start / RECORD_RATE) * 1000;
    const near = (event) => event.at <= at + 20 && event.at >= at - STALL_BEFORE_GAP_MS;
    gap.afterStall = probe?.stalls.some((stall) => stall.lateMs >= STALL_MS && near(stall));
    gap.afterWaits = [...new Set(probe?.waits.filter((wait) => wait.ms >= STALL_MS && near(wait)).map((wait) => wait.name))];
  }
  return Object.assign(gaps, {
    steal: (100 * (after.steal - before.steal)) / (after.all - before.all),
    probe,
    samples,
    mixedAt: (i) => mixedAt + (i / RECORD_RATE) * 1000,
  });
}

// How long each cue the rewriting stream fired took to be heard: from its "fire" line to the first
// sample of its burst (above 0.7 of full scale, which the tone alone never reaches). The
// recording's clock places a sample up to one block of the sink early (about 5 ms here, as the
// latency tool's calibration finds), so a cue mixed at once reads about -5 ms.
function describeCues(recorded, output) {
  if (!recorded) return "no tone recorded";
  const { samples, mixedAt } = recorded;
  const heard = [];
  let missed = 0;
  for (const line of output.split("\n").filter((text) => text.startsWith("fire "))) {
    const fired = Number(line.split(" ")[1]) - MONOTONIC_TO_NOW;
    const from = Math.max(0, Math.ceil(((fired - 50 - mixedAt(0)) * RECORD_RATE) / 1000));
    const to = Math.min(samples.length, from + RECORD_RATE);
    let i = from;
    while (i < to && Math.abs(samples[i]) <= 0.7 * 32767) i += 1;
    if (i < to) heard.push(mixedAt(i) - fired);
    else missed += 1;
  }
  heard.sort((a, b) => a - b);
  const median = heard.length ? heard[Math.floor(heard.length / 2)] : NaN;
  return `${heard.length} cues heard${missed ? `, ${missed} not` : ""}: median ${median.toFixed(1)} ms, longest ${
    Math.max(0, ...heard).toFixed(1)} ms`;
}

const describeGaps = (gaps) => {
  if (gaps === null) return "no tone recorded";
  const lengths = gaps.map((gap) => gap.ms);
  const waiters = gaps.flatMap((gap) => gap.afterWaits);
  const byWaiter = [...new Set(waiters)].map((name) => `${name} ×${waiters.filter((waiter) => waiter === name).length}`);
  const afterStall = gaps.probe ? `, ${gaps.filter((gap) => gap.afterStall).length} of them after a machine stall${
    byWaiter.length ? `, after a wait of ${byWaiter.join(", ")}` : ""}` : "";
  return `${gaps.length} gaps, ${Math.round(lengths.reduce((a, b) => a + b, 0))} ms silent, longest ${
    Math.round(Math.max(0, ...lengths))} ms${afterStall} (CPU time stolen by the hypervisor: ${gaps.steal.toFixed(1)}%)`;
};

// What the stall probe saw during a recording: how often and how long the machine kept a real-time
// thread from running.
const describeStalls = (gaps) => {
  const stalls = gaps?.probe?.stalls;
  if (!stalls) return "stall probe not built (cmake --build build --target stall_probe)";
  const count = (ms) => stalls.filter((stall) => stall.lateMs >= ms).length;
  const waits = gaps.probe.threads.map(({ name, longestMs, stretches }) =>
    `${name} ${longestMs.toFixed(1)} ms (${stretches} of 3 ms or more)`);
  return `a real-time thread woke late by 3 ms or more ${count(3)} times, ${count(10)} by 10 ms or more, longest ${
    Math.max(0, ...stalls.map((stall) => stall.lateMs)).toFixed(1)} ms; ${stalls.filter((stall) => stall.stealMs > 0).length
  } of them with steal time\n    longest wait for a core: ${waits.join(", ")}`;
};

function nativeClient(sound, command, args) {
  let child;
  let out = "";
  return {
    play: async () => {
      child = spawn(command, args, { env: { ...process.env, ...sound.env }, stdio: ["ignore", "pipe", "ignore"], detached: true });
      child.stdout.on("data", (chunk) => {
        out += chunk;
      });
      await sleep(100);
    },
    output: () => out,
    stop: async () => {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // already ended
      }
    },
    watched: () => new Map([...allThreads(child.pid)].map(([tid, name]) => [tid, `${command} ${name}`])),
  };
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
  ].filter((load, i) => LOADS.includes(i + 1))) {
    console.log(`== ${load.label}`);
    const stopLoad = await startLoad(load, sound, project);
    try {
      let sampled = [];
      let stopSampling = null;
      const appGaps = await recordWhile(sound, {
        play: async () => {
          await key("a");
          await sleep(300);
          stopSampling = sampleAudioThreads(webProcess);
        },
        stop: async () => {
          sampled = stopSampling();
          await key("Escape");
        },
        // The page's main thread too: a lock it holds while it waits for a core could silence the graph.
        watched: () => new Map([[webProcess, "app page main thread"], ...[...audioThreads(webProcess)].map(([tid, name]) => [tid, `app ${name}`])]),
      });
      console.log(`  app:          ${describeGaps(appGaps)}`);
      console.log(`    machine: ${describeStalls(appGaps)}`);
      console.log(`    audio threads: ${describePolicies(webProcess).join(", ")}`);
      for (const { name, states } of sampled) console.log(`    ${name}: states ${JSON.stringify(states)}`);
      for (const latency of PACAT_LATENCIES) {
        const pacat = await recordWhile(sound, nativeClient(sound, "pacat", [`--latency-msec=${latency}`, tone]));
        console.log(`  pacat ${latency} ms:${" ".repeat(Math.max(1, 5 - String(latency).length))}${describeGaps(pacat)}`);
        console.log(`    machine: ${describeStalls(pacat)}`);
      }
      if (existsSync(REWRITE_STREAM)) {
        const rewriting = nativeClient(sound, REWRITE_STREAM, [String(SECONDS + 5), String(REWRITE_QUEUE_MS)]);
        const rewritten = await recordWhile(sound, rewriting);
        console.log(`  native stream, ${REWRITE_QUEUE_MS} ms queue rewritten at each cue: ${describeGaps(rewritten)}`);
        console.log(`    cue to sound: ${describeCues(rewritten, rewriting.output())}`);
        console.log(`    machine: ${describeStalls(rewritten)}`);
      }
      const paplay = await recordWhile(sound, nativeClient(sound, "paplay", [tone]));
      console.log(`  paplay:       ${describeGaps(paplay)}`);
      console.log(`    machine: ${describeStalls(paplay)}`);
    } finally {
      await stopLoad();
    }
  }
} finally {
  await app?.close();
  sound.stop();
  files.cleanup();
}
