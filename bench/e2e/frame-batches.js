// Timed batches of the page's animation-frame callback in the real application, shared by the
// benchmarks under bench/e2e.
//
// WebKit clamps performance.now() to whole milliseconds here (the page is not cross-origin
// isolated), far coarser than one pass of the loop. So each measured animation frame runs the
// loop's own frame callback PASSES times back to back, the audio clock stepped one frame
// (1/60 s) forward between passes so that the cards change as they would over PASSES real
// frames, and the batch's time over PASSES is one sample of the cost per frame.

// Runs in the page: from the next animation frame on, the meter loop's callback (the board's only
// animation-frame callback) is run in timed batches until `batches` samples are taken.
export function measureFrames(batches, passes) {
  const { board } = window.trevaloPage;
  const original = window.requestAnimationFrame;
  const requestFrame = original.bind(window);
  const samples = { script: [], withLayout: [] };
  return new Promise((resolve) => {
    let withLayout = false;
    const runBatch = (callback) => {
      const context = board.audioContext;
      const now = context.currentTime;
      let next = null;
      // The passes must not each schedule a frame of their own: only the last request is kept.
      window.requestAnimationFrame = (later) => {
        next = later;
        return 0;
      };
      const begin = performance.now();
      try {
        for (let pass = 0; pass < passes; pass += 1) {
          board.audioContext = { currentTime: now + pass / 60 };
          callback(performance.now());
          if (withLayout) void document.body.offsetHeight;
        }
      } finally {
        board.audioContext = context;
      }
      (withLayout ? samples.withLayout : samples.script).push((performance.now() - begin) / passes);
      // Alternating, so both figures see the same stretch of playback.
      withLayout = !withLayout;
      if (samples.withLayout.length >= batches) {
        window.requestAnimationFrame = original;
        requestFrame(next);
        resolve(samples);
      } else {
        window.requestAnimationFrame = capture;
        requestFrame(() => runBatch(next));
      }
    };
    // The loop's next request for a frame comes here and turns that frame into a batch.
    const capture = (callback) => requestFrame(() => runBatch(callback));
    window.requestAnimationFrame = capture;
  });
}

export const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
export const ms = (value) => `${value.toFixed(3)} ms`;
export const summary = (values) => `median ${ms(quantile(values, 0.5))}, p95 ${ms(quantile(values, 0.95))}`;

