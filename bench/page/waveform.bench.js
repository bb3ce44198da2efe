// Figures for the waveform editor on the board page in headless Chromium: one redraw of the
// waveform at zoom 1, 1100 px wide, of a 60-minute mono 48 kHz clip (173 million samples), drawn
// from the clip's min/max summary and, for comparison, by scanning every visible sample; and the
// time to build that summary, in one go and in the slices the page builds it in.
// Prints figures; asserts nothing. Run: node bench/page/waveform.bench.js (after the build).
import { launchChromium } from "../../tests/support/chromium.js";
import { origin, servePage } from "../../tests/support/fake-host.js";
import { openEngine } from "../../tests/support/engine.js";

const MINUTES = 60;
const RATE = 48000;
const WIDTH = 1100;
const SUMMARY_DRAWS = 60;
const SCAN_DRAWS = 7;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(3)} ms`;
const summary = (values) => `median ${ms(quantile(values, 0.5))}, p95 ${ms(quantile(values, 0.95))}, max ${ms(Math.max(...values))}`;

// Cross-origin isolation gives performance.now() its fine resolution (5 µs instead of 100 µs).
const browser = await launchChromium({ extraFlags: [`--unsafely-treat-insecure-origin-as-secure=${origin}`, "--js-flags=--max-old-space-size=4096"] });
try {
  await servePage(browser.context, {
    headers: { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" },
  });
  const page = await openEngine(browser.context);
  const figures = await page.evaluate(async ({ minutes, rate, width, summaryDraws, scanDraws }) => {
    const { drawWaveform, getWaveformView, traceColumns } = await import("/src/dialog/waveform/renderer.js");
    const { startSummary, BUILD_STEP_SAMPLES } = await import("/src/dialog/waveform/summary.js");
    const { summaryOf } = await import("/src/dialog/waveform/summary-cache.js");
    const { state } = window.engine;
    const length = minutes * 60 * rate;
    const buffer = new AudioBuffer({ length, sampleRate: rate });
    const data = buffer.getChannelData(0);
    // Speech-like: a tone whose level wanders, with pauses.
    let level = 0.5;
    for (let i = 0; i < length; i += 1) {
      if (i % 4800 === 0) level = Math.abs(Math.sin(i / 977)) * (i % 96000 < 12000 ? 0.02 : 0.9);
      data[i] = level * Math.sin(i / 7.3);
    }

    const oneGo = performance.now();
    startSummary(data).step(length);
    const buildOneGo = performance.now() - oneGo;
    // Each slice alone: how long a key press could wait behind one.
    const slices = [];
    const build = startSummary(data);
    for (let done = null; !done; ) {
      const begin = performance.now();
      done = build.step();
      slices.push(performance.now() - begin);
    }
    // The page's own build, in its tasks, from the decode on until the summary is there.
    const nextTask = () => new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = resolve;
      channel.port2.postMessage(null);
    });
    const slicedStart = performance.now();
    while (!summaryOf(buffer)) await nextTask();
    const buildSliced = performance.now() - slicedStart;

    const slot = state.slots[0];
    slot.buffer = buffer;
    const modal = document.getElementById("settingsModal");
    const shown = new Promise((resolve) => modal.addEventListener("shown.bs.modal", resolve, { once: true }));
    document.querySelector("#slot-card-0 .btn-settings-full").click();
    await shown;
    const canvas = document.getElementById("waveform-canvas");
    // The bitmap takes the width inside the 1 px border.
    canvas.style.width = `${width + 2}px`;
    const { dialog } = window.trevaloPage;
    const ctx = canvas.getContext("2d");
    // The dialog's drawing, which reads the summary; or the columns alone, reading every sample.
    const draw = (useSummary) => {
      if (useSummary) {
        drawWaveform(dialog);
        return;
      }
      ctx.beginPath();
      traceColumns(ctx, buffer, getWaveformView(dialog.view, slot), canvas.width, canvas.height, null);
      ctx.stroke();
    };
    const time = (useSummary, n) => {
      const times = [];
      for (let i = 0; i < n; i += 1) {
        const begin = performance.now();
        draw(useSummary);
        times.push(performance.now() - begin);
      }
      return times;
    };
    time(true, 5);
    return {
      samples: length,
      canvas: [canvas.width, canvas.height],
      isolated: crossOriginIsolated,
      buildOneGo,
      buildSliced,
      sliceSamples: BUILD_STEP_SAMPLES,
      slices,
      withSummary: time(true, summaryDraws),
      scan: time(false, scanDraws),
    };
  }, { minutes: MINUTES, rate: RATE, width: WIDTH, summaryDraws: SUMMARY_DRAWS, scanDraws: SCAN_DRAWS });

  console.log(`Chromium ${browser.context.browser()?.version() ?? ""}, timers ${figures.isolated ? "5 µs" : "100 µs"}`);
  console.log(`waveform redraw, ${MINUTES}-minute mono ${RATE / 1000} kHz clip (${figures.samples} samples), zoom 1, canvas ${figures.canvas.join(" x ")}`);
  console.log(`  from the summary (${SUMMARY_DRAWS} draws):       ${summary(figures.withSummary)}`);
  console.log(`  scanning every sample (${SCAN_DRAWS} draws):  ${summary(figures.scan)}`);
  console.log(`summary build: ${ms(figures.buildOneGo)} in one go; as the page builds it, ${ms(figures.buildSliced)} until ready`);
console.log(`  one slice (${figures.sliceSamples} samples, ${figures.slices.length} slices): ${summary(figures.slices)}`);
} finally {
  await browser.close();
}
