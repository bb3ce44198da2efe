import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { loadClip, openReadyBoard } from "../support/board.js";

const artifacts = resolve(fileURLToPath(import.meta.url), "../../../test-artifacts");

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

const styleOf = (page, selector, properties) =>
  page.evaluate(
    ([sel, props]) => {
      const style = getComputedStyle(document.querySelector(sel));
      return Object.fromEntries(props.map((p) => [p, style.getPropertyValue(p)]));
    },
    [selector, properties],
  );

const dark = "rgb(33, 37, 41)";

test("the board page loads its frame: the logo, the help link and the grid of cards", async () => {
  const page = await openReadyBoard(browser.context);
  assert.deepEqual(page.errors, []);
  assert.equal(await page.locator("img.app-logo").getAttribute("alt"), "Trevalo");
  assert.equal(await page.locator("a.btn-help-top").getAttribute("href"), "help.html");
  assert.equal(await page.locator("#slots-container").getAttribute("class"), "row row-cols-2 row-cols-md-4 g-4");
  await page.close();
});

test("cards, badges and buttons take the flat look in every state", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/look.wav", 4);
  await page.evaluate(() => {
    const { slots } = window.trevaloPage.state;
    slots[0].settings.loop = true;
    slots[0].play();
    document.getElementById("slot-card-2").classList.add("playing", "drag-over");
  });
  await page.click("#slot-comp-toggle-3");

  const cases = [
    ["body", { "background-color": "rgb(255, 255, 255)", color: dark, "user-select": "none" }],
    ["#slot-card-5", { "border-radius": "0px", "box-shadow": "none", "transition-duration": "0s", "border-top-color": "rgb(222, 226, 230)" }],
    ["#slot-card-0", { "background-color": "rgb(248, 249, 250)", "border-top-color": "rgb(40, 167, 69)", "outline-style": "solid", "outline-width": "4px" }],
    // Under a file drag the drag look wins over the playing look.
    ["#slot-card-2", { "background-color": "rgb(226, 230, 234)", "border-top-color": dark }],
    ["#slot-key-1", { "background-color": "rgb(248, 249, 250)", color: dark, "border-radius": "0px", height: "45px" }],
    ["#slot-key-mini-1", { height: "30px", "font-size": "12.8px" }],
    [".btn-load-quick", { "background-color": "rgba(0, 0, 0, 0)", "text-transform": "uppercase", "font-size": "12px", padding: "4px 10px", "border-radius": "0px", color: dark }],
    [".btn-settings-full", { "background-color": "rgba(0, 0, 0, 0)", width: "45px", height: "45px", padding: "4px 10px" }],
    [".btn-toggle-view", { color: "rgb(108, 117, 125)", "background-color": "rgba(0, 0, 0, 0)", "border-top-style": "none" }],
    [".add-slot-card", { "border-top-style": "dashed", "border-top-color": "rgb(206, 212, 218)", "min-height": "150px" }],
    [".meter-bar", { "background-color": dark, "transition-duration": "0s" }],
    ["#slot-comp-toggle-3", { "background-color": "rgb(255, 193, 7)", "border-top-color": "rgb(255, 193, 7)", "border-radius": "0px" }],
    [".btn-help-top", { "text-transform": "uppercase", "border-radius": "0px", "letter-spacing": "1px" }],
  ];
  for (const [selector, expected] of cases) {
    assert.deepEqual(await styleOf(page, selector, Object.keys(expected)), expected, selector);
  }

  // Hover states change at once; a badge waiting for its key stays red under the pointer.
  await page.click("#slot-key-4");
  const hovered = [
    ["#slot-key-4", { "background-color": "rgb(220, 53, 69)", color: "rgb(255, 255, 255)" }],
    ["#slot-key-5", { "background-color": "rgb(233, 236, 239)" }],
    [".add-slot-card", { "border-top-color": dark }],
    [".add-slot-icon", { color: dark }],
  ];
  for (const [selector, expected] of hovered) {
    await page.hover(selector);
    assert.deepEqual(await styleOf(page, selector, Object.keys(expected)), expected, `${selector}:hover`);
  }
  await page.keyboard.press("Escape");

  // Zeros are slashed: the font's "zero" feature changes the glyph, so the width of a run of
  // zeros stays but its pixels differ. Checked on the real font once it has loaded.
  const font = await page.evaluate(async () => {
    await document.fonts.ready;
    return [document.fonts.check('1rem "JetBrains Mono"'), getComputedStyle(document.body).fontFeatureSettings];
  });
  assert.deepEqual(font, [true, '"zero"']);

  // Dragging across a card's texts selects nothing.
  const box = await page.locator("#slot-name-0").boundingBox();
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => String(getSelection())), "");
  await page.close();
});

