// Settings-dialog helpers for page tests: the dialog opened the way a user opens it, its canvases
// read back pixel by pixel, and the dialog's own modules reached from the page.

// Clicks the gear of slot `id`'s card and waits until Bootstrap has shown the dialog.
export async function openSettingsOf(page, id) {
  await page.evaluate(() => {
    const modal = document.getElementById("settingsModal");
    window.__dialogShown = new Promise((resolve) => modal.addEventListener("shown.bs.modal", resolve, { once: true }));
  });
  await page.click(`#slot-card-${id} .btn-settings-full`);
  await page.evaluate(() => window.__dialogShown);
  // The page font arrives when first used; positions measured before it has would shift after.
  await page.evaluate(() => document.fonts.ready);
}

export async function closeSettings(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        const modal = document.getElementById("settingsModal");
        modal.addEventListener("hidden.bs.modal", resolve, { once: true });
        window.bootstrap.Modal.getInstance(modal).hide();
      }),
  );
}

// The colour [r, g, b, a] of one bitmap pixel of a canvas.
export function pixelAt(page, canvasId, x, y) {
  return page.evaluate(([id, px, py]) => {
    const canvas = document.getElementById(id);
    return [...canvas.getContext("2d").getImageData(px, py, 1, 1).data];
  }, [canvasId, x, y]);
}

// A viewport point at (x, y) from the top-left of a canvas's box: the position the editors map
// pointer events from. The canvas is scrolled into view only when it is not wholly in view (a
// scroll for every point could move the canvas between two points of one drag), and measured
// once its box has stood still for two frames, so a late layout change cannot move it from under
// the pointer.
export async function canvasPoint(page, canvasId, x, y) {
  const origin = await page.evaluate(async (id) => {
    const canvas = document.getElementById(id);
    const box = canvas.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) canvas.scrollIntoView({ block: "center", behavior: "instant" });
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    let last = "";
    for (let frames = 0; frames < 120; frames += 1) {
      await frame();
      const now = canvas.getBoundingClientRect();
      const at = `${now.left},${now.top}`;
      if (at === last) return { x: now.left, y: now.top };
      last = at;
    }
    throw new Error(`the canvas ${id} was still moving after 120 frames, at ${last}`);
  }, canvasId);
  return { x: origin.x + x, y: origin.y + y };
}

// A drag with the real mouse from one canvas point to another, in `steps` moves.
export async function dragOnCanvas(page, canvasId, from, to, { steps = 5 } = {}) {
  const start = await canvasPoint(page, canvasId, from.x, from.y);
  const end = await canvasPoint(page, canvasId, to.x, to.y);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(end.x, end.y, { steps });
  await page.mouse.up();
}
