// A private PulseAudio server with a null sink, for tests and benchmarks that need the app to play
// into a real sound server: the server runs as long as its user, in a folder of its own, and what
// it mixes can be recorded from the sink's monitor.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitUntil } from "./app-session.js";

const SINK = "trevalo_bench";
export const RECORD_RATE = 48000;

export const hasSoundServer = () => ["pulseaudio", "parec", "pactl"].every((command) =>
  spawnSync("sh", ["-c", `command -v ${command}`]).status === 0);

// Starts the server; answers { env } (for the app and for pactl/parec), stop(), and restart(),
// which ends the server at once (as a crash would) and starts another on the same socket with the
// same sinks. With `realtime`, the server schedules its own threads as a desktop's does, where it
// may. `sinks` adds null sinks after the default one: [{ name, description }].
export async function startSoundServer({ realtime = false, sinks = [] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "trevalo-bench-pulse-"));
  const runtime = join(dir, "runtime");
  mkdirSync(join(dir, "home/.config/pulse"), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  const socket = join(runtime, "native");
  writeFileSync(join(dir, "default.pa"), [
    `load-module module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    `load-module module-null-sink sink_name=${SINK} rate=${RECORD_RATE} channels=2 norewinds=1`,
    ...sinks.map((sink) => nullSinkModule(sink).join(" ")),
    `set-default-sink ${SINK}`, ""].join("\n"));
  writeFileSync(join(dir, "home/.config/pulse/daemon.conf"), `default-sample-rate = ${RECORD_RATE}\nexit-idle-time = -1\n`);
  writeFileSync(join(dir, "client.conf"), "autospawn = no\n");
  const serverEnv = { ...process.env, HOME: join(dir, "home"), PULSE_RUNTIME_PATH: runtime, PULSE_STATE_PATH: runtime, XDG_RUNTIME_DIR: runtime };
  delete serverEnv.DISPLAY;
  const env = { PULSE_SERVER: `unix:${socket}`, PULSE_CLIENTCONFIG: join(dir, "client.conf") };
  const launch = () => spawn("pulseaudio", ["-n", "-F", join(dir, "default.pa"), "--daemonize=no", "--exit-idle-time=-1",
    "--use-pid-file=no", "--system=no", `--realtime=${realtime ? "yes" : "no"}`, `--high-priority=${realtime ? "yes" : "no"}`, "--log-target=stderr", "--log-level=error"],
  { env: serverEnv, stdio: "ignore", detached: true });
  const answers = () => spawnSync("pactl", ["info"], { env: { ...process.env, ...env } }).status === 0;
  let server = launch();
  const end = (signal) => {
    try {
      process.kill(-server.pid, signal);
    } catch {
      // already gone
    }
  };
  const stop = () => {
    end("SIGTERM");
    rmSync(dir, { recursive: true, force: true });
  };
  const started = () => waitUntil(answers, { timeoutMs: 15_000, intervalMs: 100, message: "the sound server" });
  try {
    await started();
  } catch (error) {
    stop();
    throw error;
  }
  const sound = {
    env,
    stop,
    pid: server.pid,
    // Kills the server; answers start(), which starts the next one and waits until it answers.
    async kill() {
      const ended = new Promise((resolve) => server.once("exit", resolve));
      end("SIGKILL");
      await ended;
      return {
        start: async () => {
          server = launch();
          sound.pid = server.pid;
          await started();
        },
      };
    },
  };
  return sound;
}

// The module arguments of a null sink like the default one, named `name`, described as
// `description`.
export function nullSinkModule({ name, description }) {
  return ["load-module", "module-null-sink", `sink_name=${name}`, `rate=${RECORD_RATE}`, "channels=2", "norewinds=1",
    `sink_properties=device.description=${description}`];
}

// Records the sink's monitor (mono, 16-bit, RECORD_RATE) until the returned stop() is called,
// which answers the samples as an Int16Array. `sink` is the default one unless named.
export function recordMonitor(env, sink = SINK) {
  const recording = recordMonitorTimed(env, sink);
  return async () => (await recording()).samples;
}

// Like recordMonitor, and stop() answers { samples, timeOf(i) }: when sample i reached this
// process, in performance.now() ms. A piece can arrive late (a busy machine runs this process
// late) but never before its samples were mixed, so the earliest arrival, less the samples
// before it, places the whole recording, at the server's steady rate. parec asks for 20 ms
// pieces, so two recordings compare to within about that, however late their pieces came.
export function recordMonitorTimed(env, sink = SINK) {
  const parec = spawn("parec", ["-d", `${sink}.monitor`, "--format=s16le", `--rate=${RECORD_RATE}`, "--channels=1",
    "--latency-msec=20", "--raw"], { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "ignore"] });
  const chunks = [];
  const ends = [];
  let bytes = 0;
  let markStarted;
  const started = new Promise((done) => (markStarted = done));
  parec.stdout.on("data", (chunk) => {
    markStarted();
    chunks.push(chunk);
    bytes += chunk.length;
    ends.push({ sample: Math.floor(bytes / 2), at: performance.now() });
  });
  const stop = async () => {
    parec.kill("SIGTERM");
    const ended = await new Promise((resolve) => {
      if (parec.exitCode !== null || parec.signalCode !== null) return resolve(true);
      const timer = setTimeout(() => resolve(false), 5000);
      parec.once("exit", () => {
        clearTimeout(timer);
        resolve(true);
      });
    });
    if (!ended) {
      parec.kill("SIGKILL");
      throw new Error("parec did not end within 5 s of being asked to");
    }
    const all = Buffer.concat(chunks);
    const samples = new Int16Array(all.buffer, all.byteOffset, Math.floor(all.length / 2));
    const start = ends.reduce((earliest, end) => Math.min(earliest, end.at - (end.sample / RECORD_RATE) * 1000), Infinity);
    const timeOf = (index) => start + (index / RECORD_RATE) * 1000;
    return { samples, timeOf };
  };
  // Settles once the recording has its first samples: from then on it hears the sink.
  stop.started = started;
  // The last `count` samples recorded so far, while the recording goes on.
  stop.latest = (count) => {
    const all = Buffer.concat(chunks);
    const samples = new Int16Array(all.buffer, all.byteOffset, Math.floor(all.length / 2));
    return samples.slice(Math.max(0, samples.length - count));
  };
  return stop;
}

// Listens to the sink until the last `windowMs` it mixed give levels (`levelsOf(samples)`) that
// `settled(levels)` accepts, and answers those levels; past `timeoutMs`, it answers the last
// window's levels for the caller to reject. The sound a page starts reaches the sink some tens of
// ms later, and later still on a busy machine: this waits for the mix the caller expects, whereas
// a sound that never comes or never stops still fails.
export async function listenUntil(env, levelsOf, settled, { windowMs = 300, timeoutMs = 5000 } = {}) {
  const recording = recordMonitorTimed(env);
  try {
    await recording.started;
    const count = Math.round((RECORD_RATE * windowMs) / 1000);
    let levels;
    await waitUntil(() => {
      const samples = recording.latest(count);
      if (samples.length < count) return false;
      levels = levelsOf(samples);
      return settled(levels);
    }, { timeoutMs, intervalMs: 50, message: "the mix" }).catch(() => {});
    return levels;
  } finally {
    await recording();
  }
}

// The sink (by name) of each stream of the web engine (the app's audio) at the server.
export function webEngineStreamSinks(env) {
  const pactl = (...args) => JSON.parse(execFileSync("pactl", ["-f", "json", ...args], { env: { ...process.env, ...env }, encoding: "utf8" }));
  const sinks = new Map(pactl("list", "sinks").map((sink) => [sink.index, sink.name]));
  return pactl("list", "sink-inputs")
    .filter((input) => input.properties["application.process.binary"] === "WebKitWebProcess")
    .map((input) => sinks.get(input.sink));
}

// Records the sinks named `from` and `to` while `change()` moves the web engine's streams from one
// to the other, until they all play on `to` and `settleMs` more; answers the level of `frequency`
// on each over the last half of that, and the silence between them (switchSilenceMs). A sink that
// `change` makes (`toAppears`) is recorded only from then on: the silence is then at most the
// figure. A sink that `change` removes (`fromGoes`) is heard up to the change only: the server moves
// a recording of a sink that goes to the default sink's monitor, which would then hear `to` too.
export async function listenAcross(env, change, { from, to, frequency, toAppears = false, fromGoes = false, settleMs = 400 }) {
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const recordings = [recordMonitorTimed(env, from)];
  if (!toAppears) recordings.push(recordMonitorTimed(env, to));
  // A recording that has not started yet would miss the sound before the change.
  await Promise.all(recordings.map((recording) => recording.started));
  await pause(200);
  await change();
  const changed = performance.now();
  if (toAppears) recordings.push(recordMonitorTimed(env, to));
  await waitUntil(() => {
    const now = webEngineStreamSinks(env);
    return now.length > 0 && now.every((name) => name === to);
  }, { message: `the app's sound on ${to}` });
  await pause(settleMs);
  const [heard, after] = await Promise.all(recordings.map((stop) => stop()));
  const before = fromGoes ? untilTime(heard, changed) : heard;
  const tail = (recording) => recording.samples.slice(-Math.round(RECORD_RATE * (settleMs / 2000)));
  return {
    silenceMs: switchSilenceMs(before, after),
    from: toneLevel(tail(heard), frequency),
    to: toneLevel(tail(after), frequency),
  };
}

// The part of a recording (see recordMonitorTimed) heard up to `time`.
function untilTime(recording, time) {
  // Samples lie at the server's steady rate from the first (see recordMonitorTimed).
  const count = Math.floor(((time - recording.timeOf(0)) / 1000) * RECORD_RATE) + 1;
  const end = Math.max(0, Math.min(recording.samples.length, count));
  return { samples: recording.samples.subarray(0, end), timeOf: recording.timeOf };
}

// The silence between a sound that stops in the recording `from` and goes on in `to`, in ms: from
// the last sound in `from` to the first sound in `to` after it (null when either has none).
export function switchSilenceMs(from, to, { floor = 328 } = {}) {
  let last = from.samples.length - 1;
  while (last >= 0 && Math.abs(from.samples[last]) <= floor) last -= 1;
  if (last < 0) return null;
  const stopped = from.timeOf(last);
  const first = to.samples.findIndex((v, i) => Math.abs(v) > floor && to.timeOf(i) >= stopped - 100);
  if (first < 0) return null;
  return Math.max(0, to.timeOf(first) - stopped);
}

// Every gap in a steady tone between its first and last loud sample: runs of more than 2 ms below
// 1% of full scale, each as { start (its first sample), ms } (null when nothing loud was recorded).
export function gapsOf(samples, { floor = 328, shortestMs = 2 } = {}) {
  const first = samples.findIndex((v) => Math.abs(v) > floor);
  if (first < 0) return null;
  let last = samples.length - 1;
  while (last > first && Math.abs(samples[last]) <= floor) last -= 1;
  const gaps = [];
  let run = 0;
  for (let i = first; i <= last; i += 1) {
    if (Math.abs(samples[i]) <= floor) run += 1;
    else {
      if ((run / RECORD_RATE) * 1000 > shortestMs) gaps.push({ start: i - run, ms: (run / RECORD_RATE) * 1000 });
      run = 0;
    }
  }
  return gaps;
}

// The longest run of near-silence (|sample| under `floor`) inside the recording, in ms, between
// the first and the last sound: a gap in a steady tone.
// The strength of `frequency` Hz in the samples (Goertzel), as an amplitude in sample units.
export function toneLevel(samples, frequency) {
  const w = (2 * Math.PI * frequency) / RECORD_RATE;
  const coefficient = 2 * Math.cos(w);
  let previous = 0;
  let beforePrevious = 0;
  for (const sample of samples) {
    const current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  return (2 * Math.sqrt(Math.max(0, power))) / samples.length;
}

// The level a tone of `frequency` Hz settled at by the end of a recording that may have dropouts
// (a busy machine): the median of the levels of the 50 ms windows of its last half, so that what
// the sound server still held from before the change does not move it, leaving out the windows
// with a gap in them (3 ms under a tenth of the loudest sample), which a median alone does not
// when a busy machine drops the sound often.
export function steadyToneLevel(samples, frequency) {
  const window = RECORD_RATE / 20;
  const half = samples.subarray(Math.floor(samples.length / 2));
  const quiet = 0.1 * half.reduce((most, v) => Math.max(most, Math.abs(v)), 0);
  const gapSamples = (3 * RECORD_RATE) / 1000;
  const hasGap = (part) => {
    let run = 0;
    for (const v of part) {
      run = Math.abs(v) < quiet ? run + 1 : 0;
      if (run >= gapSamples) return true;
    }
    return false;
  };
  const levels = [];
  for (let at = 0; at + window <= half.length; at += window) {
    const part = half.subarray(at, at + window);
    if (!hasGap(part)) levels.push(toneLevel(part, frequency));
  }
  levels.sort((a, b) => a - b);
  return levels[Math.floor(levels.length / 2)] ?? 0;
}

export function longestGapMs(samples, { floor = 200 } = {}) {
  const first = samples.findIndex((v) => Math.abs(v) >= floor);
  if (first < 0) return null;
  let last = samples.length - 1;
  while (last > first && Math.abs(samples[last]) < floor) last -= 1;
  let longest = 0;
  let run = 0;
  for (let i = first; i <= last; i += 1) {
    run = Math.abs(samples[i]) < floor ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  return (longest / RECORD_RATE) * 1000;
}
