// The meter loop's work per animation frame in the real application (WebKitGTK, driven through
// WebKitWebDriver under Xvfb), with 64 slots, 8 of them playing through their compressors, and
// how many frames it runs with none playing, for comparison.
//
// WebKit clamps performance.now() to whole milliseconds here (the page is not cross-origin
// isolated), far coarser than one pass of the loop. So each measured animation frame runs the
// loop's own frame callback PASSES times back to back, the audio clock stepped one frame
// (1/60 s) forward between passes so that the cards change as they would over PASSES real
// frames, and the batch's time over PASSES is one sample of the cost per frame. Median and p95
// are taken over those samples: they are per-frame averages over a batch, so a single slow
// frame is smoothed into its batch.
// Prints figures; asserts nothing. Run: node bench/e2e/meter-loop-app.bench.js (after the build).
import { startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { measureFrames, summary } from "./frame-batches.js";

const SLOTS = 64;
const PLAYING = 8;
const BATCHES = 150;
const PASSES = 20;

const files = tempFolder("trevalo-bench-meter-");
let app;
try {
  const clip = makeClipFile(files.dir, "loud.wav", { seconds: 2, amplitude: 0.9 });
  app = await startAppSession();
  const { session } = app;
  await session.executeAsync(async ({ slots, playing, path }) => {
    const { state } = window.trevaloPage;
    while (state.slots.length < slots) document.querySelector(".add-slot-card").click();
    await Promise.all(state.slots.slice(0, playing).map(async (slot) => {
      await slot.loadFile(path);
      slot.settings.loop = true;
      slot.update({ compressorEnabled: true });
    }));
    if (!state.slots.slice(0, playing).every((slot) => slot.buffer)) throw new Error("a clip did not load");
  }, { slots: SLOTS, playing: PLAYING, path: clip });

  // At rest the loop asks for no frames at all: count the frames it runs in a second.
  const restingFrames = await session.executeAsync(async () => {
    const original = window.requestAnimationFrame;
    let frames = 0;
    window.requestAnimationFrame = (callback) => original.call(window, (time) => {
      frames += 1;
      callback(time);
    });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    window.requestAnimationFrame = original;
    return frames;
  });

  // Firing a cue stops every other one; playing a slot stops none, which lets eight run at once,
  // the most the loop could ever be asked to follow.
  await session.execute((count) => {
    for (const slot of window.trevaloPage.state.slots.slice(0, count)) slot.play();
  }, PLAYING);
  await session.waitFor(() => Number.parseFloat(document.getElementById("slot-gr-val-0").textContent) < 0,
    { message: "the compressors to reduce" });
  const busy = await session.executeAsync(measureFrames, BATCHES, PASSES);
  const page = await session.execute(() => ({
    reduction: document.getElementById("slot-gr-val-0").textContent,
    playing: document.querySelectorAll(".slot-card.playing").length,
    audio: window.trevaloPage.state.audioContext.state,
    agent: navigator.userAgent,
  }));

  console.log(`WebKitGTK (${page.agent}), audio ${page.audio}; ${PASSES} loop passes per sample, ${BATCHES} samples each`);
  console.log(`meter loop, ${SLOTS} slots, none playing: ${restingFrames} animation frames in 1 s (the loop rests)`);
  console.log(`meter loop, ${SLOTS} slots, ${page.playing} playing through the compressor (slot 1 reads ${page.reduction})`);
  console.log(`  loop script:           ${summary(busy.script)}`);
  console.log(`  script + style/layout: ${summary(busy.withLayout)}`);
} finally {
  await app?.close();
  files.cleanup();
}
