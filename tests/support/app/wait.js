// Waiting without keeping the test process alive once everything else is done.

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms).unref());

// Polls `check` (sync or async) until it answers something truthy, and answers that.
export async function waitUntil(check, { timeoutMs = 10_000, intervalMs = 50, message = "a condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${message}`);
    await sleep(intervalMs);
  }
}

// The app's exit ({ code, signal }), or a failure naming what it wrote when it has not ended
// within `timeoutMs`.
export function exitWithin(app, timeoutMs = 15_000) {
  let timer;
  return Promise.race([
    app.exited,
    new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error(`the app did not end within ${timeoutMs} ms:\n${app.stderr()}`)), timeoutMs);
    }),
  ]).finally(() => clearTimeout(timer));
}
