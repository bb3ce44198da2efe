// A large board in the real application: the restore of an empty project of 1024 and of 4096
// slots, timed to its end, with the longest and the 95th-percentile wait of a 4 ms timer while it
// runs (how long a key press could wait); then the CPU use of the application at rest with the
// 4096-slot board, beside that of the board of eight it starts with. Before the large boards,
// projects of 2 MB of text: one cue's 2 MB name (cut to its bound), and 200 cues with 10,000
// characters of notes each; each restored, then written as project text (a save's share in the
// page).
// Prints figures; asserts nothing. Run: node bench/e2e/large-board-app.bench.js (after the build).
import { startAppSession } from "../../tests/support/app-session.js";
import { cpuOver } from "./process-cpu.js";

const REST_SECONDS = 10;

// Runs in the page: starts the restore and a timer that notes how late each of its turns comes.
function startTimedRestore(text) {
  window.__restore = null;
  const begin = performance.now();
  const waits = [];
  let last = begin;
  let running = true;
  const tick = () => {
    const now = performance.now();
    waits.push(now - last);
    last = now;
    if (running) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  window.alert = () => {};
  window.trevaloPage.restoreProjectFromData(text).then(() => {
    running = false;
    const sorted = waits.sort((a, b) => a - b);
    window.__restore = { total: performance.now() - begin, p95: sorted[Math.floor(sorted.length * 0.95)], longest: sorted.at(-1) };
  });
}

const cpuText = async (pid) => `${(await cpuOver(pid, REST_SECONDS)).total.toFixed(1)}% of a core`;

const app = await startAppSession();
try {
  await app.session.executeAsync(() => window.trevaloPage.boardStarted);
  console.log(`at rest, 8 slots: ${await cpuText(app.pid)}`);
  const texts = {
    "one 2 MB name": [{ id: 0, filePath: null, key: null, settings: { name: "n".repeat(2_000_000) } }],
    "200 cues with 10,000 characters of notes": [...Array(200).keys()].map((id) =>
      ({ id, filePath: null, key: null, settings: { name: `Cue ${id + 1}`, notes: "n".repeat(10_000) } })),
  };
  for (const [name, project] of Object.entries(texts)) {
    const text = JSON.stringify(project);
    await app.session.execute(startTimedRestore, text);
    const { total, longest } = await app.session.waitFor(() => window.__restore, { timeoutMs: 600_000, intervalMs: 500, message: "the restore" });
    const written = await app.session.execute(() => {
      const begin = performance.now();
      const length = window.trevaloPage.projectText().length;
      return { ms: performance.now() - begin, length };
    });
    console.log(`${name} (${(text.length / 1e6).toFixed(1)} MB): restored in ${Math.round(total)} ms (timer waits longest ${Math.round(longest)} ms); ` +
      `written as ${(written.length / 1e6).toFixed(2)} MB of project text in ${Math.round(written.ms)} ms`);
  }
  for (const slots of [1024, 4096]) {
    const text = JSON.stringify([...Array(slots).keys()].map((id) => ({ id, filePath: null, key: null, settings: {} })));
    await app.session.execute(startTimedRestore, text);
    const { total, p95, longest } = await app.session.waitFor(() => window.__restore, { timeoutMs: 600_000, intervalMs: 500, message: "the restore" });
    console.log(`restore of ${slots} slots: ${Math.round(total)} ms; timer waits p95 ${Math.round(p95)} ms, longest ${Math.round(longest)} ms`);
  }
  console.log(`at rest, 4096 slots: ${await cpuText(app.pid)}`);
} finally {
  await app.close();
}
