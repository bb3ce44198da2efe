// A large board in the real application: the restore of an empty project of 1024 and of 4096
// slots, timed to its end, with the longest and the 95th-percentile wait of a 4 ms timer while it
// runs (how long a key press could wait); then the CPU use of the application at rest with the
// 4096-slot board, beside that of the board of eight it starts with.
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
