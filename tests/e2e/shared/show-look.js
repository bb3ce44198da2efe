// A show running in the real application, seen as the operator sees it at the window sizes of a
// laptop, a projector and the usual desk: screenshots kept for a person to look at, and what must
// hold at each size (the show panel, the standby card and every header control in view, the
// playing cards marked). Shift+Escape fades the show out with the cards marked to the end.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { keepPicture, sharedBoardSession, waitUntil } from "../../support/app-session.js";
import { makeWav, tempFolder } from "../../support/clips.js";

// [width, height] of the window.
const SIZES = [[1200, 800], [1024, 768], [1280, 720]];

const entry = (id, filePath, settings) =>
  ({ id, filePath, key: id === 1 ? "KeyT" : null, settings, isMinimized: false, regionStart: null, regionEnd: null });

// Where the parts of the show stand in the page, read after the layout settled.
function layout() {
  const rect = (element) => element.getBoundingClientRect();
  const panel = rect(document.getElementById("show-panel"));
  const standby = document.querySelector(".slot-card.standby");
  const card = standby ? rect(standby) : null;
  const controls = [...document.querySelectorAll(".app-controls > *")]
    .filter((element) => element.offsetParent !== null)
    .filter((element) => rect(element).left < 0 || rect(element).right > window.innerWidth + 0.5)
    .map((element) => element.id || element.className);
  return {
    width: window.innerWidth,
    panelInView: panel.top >= -0.5 && panel.bottom <= window.innerHeight / 2,
    standbyInView: card !== null && card.top >= panel.bottom - 0.5 && card.bottom <= window.innerHeight + 0.5,
    cutOff: controls,
    panicInView: ["stop-all", "fade-all", "go-button"].every((id) => {
      const button = rect(document.getElementById(id));
      return button.top >= 0 && button.bottom <= panel.top;
    }),
    playing: [...document.querySelectorAll(".slot-card.playing")].map((element) => element.id),
    listed: document.querySelectorAll("#show-playing .show-playing-cue").length,
  };
}

describe("the show at a glance in the application", () => {
  let app;
  let files;
  let mainWindow;
  let original;

  before(async () => {
    files = tempFolder("trevalo-e2e-show-look-");
    app = await sharedBoardSession();
    mainWindow = await app.mainWindow();
    original = await app.geometry(mainWindow);
  });

  after(async () => {
    await app?.xdotool("windowsize", mainWindow, original.width, original.height).catch(() => {});
    files?.cleanup();
  });

  test("a playing show at 1200x800, 1024x768 and 1280x720: the show panel, the standby and every header control in view, the playing cards marked", async () => {
    const entries = Array.from({ length: 10 }, (_, id) => {
      const path = join(files.dir, `cue-${id + 1}.wav`);
      writeFileSync(path, makeWav({ seconds: 40, sampleRate: 8000, channels: 1, frequency: 300 + 50 * id, amplitude: 0.2 }));
      const settings = [
        { name: "Rain bed", notes: "Runs under scenes 1 and 2", keepPlaying: true, loop: true, fadeInEnabled: true, fadeInMs: 1500 },
        { name: "Thunder", notes: "On the flash", playOver: true, fadeOutEnabled: true, fadeOutMs: 800 },
      ][id] ?? { name: `Scene ${id + 1}`, notes: id === 9 ? "Last cue: wait for the bow" : "" };
      return entry(id, path, settings);
    });
    const project = join(files.dir, "show.trv");
    writeFileSync(project, JSON.stringify(entries));
    await app.session.execute((text, source) => {
      window.__restored = window.trevaloPage.restoreProjectFromData(text, { source }).then(() => true);
    }, JSON.stringify(entries), project);
    await app.session.waitFor(() => window.trevaloPage.state.slots.filter((slot) => slot.buffer).length === 10,
      { timeoutMs: 30_000, message: "the ten clips decoded" });

    await app.session.execute(`window.__layout = ${layout};`);

    const resize = async (width, height) => {
      await app.xdotool("windowsize", mainWindow, width, height);
      await waitUntil(async () => {
        const now = await app.geometry(mainWindow);
        return now.width === width && now.height === height;
      }, { message: `the window at ${width}x${height}` });
    };

    // GO: the bed; its key T: the thunder over it; then Down to the last cue.
    // The narrowest size, where the cards are narrowest.
    await resize(1024, 768);
    await app.focus(mainWindow);
    await app.xdotool("key", "space");
    await app.session.waitFor(() => window.trevaloPage.board.cueList.standby?.id === 1, { message: "cue 2 to stand by" });
    await app.xdotool("key", "t");
    await app.session.waitFor(() => window.trevaloPage.state.slots.filter((slot) => slot.activeSource).length === 2,
      { message: "two cues to play" });
    // The playing cards at the top of the board, their times left drawn.
    await app.session.waitFor(() => document.querySelectorAll(".slot-card.playing .playing-left:not(:empty)").length === 4,
      { message: "the playing cards' times left" });
    keepPicture(await app.session.screenshot(), "show-playing.png");
    const standby = () => app.session.execute(() => window.trevaloPage.board.cueList.standby?.id);
    const from = await standby();
    await app.xdotool("key", ...Array(9 - from).fill("Down"));
    await app.session.waitFor(() => window.trevaloPage.board.cueList.standby?.id === 9, { message: "cue 10 to stand by" });

    for (const [width, height] of SIZES) {
      await resize(width, height);
      // The page takes the window's width; the board follows the standby as it lays out anew.
      const seen = await app.session.waitFor((w) => {
        const now = window.__layout();
        return now.width === w && now.standbyInView && now.listed === 2 && now;
      }, { timeoutMs: 10_000, message: `the standby in view at ${width}x${height}` }, width).catch(async (error) => {
        throw new Error(`${error.message}: ${JSON.stringify(await app.session.execute(() => window.__layout()))}`);
      });
      const picture = keepPicture(await app.session.screenshot(), `show-${width}x${height}.png`);
      assert.ok(picture.colours > 100, `${picture.colours} colours at ${width}x${height}`);
      assert.deepEqual({ panelInView: seen.panelInView, panicInView: seen.panicInView, cutOff: seen.cutOff, playing: seen.playing },
        { panelInView: true, panicInView: true, cutOff: [], playing: ["slot-card-0", "slot-card-1"] }, `${width}x${height}`);
    }

    // Shift+Escape: each card stays marked until its sound has ended, two seconds on.
    await app.session.execute(() => {
      window.__unmarked = [];
      window.__faded = null;
      window.addEventListener("keydown", (event) => {
        if (event.key === "Escape") window.__faded ??= performance.now();
      }, { capture: true });
      new MutationObserver((changes) => {
        for (const { target, oldValue } of changes) {
          if (!oldValue?.includes("playing") || target.classList.contains("playing")) continue;
          const slot = window.trevaloPage.state.slots[Number(target.id.replace("slot-card-", ""))];
          window.__unmarked.push({ at: performance.now() - window.__faded, sounding: Boolean(slot.activeSource) });
        }
      }).observe(document.getElementById("slots-container"), { subtree: true, attributeFilter: ["class"], attributeOldValue: true });
    });
    await app.xdotool("key", "shift+Escape");
    await app.session.waitFor(() => window.__unmarked.length === 2, { timeoutMs: 10_000, message: "both cards unmarked" });
    const unmarked = await app.session.execute(() => window.__unmarked);
    for (const { at, sounding } of unmarked) {
      assert.ok(at >= 1900 && !sounding, `unmarked ${Math.round(at)} ms into a 2 s fade, ${sounding ? "still" : "no longer"} sounding`);
    }
  });
});
