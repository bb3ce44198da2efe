// The application driven by WebKitWebDriver on a display of its own, with helpers for its page
// and its windows, and a close() that ends every process started for it.
import { Session } from "../webdriver.js";
import { startDisplay, xclient } from "./display.js";
import { startDriver } from "./driver.js";
import { environmentFor, makeHome } from "./environment.js";
import { appBinary } from "./paths.js";
import { descendantsNamed, killerOf, stopGroup } from "./processes.js";
import { startedWith } from "./teardown.js";
import { waitUntil } from "./wait.js";
import { windowHelpers } from "./windows.js";

const waitForPage = (session, message) =>
  session.waitFor(() => document.readyState === "complete" && Boolean(window.trevalo), { message });

// A session whose browser is the app itself, once its board page has loaded. The app ends with the
// session; should it outlive that and leave the driver's process group, the teardown ends it.
async function openAppSession(driver, { binary, args }, teardown) {
  const session = await Session.create(driver.url, {
    browserName: "trevalo",
    "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
  });
  const pid = descendantsNamed(driver.child.pid, "trevalo")[0];
  teardown.add(killerOf(pid));
  teardown.add(() => session.delete().catch(() => {}));
  await waitForPage(session, "the board page");
  return { session, pid };
}

// What a test does through the page: the help page, and host events recorded through the real
// bridge.
function pageHelpers(session) {
  const helpers = {
    // Shows the help page, which runs no page script of its own: the host's events and answers
    // reach only what the test registers there.
    async openHelpPage() {
      await session.navigate("app://localhost/help.html");
      await waitForPage(session, "the help page");
    },

    // Subscribes to host events; `events()` answers what arrived since the subscription or the
    // last `clearEvents()`.
    async recordEvents(names) {
      await session.executeAsync(async (list) => {
        window.__recorded = [];
        await Promise.all(list.map((name) => window.trevalo.event.listen(name,
          (event) => window.__recorded.push({ name, payload: event.payload }))));
      }, names);
    },

    events: () => session.execute(() => window.__recorded),

    clearEvents: () => session.execute(() => {
      window.__recorded.length = 0;
    }),

    // Waits until the recorded events satisfy `accept` and answers them.
    async waitForEvents(accept, message) {
      let last;
      try {
        return await waitUntil(async () => {
          last = await helpers.events();
          return accept(last) && last;
        }, { message });
      } catch (error) {
        error.message += `; events so far: ${JSON.stringify(last)}`;
        throw error;
      }
    },
  };
  return helpers;
}

// `args` follow "--automation"; `cwd` is the app's working directory; `binary` is the executable
// to drive (an installed one, say, or an earlier build that a benchmark compares). `home` gives
// the run's data, config and cache folders a home the test prepared (preferences written before
// the start, say) and removes itself.
export function startAppSession({ args = [], cwd, env = {}, dbus = false, binary = appBinary, home: given } = {}) {
  return startedWith(async (teardown) => {
    const home = given ?? makeHome(teardown);
    const screen = await startDisplay();
    teardown.add(screen.close);
    const driver = await startDriver({ cwd: cwd ?? home, env: environmentFor(screen.display, home, env), dbus });
    teardown.add(() => stopGroup(driver.child));
    const { session, pid } = await openAppSession(driver, { binary, args }, teardown);
    // The application writes to the driver's streams.
    const log = () => driver.child.output;
    return {
      session,
      ...pageHelpers(session),
      display: screen.display,
      xdotool: screen.xdotool,
      xprop: (...xargs) => xclient(screen.display, "xprop", xargs),
      pid,
      home,
      ...windowHelpers(screen.xdotool, screen.display, () => pid, log),
      log,
      close: () => teardown.run(),
    };
  });
}
