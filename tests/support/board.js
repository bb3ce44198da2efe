// Board-page helpers shared by the page tests: a started board, clips loaded into slots, host
// events at element positions, and a real Bootstrap dialog in front of the board.
import { addClip, openBoard } from "./fake-host.js";
import { makeWav } from "./clips.js";

// Opens the board page and waits until `init` has subscribed to the drag events.
export async function openReadyBoard(context, options) {
  const page = await openBoard(context, options);
  await page.waitForFunction(() => window.trevaloPage);
  await page.evaluate(() => window.trevaloPage.ready);
  return page;
}

// A small synthesised WAV (mono, 8 kHz keeps the bytes few) registered with the fake host.
export async function addWav(page, path, seconds = 2) {
  await addClip(page, path, makeWav({ seconds, sampleRate: 8000, channels: 1 }), seconds);
}

// Registers a clip and loads it into a slot through the slot's own loadFile, decoding included.
export async function loadClip(page, id, path, seconds = 2) {
  await addWav(page, path, seconds);
  await page.evaluate(([i, p]) => window.trevaloPage.state.slots[i].loadFile(p), [id, path]);
}

// A viewport point of the element found by `selector`, scrolled into view first so that
// elementFromPoint can see it. `at` picks the point as fractions of the element's box.
export async function pointOf(page, selector, at = { x: 0.5, y: 0.5 }) {
  return page.evaluate(
    ([sel, fx, fy]) => {
      const element = document.querySelector(sel);
      // Bootstrap makes scrolling smooth; the box must be measured where it ends up.
      element.scrollIntoView({ block: "center", behavior: "instant" });
      const box = element.getBoundingClientRect();
      return { x: box.left + box.width * fx, y: box.top + box.height * fy };
    },
    [selector, at.x, at.y],
  );
}

export async function emitHostEvent(page, name, payload = null) {
  await page.evaluate(([n, p]) => window.__fakeHost.emit(n, p), [name, payload]);
}

// Which cards carry the drag highlight, by id ("add" for the add-slot card).
export async function highlightedCards(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll(".slot-card.drag-over")].map((card) =>
      card.classList.contains("add-slot-card") ? "add" : card.id,
    ),
  );
}

// Shows a real Bootstrap modal dialog over the board and waits until it is fully shown.
export async function showDialog(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        let element = document.getElementById("test-dialog");
        if (!element) {
          element = document.createElement("div");
          element.id = "test-dialog";
          element.className = "modal";
          element.tabIndex = -1;
          element.innerHTML =
            '<div class="modal-dialog"><div class="modal-content"><div class="modal-body">Dialog' +
            '<input id="test-dialog-field" type="number" /></div></div></div>';
          document.body.append(element);
        }
        element.addEventListener("shown.bs.modal", resolve, { once: true });
        window.bootstrap.Modal.getOrCreateInstance(element).show();
      }),
  );
}

export async function hideDialog(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        const element = document.getElementById("test-dialog");
        element.addEventListener("hidden.bs.modal", resolve, { once: true });
        window.bootstrap.Modal.getInstance(element).hide();
      }),
  );
}

// The notices the board has shown (`page.notices`, see openBoard) once there are `count`.
export async function waitForNotices(page, count) {
  const deadline = Date.now() + 10_000;
  while ((page.notices?.length ?? 0) < count) {
    if (Date.now() > deadline) throw new Error(`expected ${count} notices, saw ${JSON.stringify(page.notices)}`);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 20)));
  }
  return page.notices;
}

// The next notice the board shows after `act()` is done.
export async function noticeAfter(page, act) {
  const told = page.notices?.length ?? 0;
  await act();
  return (await waitForNotices(page, told + 1))[told];
}
