// A project's restore timed in the real application's page, for the restore benchmarks.

// Runs in the page: the board emptied, then the project's restore started; `window.__restore`
// takes its time once the last clip has been decoded (the restore may outlast one script call).
export async function startRestore(text, count) {
  const { slots } = window.trevaloPage.state;
  const empty = [...Array(count).keys()].map((id) => ({ id, filePath: null, settings: {} }));
  await window.trevaloPage.restoreProjectFromData(JSON.stringify(empty));
  window.__restore = null;
  const begin = performance.now();
  window.trevaloPage.restoreProjectFromData(text).then(() => {
    window.__restore = { total: performance.now() - begin, ready: slots.slice(0, count).filter((slot) => slot.buffer).length };
  });
}
