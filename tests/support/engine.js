// Engine tests run on the board page started from its source modules instead of the bundle (see
// tests/support/page/engine-fixture.js), so they reach the engine's modules, with the fake host
// bridge in place.
import { openBoard, origin } from "./fake-host.js";

export async function openEngine(context) {
  const consoleMessages = [];
  const page = await openBoard(context, {
    prepare: async (p) => {
      p.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() }));
      await p.route(`${origin}/main.js`, (route) =>
        route.fulfill({ contentType: "text/javascript", body: 'import "/test/engine-fixture.js";' }));
    },
  });
  page.consoleMessages = consoleMessages;
  await page.waitForFunction(() => window.engine);
  await page.evaluate(() => window.trevaloPage.ready);
  return page;
}
