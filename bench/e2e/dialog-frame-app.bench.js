// One animation frame of the board with the settings dialog open in the real application
// (WebKitGTK under Xvfb): eight slots playing through their compressors, and the dialog's slot
// with its equalizer and compressor on, so every frame draws the spectrum and both curves.
// Prints figures; asserts nothing. Run: node bench/e2e/dialog-frame-app.bench.js (after the build).
import { startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { measureFrames, summary } from "./frame-batches.js";

const PLAYING = 8;
const BATCHES = 40;
const PASSES = 10;

const files = tempFolder("trevalo-bench-dialog-");
let app;
try {
  const clip = makeClipFile(files.dir, "loud.wav", { seconds: 4, amplitude: 0.9 });
  app = await startAppSession();
  const { session } = app;
  await session.executeAsync(async ({ playing, path }) => {
    const { state } = window.trevaloPage;
    await Promise.all(state.slots.slice(0, playing).map(async (slot) => {
      await slot.loadFile(path);
      slot.update({ loop: true, compressorEnabled: true });
    }));
    if (!state.slots.slice(0, playing).every((slot) => slot.buffer)) throw new Error("a clip did not load");
    const first = state.slots[0];
    first.update({ eqEnabled: true, eq: { hp: { enabled: true }, bands: [undefined, { gain: 6 }] } });
    // Firing a cue stops every other one; playing a slot stops none, so eight run at once here.
    for (const slot of state.slots.slice(0, playing)) slot.play();
    const modal = document.getElementById("settingsModal");
    const shown = new Promise((resolve) => modal.addEventListener("shown.bs.modal", resolve, { once: true }));
    document.querySelector("#slot-card-0 .btn-settings-full").click();
    await shown;
  }, { playing: PLAYING, path: clip });
  await session.waitFor(() => Number.parseFloat(document.getElementById("val-reduction").textContent) < 0,
    { message: "the compressors to reduce" });

  const frames = await session.executeAsync(measureFrames, BATCHES, PASSES);
  const page = await session.execute(() => ({
    reduction: document.getElementById("val-reduction").textContent,
    playing: document.querySelectorAll(".slot-card.playing").length,
    canvases: ["waveform-canvas", "compressor-canvas", "eq-canvas"].map((id) => {
      const canvas = document.getElementById(id);
      return `${canvas.width} x ${canvas.height}`;
    }),
    agent: navigator.userAgent,
  }));
  console.log(`WebKitGTK (${page.agent}); ${PASSES} frame passes per sample, ${BATCHES} samples each`);
  console.log(`open dialog, equalizer and compressor on (curves ${page.canvases.slice(1).join(", ")}), ${page.playing} slots playing (dialog reads ${page.reduction} dB)`);
  console.log(`  frame script:           ${summary(frames.script)}`);
  console.log(`  script + style/layout:  ${summary(frames.withLayout)}`);
} finally {
  await app?.close();
  files.cleanup();
}
