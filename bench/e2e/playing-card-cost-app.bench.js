// What one playing card costs in the real application: eight loaded slots, one of them playing
// a two-minute clip through its compressor, the dialog closed. Prints the CPU of the host and the
// web engine over 10 s, and how often the loop wrote the card's slider, meter bar and labels
// over 3 s; then the CPU with the card's compressor off, for comparison.
// Prints figures; asserts nothing. Run: node bench/e2e/playing-card-cost-app.bench.js (after the
// build); TREVALO_GL_COMPOSITING=on|off to compare renderings.
import { startAppSession } from "../../tests/support/app-session.js";
import { cpuOver } from "./process-cpu.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";

const SECONDS = 10;

async function cpuText(root, seconds) {
  return `${(await cpuOver(root, seconds)).total.toFixed(1)}% of a core`;
}

const env = process.env.TREVALO_GL_COMPOSITING ? { TREVALO_GL_COMPOSITING: process.env.TREVALO_GL_COMPOSITING } : {};
const files = tempFolder("trevalo-bench-card-");
const app = await startAppSession({ env });
try {
  const clip = makeClipFile(files.dir, "long.wav", { seconds: 120, amplitude: 0.5 });
  const { session } = app;
  await session.executeAsync(async (path) => {
    const { state } = window.trevaloPage;
    for (const slot of state.slots) await slot.loadFile(path);
    state.slots[0].settings.loop = true;
    state.slots[0].update({ compressorEnabled: true });
  }, clip);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  console.log(`8 loaded slots, a two-minute clip; ${env.TREVALO_GL_COMPOSITING ? `TREVALO_GL_COMPOSITING=${env.TREVALO_GL_COMPOSITING}` : "rendering as chosen"}`);
  console.log(`  none playing:                  ${await cpuText(app.pid, SECONDS)}`);
  const writes = await session.executeAsync(async () => {
    const card = document.getElementById("slot-card-0");
    const counts = {};
    const observer = new MutationObserver((list) => {
      for (const { target } of list) {
        const id = (target.id || target.parentNode?.id || "").replace(/-0$/, "");
        counts[id] = (counts[id] ?? 0) + 1;
      }
    });
    const seek = document.getElementById("slot-seek-0");
    const value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
    Object.defineProperty(seek, "value", {
      get() { return value.get.call(this); },
      set(v) { counts["slot-seek value"] = (counts["slot-seek value"] ?? 0) + 1; value.set.call(this, v); },
      configurable: true,
    });
    observer.observe(card, { attributes: true, subtree: true, childList: true, characterData: true });
    window.trevaloPage.state.slots[0].play();
    await new Promise((resolve) => setTimeout(resolve, 3000));
    observer.disconnect();
    delete seek.value;
    return counts;
  });
  console.log(`  writes in 3 s of playing:      ${Object.entries(writes).map(([id, n]) => `${id} ${n}`).join(", ")}`);
  console.log(`  1 playing, compressor on:      ${await cpuText(app.pid, SECONDS)}`);
  await session.execute(() => window.trevaloPage.state.slots[0].update({ compressorEnabled: false }));
  console.log(`  1 playing, compressor off:     ${await cpuText(app.pid, SECONDS)}`);
} finally {
  await app.close();
  files.cleanup();
}
