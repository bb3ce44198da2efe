// The engine on the real board page: a clip loaded into a card plays with the card's playing look,
// moving time and live meter, and stops back to a reset card.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { addClip, openBoard, servePage } from "../support/fake-host.js";
import { makeWav } from "../support/clips.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

test("a loaded card plays, shows its progress and meter, and resets when stopped", async () => {
  const page = await openBoard(browser.context);
  await page.evaluate(() => window.trevaloPage.ready);
  // Long enough to be playing still after every wait below on a busy machine.
  await addClip(page, "/show/cues/loud.wav", makeWav({ seconds: 60, sampleRate: 8000, channels: 1, amplitude: 1 }), 60);
  await page.evaluate(() => window.trevaloPage.state.slots[2].loadFile("/show/cues/loud.wav"));

  const card = (selector) => page.locator(selector);
  assert.deepEqual(
    [await card("#slot-name-2").textContent(), await card("#slot-name-mini-2").textContent(),
      await card("#slot-time-total-2").textContent(), await card("#slot-seek-2").isEnabled()],
    ["loud.wav", "loud.wav", "1:00", true],
  );

  await card("#slot-comp-toggle-2").check();
  await page.evaluate(() => window.trevaloPage.state.slots[2].play());
  await page.waitForFunction(() => document.getElementById("slot-time-elapsed-2").textContent === "0:01");
  await page.waitForFunction(() => parseFloat(document.getElementById("slot-gr-val-2").textContent) < -1);
  assert.match(await card("#slot-card-2").getAttribute("class"), /\bplaying\b/);
  assert.ok(parseFloat(await card("#slot-meter-2").evaluate((bar) => bar.style.width)) > 0);

  // An empty slot fired meanwhile changes nothing.
  await page.evaluate(() => window.trevaloPage.state.slots[3].play());
  assert.match(await card("#slot-card-2").getAttribute("class"), /\bplaying\b/);

  await page.evaluate(() => window.trevaloPage.state.slots[2].stop());
  assert.deepEqual(
    [await card("#slot-card-2").getAttribute("class"), await card("#slot-time-elapsed-2").textContent(),
      await card("#slot-seek-2").inputValue()],
    ["card slot-card standby", "0:00", "0"],
  );
  assert.deepEqual(page.errors, []);
  await page.close();
});
