// Figures for the page's two hot paths, on the real board page in headless Chromium:
// - the meter loop's work per animation frame with 64 slots, 8 of them playing through their
//   compressors (and, for comparison, how many frames it runs with none playing);
// - how long a bound key press takes to reach `source.start`, and `play()` alone.
// Prints figures; asserts nothing. Run: node bench/page/meter-loop.bench.js (after the build).
import { launchChromium } from "../../tests/support/chromium.js";
import { addClip, openBoard, origin, servePage } from "../../tests/support/fake-host.js";
import { makeWav } from "../../tests/support/clips.js";

const SLOTS = 64;
const PLAYING = 8;
const FRAMES = 600;
const PRESSES = 100;

// Runs in the page before its own script: times every animation-frame callback (the meter loop is
// the board's only one), with and without the style and layout work it leaves behind, and
// timestamps key presses and source starts.
function instrument() {
  const bench = { frames: [], withLayout: [], wanted: 0, done: null, keys: [], starts: [], callbacks: 0 };
  window.__bench = bench;
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    requestFrame((time) => {
      bench.callbacks += 1;
      const begin = performance.now();
      try {
        callback(time);
      } finally {
        if (bench.wanted > 0) {
          const scripted = performance.now();
          void document.body.offsetHeight;
          bench.frames.push(scripted - begin);
          bench.withLayout.push(performance.now() - begin);
          if (bench.frames.length >= bench.wanted) {
            bench.wanted = 0;
            bench.done();
          }
        }
      }
    });
  bench.record = (n) => new Promise((resolve) => {
    bench.frames.length = 0;
    bench.withLayout.length = 0;
    bench.done = resolve;
    bench.wanted = n;
  });
  window.addEventListener("keydown", (event) => bench.keys.push({ stamp: event.timeStamp, seen: performance.now() }), true);
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function timedStart(...args) {
    bench.starts.push(performance.now());
    return start.apply(this, args);
  };
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(3)} ms`;
const summary = (values) =>
  `median ${ms(quantile(values, 0.5))}, p95 ${ms(quantile(values, 0.95))}, max ${ms(Math.max(...values))}`;

// Cross-origin isolation gives performance.now() its fine resolution (5 µs instead of 100 µs); it
// needs a secure context, which the test origin is not by itself.
const browser = await launchChromium({ extraFlags: [`--unsafely-treat-insecure-origin-as-secure=${origin}`] });
try {
  await servePage(browser.context, {
    headers: { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" },
  });
  await browser.context.addInitScript(instrument);
  const page = await openBoard(browser.context);
  await page.evaluate(() => window.trevaloPage.ready);
  const isolated = await page.evaluate(() => crossOriginIsolated);

  await addClip(page, "/bench/loud.wav", makeWav({ seconds: 2, sampleRate: 44100, channels: 2, amplitude: 0.9 }), 2);
  await page.evaluate(async ({ slots, playing }) => {
    const { state } = window.trevaloPage;
    while (state.slots.length < slots) document.querySelector(".add-slot-card").click();
    for (const slot of state.slots.slice(0, playing)) {
      await slot.loadFile("/bench/loud.wav");
      slot.settings.loop = true;
      slot.update({ compressorEnabled: true });
    }
  }, { slots: SLOTS, playing: PLAYING });

  // At rest the loop asks for no frames at all: count the frames it runs in a second.
  const restingFrames = await page.evaluate(async () => {
    await new Promise((resolve) => setTimeout(resolve, 500));
    const before = window.__bench.callbacks;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return window.__bench.callbacks - before;
  });

  // Firing a cue stops every other one; playing a slot stops none, which lets eight run at once,
  // the most the loop could ever be asked to follow.
  await page.evaluate((playing) => {
    for (const slot of window.trevaloPage.state.slots.slice(0, playing)) slot.play();
  }, PLAYING);
  const busy = await page.evaluate((n) => window.__bench.record(n).then(() => window.__bench), FRAMES);
  const reductions = await page.evaluate(() => document.getElementById("slot-gr-val-0").textContent);

  // Key presses on slot 0, bound through its badge the way a user binds it.
  await page.evaluate(() => window.trevaloPage.state.slots.forEach((slot) => slot.stop()));
  await page.click("#slot-key-0");
  await page.keyboard.press("KeyA");
  const keysBefore = await page.evaluate(() => [window.__bench.keys.length, window.__bench.starts.length]);
  for (let i = 0; i < PRESSES; i += 1) await page.keyboard.press("KeyA");
  const presses = await page.evaluate(([keys, starts]) => {
    const { __bench: bench } = window;
    return bench.keys.slice(keys).map((down, i) => ({ fromEvent: bench.starts[starts + i] - down.stamp, fromHandler: bench.starts[starts + i] - down.seen }));
  }, keysBefore);

  const playCalls = await page.evaluate((n) => {
    const slot = window.trevaloPage.state.slots[0];
    const times = [];
    for (let i = 0; i < n; i += 1) {
      const begin = performance.now();
      slot.play();
      times.push(window.__bench.starts.at(-1) - begin);
    }
    slot.stop();
    return times;
  }, PRESSES);

  console.log(`Chromium ${browser.context.browser()?.version() ?? ""}, timers ${isolated ? "5 µs" : "100 µs"}`);
  console.log(`meter loop, ${SLOTS} slots, none playing: ${restingFrames} animation frames in 1 s (the loop rests)`);
  console.log(`meter loop, ${SLOTS} slots, ${PLAYING} playing through the compressor (${FRAMES} frames; slot 1 reads ${reductions})`);
  console.log(`  loop script:           ${summary(busy.frames)}`);
  console.log(`  script + style/layout: ${summary(busy.withLayout)}`);
  console.log(`bound key press to source.start (${presses.length} presses)`);
  console.log(`  from the input event:  ${summary(presses.map((p) => p.fromEvent))}`);
  console.log(`  from the first keydown listener: ${summary(presses.map((p) => p.fromHandler))}`);
  console.log(`play() to source.start (${playCalls.length} calls): ${summary(playCalls)}`);
} finally {
  await browser.close();
}