test("screenshot of a board with a playing card and a minimised card", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/Opening Theme.wav", 6);
  await loadClip(page, 1, "/clips/applause.wav", 3);
  for (const [id, key] of [[0, "KeyA"], [1, "Digit2"]]) {
    await page.click(`#slot-key-${id}`);
    await page.keyboard.press(key);
  }
  await page.click("#slot-comp-toggle-0");
  await page.click("#slot-card-1 [data-action='minimize']");
  await page.evaluate(() => window.trevaloPage.state.slots[0].update({ loop: true }));
  await page.keyboard.press("KeyA");
  await page.waitForFunction(() => document.getElementById("slot-time-elapsed-0").textContent === "0:01");
  await mkdir(artifacts, { recursive: true });
  await page.screenshot({ path: `${artifacts}/board.png`, fullPage: true });
  assert.deepEqual(
    await page.evaluate(() => [0, 1].map((i) => document.getElementById(`slot-card-${i}`).className)),
    ["card slot-card standby playing", "card slot-card minimized"],
  );
  await page.close();
});

test("notices take a strip above the board: at most three, over no card; information leaves after 8 s and goes first, failures stay", async () => {
  const page = await openReadyBoard(browser.context);
  await page.setViewportSize({ width: 1024, height: 768 });
  // A paused clock: the strip's timers run only as the test says, however busy the machine.
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  const tell = (notices) => page.evaluate((list) => {
    for (const [text, kind] of list) window.trevaloPage.board.notify(text, { kind });
  }, notices);
  const shown = () => page.evaluate(() => [...document.querySelectorAll("#notice-area .notice")].map((notice) =>
    `${notice.classList.contains("notice-info") ? "info" : "error"}: ${notice.querySelector(".notice-text").textContent}`));

  await tell([["failure 1", "error"], ["note 1", "info"], ["failure 2", "error"]]);
  assert.deepEqual(await shown(), ["error: failure 1", "info: note 1", "error: failure 2"]);
  // No card's rectangle meets a notice's.
  const overlaps = await page.evaluate(() => {
    const boxes = (selector) => [...document.querySelectorAll(selector)].map((element) => element.getBoundingClientRect());
    const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    return boxes("#notice-area .notice").flatMap((notice) => boxes(".slot-card").filter((card) => meet(notice, card))).length;
  });
  assert.equal(overlaps, 0);
  await page.clock.runFor(7_900);
  assert.equal((await shown()).length, 3);
  await page.clock.runFor(200);
  assert.deepEqual(await shown(), ["error: failure 1", "error: failure 2"]);

  // Past three, information leaves first, then the oldest failure; the bell counts them all.
  await tell([["note 2", "info"], ["failure 3", "error"], ["failure 4", "error"]]);
  assert.deepEqual(await shown(), ["error: failure 2", "error: failure 3", "error: failure 4"]);
  assert.equal(await page.locator("#notice-count").textContent(), "6");
  assert.equal(await page.locator("#notice-log-list li").count(), 6);
  await page.click("#notice-area .notice-close");
  assert.deepEqual(await shown(), ["error: failure 3", "error: failure 4"]);
  assert.deepEqual(page.errors, []);
  await page.close();
});
