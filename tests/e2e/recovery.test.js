// The show goes on when the page's web process dies: the host starts the board page again and
// the board comes back from the copy the page handed to the host, with its clips, keys and
// settings, and a cue key plays again; a page dialog still open goes with the page that asked.
// A second death soon after shows an error page instead of a restart loop.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { descendantsNamed, launchAttachableApp, waitUntil } from "../support/app-session.js";
import { makeWav, tempFolder, writeFileSync } from "../support/clips.js";

const CLIPS = 8;
const KEYS = ["KeyQ", "KeyW", "KeyE", "KeyR", "KeyT", "KeyY", "KeyU", "KeyI"];

// The board as a restore must bring it back.
function boardState() {
  const { slots } = window.trevaloPage.state;
  return {
    project: window.trevaloPage.projectText(),
    decoded: slots.map((slot) => Boolean(slot.buffer)),
    badges: slots.map((slot) => document.getElementById(`slot-key-${slot.id}`)?.textContent),
    columns: document.getElementById("slots-container").children.length,
  };
}

// The page's dialogs: the app's dialogs titled like it.
async function pageDialogs(app) {
  return (await app.dialogs({ titled: /^Trevalo$/ })).map((w) => w.id);
}

// Kills every web process of the app (the process name is cut to 15 characters by the kernel).
function killWebProcesses(appPid) {
  const pids = descendantsNamed(appPid, "WebKitWebProces");
  assert.ok(pids.length > 0, "the app has a web process");
  for (const pid of pids) process.kill(pid, "SIGKILL");
  return pids;
}

describe("recovery after the web process dies", () => {
  let app;
  let files;
  let before_;

  before(async () => {
    files = tempFolder("trevalo-e2e-recovery-");
    app = await launchAttachableApp();
  });

  after(async () => {
    await app?.close();
    files?.cleanup();
  });

  // A new page after the old one died: the driver's session went with it and is made anew.
  let lastSeen;
  const onNewPage = (read) => async () => {
    try {
      return await read(app.session());
    } catch (error) {
      lastSeen = error.message;
      await app.attach().catch(() => {});
      return false;
    }
  };
  const boardIsBack = (expected) => waitUntil(onNewPage(async (session) => {
    const now = await session.execute(boardState);
    lastSeen = now;
    return now.project === expected.project && JSON.stringify(now.decoded) === JSON.stringify(expected.decoded) && now;
  }), { timeoutMs: 30_000, message: "the board to come back" }).catch((error) => {
    error.message += `; last seen: ${JSON.stringify(lastSeen)}; app: ${app.stderr()}`;
    throw error;
  });

  test("a killed web process takes its open dialog along, brings the board back, and a cue key plays again", async () => {
    const paths = [...Array(CLIPS).keys()].map((i) => {
      const path = join(files.dir, `cue ${i + 1}.wav`);
      writeFileSync(path, makeWav({ seconds: 8, frequency: 220 + 55 * i }));
      return path;
    });
    await app.session().waitFor(() => Boolean(window.trevaloPage), { message: "the board page" });
    // Eight clips with keys, one slot added, settings and a region changed, one card minimised.
    await app.session().executeAsync(async (list, keys) => {
      const { state } = window.trevaloPage;
      await window.trevaloPage.boardStarted;
      document.querySelector(".add-slot-card").click();
      for (const [i, path] of list.entries()) await state.slots[i].loadFile(path);
      for (const [i, key] of keys.entries()) state.slots[i].setKey(key);
      state.slots[2].update({ volume: 0.25 });
      state.slots[3].update({ fadeInMs: 120 });
      state.slots[5].setRegion(2, 6);
      state.slots[6].setMinimized(true);
    }, paths, KEYS);
    before_ = await app.session().execute(boardState);
    assert.equal(before_.decoded.filter(Boolean).length, CLIPS);
    // In show mode, with cue 5 standing by: both come back with the board.
    await app.session().execute(() => {
      const { board } = window.trevaloPage;
      board.cueList.stand(board.slots[4]);
      board.setShowMode(true);
    });
    await app.session().waitFor(() => window.trevaloPage.keptBoardText() === window.trevaloPage.projectText() &&
      window.trevaloPage.project.keptState === JSON.stringify({ showMode: true, standby: 4 }),
    { message: "the board handed to the host" });
    await app.session().execute(() => window.trevaloPage.state.slots[1].play());
    // A question of the page's, open when its process dies.
    await app.session().execute(() => {
      setTimeout(() => alert("The clip could not be read"), 0);
    });
    await waitUntil(async () => (await pageDialogs(app)).length > 0, { message: "the alert's dialog" });

    const killedAt = Date.now();
    killWebProcesses(app.pid);
    await waitUntil(async () => (await pageDialogs(app)).length === 0, { message: "the dialog to close" });
    const back = await boardIsBack(before_);
    assert.deepEqual(await pageDialogs(app), []);
    assert.equal(back.project, before_.project);
    assert.deepEqual(back.badges, [...KEYS.map((key) => key.replace("Key", "")), "-"]);
    assert.equal(back.columns, before_.columns);
    assert.equal(await app.session().execute(() => window.trevaloPage.state.slots.some((slot) => slot.activeSource)), false,
      "playback stopped");
    assert.deepEqual(await app.session().execute(() => [window.trevaloPage.board.showMode,
      window.trevaloPage.board.cueList.standby?.id]), [true, 4], "show mode and the standby as they were");

    await app.focus(await app.mainWindow());
    await app.xdotool("key", "w");
    await app.session().waitFor(() => document.getElementById("slot-card-1").classList.contains("playing") &&
      window.trevaloPage.state.audioContext.state === "running", { message: "the cue to play", timeoutMs: 15_000 });
    const seconds = (Date.now() - killedAt) / 1000;
    const [pageStart, boardStarted] = (await app.session().executeAsync(async () => [performance.timeOrigin,
      performance.timeOrigin + await window.trevaloPage.boardStarted]))
      .map((at) => ((at - killedAt) / 1000).toFixed(2));
    console.log(`figure: web process killed -> new board page ${pageStart} s -> board of ${CLIPS} clips restored ` +
      `${boardStarted} s; a cue key playing, seen through a new WebDriver session, ${seconds.toFixed(2)} s`);
    assert.match(app.stderr(), /web process ended \(it crashed or was killed\); playback stopped/);
  });

  test("a second death soon after shows an error page; Try again brings the board back", async () => {
    killWebProcesses(app.pid);
    await waitUntil(onNewPage(async (session) =>
      (await session.execute(() => document.querySelector("h1")?.textContent)) === "The board page stopped working"),
    { timeoutMs: 20_000, message: "the error page" });
    assert.match(app.stderr(), /ended again \(it crashed or was killed\) within 30 s; not restarting it/);
    const retry = await app.session().findElement("a[href='index.html']");
    await retry.click();
    await boardIsBack(before_);
  });
});
