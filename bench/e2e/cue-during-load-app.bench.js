// Cue responsiveness while clips load, in the real application (WebKitGTK under Xvfb, driven
// through WebKitWebDriver): a real X key press every 100 ms (XTest, through xdotool), and the
// delay from its send to the page's keydown, while the board is idle, while a ten-minute WAV loads and while a
// 35 MB FLAC loads into other slots (three loads each, into empty slots), and while the WAV
// loads again into the slots that hold it (a clip replaced: the page's memory is reused).
// The presses come from one xdotool, then again in a second session from an xdotool per press.
// Prints figures; asserts nothing. Run: node bench/e2e/cue-during-load-app.bench.js (after the build).
import { execFileSync, spawn } from "node:child_process";
import { statSync } from "node:fs";
import { join } from "node:path";
import { startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";

const INTERVAL_MS = 100;
const IDLE_PRESSES = 30;
// Presses cycle through keys bound to no slot, so the page only records them. A press that
// overlaps the previous one (xdotool runs slowly on a busy machine) is then never a second press
// of a key still held down, which the X server would fold into the first.
const KEYS = [..."abcdefghijklmnopqrstuvwxyz"];

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Runs in the page: every keydown's wall-clock time, in the clock the test process reads too.
function recordKeydowns() {
  window.__keydowns = [];
  window.addEventListener("keydown", (event) => window.__keydowns.push({ key: event.key, at: Date.now() }), true);
}

// A keyboard on `display`: one xdotool that reads its commands from stdin and runs each line as
// it comes, so a press costs no process start (a real keyboard has none) and only the time the
// X server, the host and the page take is measured. With `spawned`, every press starts its own
// xdotool, as the figures before this keyboard were measured.
function keyboard(app, { spawned = false } = {}) {
  if (spawned) return { press: (key) => app.xdotool("key", key), close: () => {} };
  const xdotool = spawn("xdotool", ["-"], { env: { ...process.env, DISPLAY: app.display }, stdio: ["pipe", "ignore", "inherit"] });
  return {
    press: (key) => xdotool.stdin.write(`key ${key}\n`),
    close: () => new Promise((done) => {
      xdotool.once("exit", done);
      xdotool.stdin.end();
    }),
  };
}

// Presses the key every INTERVAL_MS until `until()` settles (at least `minimum` presses) and
// answers the delays from each send to its keydown.
async function pressDuring(app, keys, until, minimum) {
  await app.session.execute(() => {
    window.__keydowns.length = 0;
  });
  let done = false;
  until().finally(() => {
    done = true;
  });
  const sends = [];
  const presses = [];
  while (!done || sends.length < minimum) {
    const key = KEYS[sends.length % KEYS.length];
    sends.push({ key, at: Date.now() });
    presses.push(keys.press(key));
    await sleep(INTERVAL_MS);
  }
  await Promise.all(presses);
  const keydowns = await app.session.waitFor((count) => window.__keydowns.length >= count && window.__keydowns,
    { timeoutMs: 30_000, message: "every keydown" }, sends.length);
  // Each key's presses and keydowns pair up in order.
  const pending = new Map(KEYS.map((key) => [key, keydowns.filter((down) => down.key === key)]));
  return sends.map((send) => pending.get(send.key).shift().at - send.at);
}

function summary(delays) {
  const sorted = [...delays].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `p50 ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${sorted.at(-1)} ms (${sorted.length} presses)`;
}

// A FLAC of white noise, which barely compresses: about 10 MB a minute.
function makeNoiseFlac(dir, name, seconds) {
  const path = join(dir, name);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `anoisesrc=d=${seconds}:c=white:a=0.5`,
    "-ar", "44100", "-ac", "2", "-sample_fmt", "s16", path]);
  return path;
}

// One app session: the four cases, pressed by `keys` (see keyboard).
async function measure(wav, flac, spawned) {
  // TREVALO_APP_BINARY measures another build of the program (an earlier one, for comparison).
  const app = await startAppSession({ binary: process.env.TREVALO_APP_BINARY || undefined });
  const keys = keyboard(app, { spawned });
  try {
    await app.session.executeAsync(() => window.trevaloPage.ready);
    await app.session.execute(recordKeydowns);
    await app.focus(await app.mainWindow());
    const size = (path) => `${(statSync(path).size / 1e6).toFixed(0)} MB`;
    const load = (path, slots) => async () => {
      for (const slot of slots) {
        await app.session.executeAsync((p, id) => window.trevaloPage.state.slots[id].loadFile(p), path, slot);
      }
    };
    const during = async (until, minimum) => summary(await pressDuring(app, keys, until, minimum));
    console.log(`key send to page keydown, a press every ${INTERVAL_MS} ms, ${spawned ? "an xdotool started for each press" : "one xdotool for every press"}`);
    console.log(`  idle:                                 ${await during(() => sleep(0), IDLE_PRESSES)}`);
    console.log(`  10-minute WAV (${size(wav)}), 3 loads:        ${await during(load(wav, [1, 2, 3]), 5)}`);
    console.log(`  FLAC (${size(flac)}), 3 loads:                 ${await during(load(flac, [4, 5, 6]), 5)}`);
    console.log(`  10-minute WAV replacing itself, 3 loads: ${await during(load(wav, [1, 2, 3]), 5)}`);
  } finally {
    await keys.close();
    await app.close();
  }
}

const files = tempFolder("trevalo-bench-cue-");
try {
  const wav = makeClipFile(files.dir, "ten minutes.wav", { seconds: 600 });
  const flac = makeNoiseFlac(files.dir, "noise.flac", 430);
  await measure(wav, flac, false);
  await measure(wav, flac, true);
} finally {
  files.cleanup();
}
