// Restoring a project of eight five-minute clips (four WAV, four MP3) in the real application:
// from the restore's start until the last card holds its decoded clip, beside the sum of the same
// eight loads made one by one with loadFile.
// Prints figures; asserts nothing. Run: node bench/e2e/project-restore-app.bench.js (after the build).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { startRestore } from "./timed-restore.js";

const SECONDS = 300;
const FORMATS = ["wav", "mp3", "wav", "mp3", "wav", "mp3", "wav", "mp3"];

// Runs in the page: one clip loaded into its slot, timed until the slot holds the decoded clip.
async function timeLoad(i, path) {
  const slot = window.trevaloPage.state.slots[i];
  slot.buffer = null;
  const begin = performance.now();
  await slot.loadFile(path);
  if (!slot.buffer) throw new Error(`no buffer for ${path}`);
  return performance.now() - begin;
}

async function loadOneByOne(session, clips) {
  const times = [];
  for (const [i, path] of clips.entries()) times.push(await session.executeAsync(timeLoad, i, path));
  return times;
}

const ms = (value) => `${Math.round(value)} ms`;
const files = tempFolder("trevalo-bench-restore-");
let app;
try {
  const clips = FORMATS.map((format, i) =>
    makeClipFile(files.dir, `cue ${i + 1}.${format}`, { seconds: SECONDS, frequency: 220 + 110 * i }));
  const project = JSON.stringify(clips.map((filePath, id) => ({ id, filePath, key: null, settings: {} })), null, 2);
  writeFileSync(join(files.dir, "eight.trv"), project);
  // TREVALO_APP_BINARY measures another build of the program (an earlier one, for comparison).
  app = await startAppSession({ binary: process.env.TREVALO_APP_BINARY || undefined });
  console.log(`eight ${SECONDS / 60} minute 44.1 kHz stereo clips (${FORMATS.join(", ")})`);
  // A first pass warms the file cache, so both figures read from memory.
  await loadOneByOne(app.session, clips);
  const loads = await loadOneByOne(app.session, clips);
  await app.session.executeAsync(startRestore, project, clips.length);
  const restore = await app.session.waitFor(() => window.__restore, { timeoutMs: 600_000, intervalMs: 200, message: "the restore" });
  const sum = loads.reduce((a, b) => a + b, 0);
  console.log(`  loadFile one by one:        ${loads.map(ms).join(", ")}`);
  console.log(`  sum of the eight loads:     ${ms(sum)}`);
  console.log(`  restore to last card ready: ${ms(restore.total)} (${restore.ready} of ${clips.length} decoded)`);
  console.log(`  restore / sum:              ${(restore.total / sum).toFixed(2)}`);
} finally {
  await app?.close();
  files.cleanup();
}
