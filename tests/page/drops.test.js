import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import {
  addWav,
  emitHostEvent,
  highlightedCards,
  loadClip,
  noticeAfter,
  openReadyBoard,
  pointOf,
  showDialog,
} from "../support/board.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

// The paths the page asked the host to read, in order.
const readPaths = (page) =>
  page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "read_audio_file").map((c) => c.args.path));

// Waits until slot `id` has decoded the clip named `name`.
const waitForClip = (page, id, name) =>
  page.waitForFunction(
    ([i, n]) => {
      const slot = window.trevaloPage.state.slots[i];
      return slot?.buffer && slot.fileName === n && document.getElementById(`slot-name-mini-${i}`).textContent === n;
    },
    [id, name],
  );

test("a file drag highlights exactly the card under the pointer", async () => {
  const page = await openReadyBoard(browser.context);
  await page.click("#slot-card-6 [data-action='minimize']");
  await emitHostEvent(page, "drag-enter", { paths: ["/clips/x.wav"] });
  assert.deepEqual(await highlightedCards(page), []);
  const cases = [
    // where the pointer is, which card lights up
    ["#slot-card-2", undefined, ["slot-card-2"]],
    ["#slot-key-3", undefined, ["slot-card-3"]],
    ["#slot-vol-5", undefined, ["slot-card-5"]],
    ["#slot-card-6", undefined, ["slot-card-6"]],
    // the gutter between the first two cards
    ["#slot-card-0", { x: 1.04, y: 0.5 }, []],
    [".add-slot-card", undefined, ["add"]],
    [".app-logo", undefined, []],
    ["#slot-card-0 .btn-load-quick", undefined, ["slot-card-0"]],
  ];
  for (const [selector, at, lit] of cases) {
    const position = await pointOf(page, selector, at);
    await emitHostEvent(page, "drag-over", { position });
    assert.deepEqual(await highlightedCards(page), lit, selector);
  }
  await emitHostEvent(page, "drag-leave");
  assert.deepEqual(await highlightedCards(page), []);
  await page.close();
});

test("a drop loads its first file into the card under the pointer, or nowhere", async () => {
  const page = await openReadyBoard(browser.context);
  for (const name of ["one", "two", "three", "four"]) await addWav(page, `/clips/${name}.wav`);
  await page.click("#slot-card-4 [data-action='minimize']");

  // Two files on slot 3's badge: only the first is loaded, into slot 3.
  await emitHostEvent(page, "drag-over", { position: await pointOf(page, "#slot-card-2") });
  await emitHostEvent(page, "drag-drop", {
    paths: ["/clips/one.wav", "/clips/two.wav"],
    position: await pointOf(page, "#slot-key-2"),
  });
  assert.deepEqual(await highlightedCards(page), []);
  await waitForClip(page, 2, "one.wav");

  // A minimised card loads into its slot.
  await emitHostEvent(page, "drag-drop", { paths: ["/clips/three.wav"], position: await pointOf(page, "#slot-card-4") });
  await waitForClip(page, 4, "three.wav");

  // Outside every card, and without paths: only the highlight goes.
  await emitHostEvent(page, "drag-over", { position: await pointOf(page, "#slot-card-1") });
  await emitHostEvent(page, "drag-drop", { paths: [], position: await pointOf(page, "#slot-card-1") });
  await emitHostEvent(page, "drag-drop", { paths: ["/clips/four.wav"], position: await pointOf(page, ".app-logo") });
  await emitHostEvent(page, "drag-drop", { position: await pointOf(page, "#slot-card-1") });
  assert.deepEqual(await highlightedCards(page), []);

  // A dialog in front of the board hides every card from the drag.
  await showDialog(page);
  const position = await pointOf(page, "#slot-card-5");
  await emitHostEvent(page, "drag-over", { position });
  await emitHostEvent(page, "drag-drop", { paths: ["/clips/four.wav"], position });
  assert.deepEqual(await highlightedCards(page), []);

  assert.deepEqual(await readPaths(page), ["/clips/one.wav", "/clips/three.wav"]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a drop on the add-slot card creates the next slot before it and loads the file there", async () => {
  const page = await openReadyBoard(browser.context);
  await addWav(page, "/clips/new.wav");
  await emitHostEvent(page, "drag-drop", { paths: ["/clips/new.wav"], position: await pointOf(page, ".add-slot-card") });
  await waitForClip(page, 8, "new.wav");
  const order = await page.evaluate(() =>
    [...document.querySelectorAll("#slots-container > .col")].slice(-2).map((c) => c.id || c.firstElementChild.id),
  );
  assert.deepEqual(order, ["slot-card-8", "add-slot-col"]);

  // A file that cannot be read leaves the new slot on the board, as the empty slot it is.
  const position = await pointOf(page, ".add-slot-card");
  const notice = await noticeAfter(page, () => emitHostEvent(page, "drag-drop", { paths: ["/clips/missing.mp3"], position }));
  assert.match(notice, /^Error loading file: /);
  assert.deepEqual(
    await page.evaluate(() => {
      const slot = window.trevaloPage.state.slots[9];
      return [slot.fileName, slot.buffer, document.getElementById("add-slot-col").previousElementSibling.firstElementChild.id];
    }),
    ["Empty", null, "slot-card-9"],
  );
  await page.close();
});

test("the card's own HTML drag events keep the highlight and load nothing", async () => {
  const page = await openReadyBoard(browser.context);
  const cases = [
    ["dragover", true],
    ["dragleave", false],
    ["dragover", true],
    ["drop", false],
  ];
  for (const [type, lit] of cases) {
    const seen = await page.evaluate((t) => {
      const card = document.getElementById("slot-card-1");
      const event = new DragEvent(t, { bubbles: true, cancelable: true });
      card.dispatchEvent(event);
      return [event.defaultPrevented, card.classList.contains("drag-over")];
    }, type);
    assert.deepEqual(seen, [true, lit], type);
  }
  assert.deepEqual(await readPaths(page), []);
  await page.close();
});

test("Load asks the host for a file and loads the answer; a cancel or a failed pick changes nothing", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 3, "/clips/first.wav");
  await addWav(page, "/clips/picked.wav", 3);
  await page.evaluate(() => {
    const answers = {
      cancel: () => null,
      fail: () => Promise.reject("dialog service unavailable"),
      pick: () => "/clips/picked.wav",
    };
    window.__fakeHost.handlers.set("pick_audio_file", () => {
      window.picksAnswered.push(window.nextPick);
      return answers[window.nextPick]();
    });
    window.picksAnswered = [];
  });
  for (const answer of ["cancel", "fail", "pick"]) {
    await page.evaluate((a) => (window.nextPick = a), answer);
    await page.click("#slot-card-3 .btn-load-quick");
    await page.waitForFunction((a) => window.picksAnswered.includes(a), answer);
    if (answer !== "pick") {
      assert.deepEqual(
        await page.evaluate(() => [window.trevaloPage.state.slots[3].fileName, document.getElementById("slot-name-3").textContent]),
        ["first.wav", "first.wav"],
        answer,
      );
    }
  }
  // The Load button stays on a loaded card and replaces its clip.
  assert.equal(await page.locator("#slot-card-3 .btn-load-quick").isVisible(), true);
  await waitForClip(page, 3, "picked.wav");
  assert.deepEqual(
    await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "pick_audio_file").map((c) => c.args)),
    [null, null, null],
  );
  assert.deepEqual(await readPaths(page), ["/clips/first.wav", "/clips/picked.wav"]);
  assert.deepEqual([page.notices ?? [], page.errors], [[], []]);
  await page.close();
});
