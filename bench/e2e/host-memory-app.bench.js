// Peak memory of the host (the UI process) in the real application: one 1 GB clip read through
// the bridge (opened and read piece by piece), and 50 concurrent reads of a 35 MB clip with a
// small command sent behind them.
// Then the web engine's: eight slots loaded with five-minute WAVs, four times over (each round
// replaces the clips of the last).
// Prints figures; asserts nothing. Run: node bench/e2e/host-memory-app.bench.js (after the build).
import { readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { descendantsNamed, startAppSession, waitUntil } from "../../tests/support/app-session.js";
import { makeClipFile, makeWav, tempFolder } from "../../tests/support/clips.js";

const MiB = 1024 * 1024;

// The kernel's high-water mark and current resident size of the process, in MiB.
function memory(pid) {
  const fields = Object.fromEntries(readFileSync(`/proc/${pid}/status`, "utf8").split("\n")
    .filter((line) => /^Vm(HWM|RSS):/.test(line))
    .map((line) => [line.split(":")[0], Math.round(Number(line.split(/\s+/)[1]) / 1024)]));
  return { peak: fields.VmHWM, resident: fields.VmRSS };
}

// Runs in the page: defines window.__readThrough(path), which opens the clip, reads it from end to
// end in pieces of 4 MiB (as the page's WAV reader reads one), closes it and answers its size.
function installReadThrough() {
  window.__readThrough = async (path) => {
    const clip = await window.trevalo.core.invoke("read_audio_file", { path }, { piecewise: true });
    try {
      const piece = new Uint8Array(Math.min(clip.size, 4 * 1024 * 1024));
      for (let at = 0; at < clip.size; at += piece.length) {
        await clip.read(at, piece.subarray(0, Math.min(piece.length, clip.size - at)));
      }
      return clip.size;
    } finally {
      clip.close();
    }
  };
}

// Polls the page until `done` answers; the UI process may be too busy to answer in between.
async function settle(app, done, timeoutMs) {
  await waitUntil(async () => {
    try {
      return await app.session.execute(done);
    } catch {
      return false;
    }
  }, { timeoutMs, intervalMs: 500 });
}

const folder = tempFolder("trevalo-bench-memory-");
try {
  const big = join(folder.dir, "hour.wav");
  writeFileSync(big, makeWav({ seconds: 0.1 }));
  truncateSync(big, 1_000_000_000);
  let app = await startAppSession();
  try {
    const before = memory(app.pid);
    const begin = Date.now();
    await app.session.execute(installReadThrough);
    await app.session.execute((path) => {
      window.__read = null;
      window.__readThrough(path)
        .then((size) => (window.__read = `${size} bytes`), (error) => (window.__read = `error ${error}`));
    }, big);
    await settle(app, () => window.__read, 1_200_000);
    const answer = await app.session.execute(() => window.__read);
    console.log(`1 GB clip: ${answer} in ${((Date.now() - begin) / 1000).toFixed(0)} s; host at start ` +
      `${before.resident} MiB, peak ${memory(app.pid).peak} MiB`);
  } finally {
    await app.close();
  }

  const clip = join(folder.dir, "clip.wav");
  writeFileSync(clip, makeWav({ seconds: 200 }));
  app = await startAppSession();
  try {
    const begin = Date.now();
    await app.session.execute(installReadThrough);
    await app.session.execute((path) => {
      window.__answered = 0;
      window.__small = null;
      for (let i = 0; i < 50; i += 1) {
        window.__readThrough(path).finally(() => (window.__answered += 1));
      }
      const sent = performance.now();
      window.trevalo.core.invoke("get_startup_file").then(() => (window.__small = performance.now() - sent));
    }, clip);
    await settle(app, () => window.__answered === 50, 1_800_000);
    const small = await app.session.execute(() => window.__small);
    console.log(`50 concurrent reads of a ${Math.round(readFileSync(clip).length / MiB)} MiB clip: ` +
      `${((Date.now() - begin) / 1000).toFixed(0)} s; host peak ${memory(app.pid).peak} MiB; a small command ` +
      `sent behind them answered after ${(small / 1000).toFixed(1)} s`);
  } finally {
    await app.close();
  }

  const five = makeClipFile(folder.dir, "five minutes.wav", { seconds: 300 });
  app = await startAppSession();
  try {
    await app.session.executeAsync(() => window.trevaloPage.ready);
    const [web] = descendantsNamed(app.pid, "WebKitWebProces");
    const rounds = [];
    for (let round = 0; round < 4; round += 1) {
      await app.session.executeAsync(async (path) => {
        const { state } = window.trevaloPage;
        for (const slot of state.slots.slice(0, 8)) await slot.loadFile(path);
      }, five);
      rounds.push(memory(web).resident);
    }
    console.log(`8 slots of five-minute WAVs (${8 * 106} MB of samples), loaded 4 times over: web engine ` +
      `resident ${rounds.join(", ")} MiB after each round, peak ${memory(web).peak} MiB`);
  } finally {
    await app.close();
  }
} finally {
  folder.cleanup();
}
