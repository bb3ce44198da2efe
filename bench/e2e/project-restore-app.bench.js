// Restoring a project of eight clips in the real application (WebKitGTK under Xvfb, driven
// through WebKitWebDriver): from the restore's start until every slot holds its decoded audio.
// Four two-minute WAV clips and four two-minute MP3 clips, 44.1 kHz stereo, alternating.
// Prints figures; asserts nothing. Run: node bench/e2e/project-restore-app.bench.js (after the build).
import { statSync } from "node:fs";
import { startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";

const SECONDS = 120;
const CLIPS = 8;
const RUNS = 3;

// Runs in the page: restores the project text `project` `runs` times, each time from an empty board, and answers
// the time from the call until the restore has settled with every slot loaded.
async function timeRestores(project, runs) {
  const { restoreProjectFromData, state } = window.trevaloPage;
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    for (const slot of state.slots) slot.buffer = null;
    const begin = performance.now();
    await restoreProjectFromData(project);
    if (state.slots.slice(0, JSON.parse(project).length).some((slot) => !slot.buffer)) throw new Error("a clip did not load");
    times.push(performance.now() - begin);
  }
  return times;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${Math.round(value)} ms`;

const files = tempFolder("trevalo-bench-restore-");
let app;
try {
  const paths = Array.from({ length: CLIPS }, (_, i) =>
    makeClipFile(files.dir, `cue ${i + 1}.${i % 2 ? "mp3" : "wav"}`, { seconds: SECONDS, frequency: 220 + 55 * i }));
  const megabytes = paths.reduce((sum, path) => sum + statSync(path).size, 0) / 2 ** 20;
  const project = JSON.stringify(paths.map((filePath, id) => ({ id, filePath, key: `Digit${id + 1}` })));
  // TREVALO_APP_BINARY measures another build of the program (an earlier one, for comparison).
  app = await startAppSession({ binary: process.env.TREVALO_APP_BINARY || undefined });
  await app.session.executeAsync(() => window.trevaloPage.ready);
  const times = await app.session.executeAsync(timeRestores, project, RUNS);
  console.log(`eight-clip restore (${CLIPS / 2} WAV + ${CLIPS / 2} MP3, ${SECONDS / 60} min each, ${megabytes.toFixed(0)} MiB), ${RUNS} runs`);
  console.log(`  restore to every slot loaded: median ${ms(median(times))} (${times.map(ms).join(", ")})`);
} finally {
  await app?.close();
  files.cleanup();
}
