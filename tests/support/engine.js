// Engine tests run in a bare document that loads the engine modules from source (see
// tests/support/page/engine-fixture.js), with the fake host bridge in place.
import { openBoard } from "./fake-host.js";

export async function openEngine(context) {
  const page = await openBoard(context, { path: "/test/engine.html" });
  page.consoleMessages = [];
  page.on("console", (message) => page.consoleMessages.push({ type: message.type(), text: message.text() }));
  await page.waitForFunction(() => window.engine);
  return page;
}
