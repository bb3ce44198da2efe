// One app session for every end-to-end suite that needs no process of its own: starting the app
// costs seconds, and a suite that neither starts it with arguments nor ends, kills or installs
// it proves nothing more in a fresh one. Each suite takes the session with a fresh board page;
// the test file that imports the suites closes it at its end.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { recordingLinkHandler } from "./link-handler.js";
import { startAppSession } from "./session.js";
import { waitUntil } from "./wait.js";

let started = null;

// The app on a session bus (its menu bar is published there), with a link handler that records
// what it is given (`openedLinks()`) and an empty working directory of its own (`cwd`).
async function start() {
  const folder = mkdtempSync(join(tmpdir(), "trevalo-e2e-shared-"));
  try {
    const links = recordingLinkHandler(join(folder, "links"));
    const cwd = mkdtempSync(join(folder, "cwd-"));
    const app = await startAppSession({ cwd, env: links.env, dbus: true });
    return {
      ...app,
      cwd,
      openedLinks: links.opened,
      close: async () => {
        try {
          await app.close();
        } finally {
          rmSync(folder, { recursive: true, force: true });
        }
      },
    };
  } catch (error) {
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }
}

// Whether the session still reaches its page. WebDriver ends a session whose web process ended
// ("session deleted because of page crash or hang"), and that session answers nothing more.
async function reachesPage(app) {
  try {
    await app.session.execute(() => true);
    return true;
  } catch (error) {
    return !/session deleted|page crash|invalid session id/i.test(String(error?.message));
  }
}

// The shared session on a board page loaded afresh: page state, recorded events and playing
// cues of the suite before are gone with its page. When the suite before lost the page with its
// web process (and failed for it), the app's last output is printed, to tell why, and the next
// suites get a new app instead of failing one after another.
export async function sharedBoardSession() {
  started ??= start();
  let app = await started;
  if (!(await reachesPage(app))) {
    const output = app.log().trimEnd().split("\n").slice(-60).join("\n");
    console.error(`The shared app session lost its page; the app's last output:\n${output}`);
    await app.close().catch(() => {});
    started = start();
    app = await started;
  }
  // A dialog a suite left open (a file dialog, a question, the page's alert) would take the
  // next suite's keys.
  let open = [];
  await waitUntil(async () => {
    open = await app.dialogs();
    return open.length === 0;
  }, { timeoutMs: 5000, message: "the dialogs the previous suite left open to close" }).catch((error) => {
    error.message += `: ${JSON.stringify(open)}`;
    throw error;
  });
  // A board kept for the way back from the help page would be restored instead of a fresh one.
  await app.session.execute(() => sessionStorage.clear()).catch(() => {});
  await app.session.navigate("app://localhost/index.html");
  await app.session.waitFor(() => document.readyState === "complete" && Boolean(window.trevaloPage?.state),
    { timeoutMs: 15_000, message: "the board page" });
  await app.session.executeAsync(() => window.trevaloPage.boardStarted);
  return app;
}

// Ends the shared session, if one was started.
export async function closeSharedSession() {
  if (!started) return;
  const app = await started.catch(() => null);
  started = null;
  await app?.close();
}
