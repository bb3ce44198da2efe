// A private PulseAudio server with a null sink, for tests and benchmarks that need the app to play
// into a real sound server: the server runs as long as its user, in a folder of its own, and what
// it mixes can be recorded from the sink's monitor.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitUntil } from "./app-session.js";

const SINK = "trevalo_bench";
export const RECORD_RATE = 48000;

export const hasSoundServer = () => ["pulseaudio", "parec", "pactl"].every((command) =>
  spawnSync("sh", ["-c", `command -v ${command}`]).status === 0);

// Starts the server; answers { env } (for the app and for pactl/parec) and stop(). With
// `realtime`, the server schedules its own threads as a desktop's does, where it may.
export async function startSoundServer({ realtime = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "trevalo-bench-pulse-"));
  const runtime = join(dir, "runtime");
  mkdirSync(join(dir, "home/.config/pulse"), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  const socket = join(runtime, "native");
  writeFileSync(join(dir, "default.pa"), [
    `load-module module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    `load-module module-null-sink sink_name=${SINK} rate=${RECORD_RATE} channels=2 norewinds=1`,
    `set-default-sink ${SINK}`, ""].join("\n"));
  writeFileSync(join(dir, "home/.config/pulse/daemon.conf"), `default-sample-rate = ${RECORD_RATE}\nexit-idle-time = -1\n`);
  writeFileSync(join(dir, "client.conf"), "autospawn = no\n");
  const serverEnv = { ...process.env, HOME: join(dir, "home"), PULSE_RUNTIME_PATH: runtime, PULSE_STATE_PATH: runtime, XDG_RUNTIME_DIR: runtime };
  delete serverEnv.DISPLAY;
  const server = spawn("pulseaudio", ["-n", "-F", join(dir, "default.pa"), "--daemonize=no", "--exit-idle-time=-1",
    "--use-pid-file=no", "--system=no", `--realtime=${realtime ? "yes" : "no"}`, `--high-priority=${realtime ? "yes" : "no"}`, "--log-target=stderr", "--log-level=error"],
  { env: serverEnv, stdio: "ignore", detached: true });
  const env = { PULSE_SERVER: `unix:${socket}`, PULSE_CLIENTCONFIG: join(dir, "client.conf") };
  const stop = () => {
    try {
      process.kill(-server.pid, "SIGTERM");
    } catch {
      // already gone
    }
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    await waitUntil(() => spawnSync("pactl", ["info"], { env: { ...process.env, ...env } }).status === 0,
      { timeoutMs: 15_000, intervalMs: 100, message: "the sound server" });
  } catch (error) {
    stop();
    throw error;
  }
  return { env, stop, pid: server.pid };
}

// Records the sink's monitor (mono, 16-bit, RECORD_RATE) until the returned stop() is called,
// which answers the samples as an Int16Array.
export function recordMonitor(env) {
  const parec = spawn("parec", ["-d", `${SINK}.monitor`, "--format=s16le", `--rate=${RECORD_RATE}`, "--channels=1",
    "--latency-msec=20", "--raw"], { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "ignore"] });
  const chunks = [];
  parec.stdout.on("data", (chunk) => chunks.push(chunk));
  return async () => {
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
    const bytes = Buffer.concat(chunks);
    return new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
  };
}

// Every gap in a steady tone between its first and last loud sample: runs of more than 2 ms below
// 1% of full scale, each in ms (null when nothing loud was recorded).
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
      if ((run / RECORD_RATE) * 1000 > shortestMs) gaps.push((run / RECORD_RATE) * 1000);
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
