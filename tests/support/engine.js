// Engine tests run on the board page started from its source modules instead of the bundle (see
// tests/support/page/engine-fixture.js, served under /engine/ by page-server.js), so they reach
// the engine's modules, with the fake host bridge in place.
import { openBoard } from "./fake-host.js";

export async function openEngine(context) {
  const consoleMessages = [];
  const page = await openBoard(context, {
    path: "/engine/index.html",
    prepare: (p) => p.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() })),
  });
  page.consoleMessages = consoleMessages;
  await page.waitForFunction(() => window.engine);
  await page.evaluate(() => window.trevaloPage.ready);
  return page;
}
