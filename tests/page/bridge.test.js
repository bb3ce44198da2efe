import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { openBoard, servePage } from "../support/fake-host.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

test("the board page takes invoke and listen from the bridge and loads its frame", async () => {
  const page = await openBoard(browser.context);
  await page.waitForFunction(() => window.trevaloPage);
  assert.deepEqual(page.errors, []);
  assert.equal(await page.locator("img.app-logo").getAttribute("alt"), "Trevalo");
  assert.equal(await page.locator("a.btn-help-top").getAttribute("href"), "help.html");
  assert.equal(await page.locator("#slots-container").getAttribute("class"), "row row-cols-2 row-cols-md-4 g-4");
  await page.close();
});
