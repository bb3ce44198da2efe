// The board in the real application: clips put into cards through the Load button's file dialog
// and by a desktop drop, keys bound and fired with real X key presses, the compressor's meter on
// a playing card, Escape, and a screenshot of the board's look.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { keepPicture, sharedBoardSession, startHelper, waitUntil } from "../../support/app-session.js";
import { makeClipFile, tempFolder } from "../../support/clips.js";

// The drag source sits right of the main window (1200 px wide, at the screen's left edge).
const sourceAt = { x: 1230, y: 60 };

// A card's texts and state as the user sees them.
function cardState(id) {
  const text = (prefix) => document.getElementById(`${prefix}-${id}`)?.textContent;
  const card = document.getElementById(`slot-card-${id}`);
  const slot = window.trevaloPage.state.slots[id];
  return {
    name: text("slot-name"),
    miniName: text("slot-name-mini"),
    total: text("slot-time-total"),
    elapsed: text("slot-time-elapsed"),
    seek: document.getElementById(`slot-seek-${id}`).value,
    badge: text("slot-key"),
    miniBadge: text("slot-key-mini"),
    reduction: text("slot-gr-val"),
    meter: document.getElementById(`slot-meter-${id}`).style.width,
    playing: card.classList.contains("playing"),
    minimized: card.classList.contains("minimized"),
    decoded: Boolean(slot.buffer),
  };
}

describe("the board in the application", () => {
  let app;
  let files;
  let mainWindow;

  before(async () => {
    files = tempFolder("trevalo-e2e-board-");
    app = await sharedBoardSession();
    mainWindow = await app.mainWindow();
  });

  after(() => {
    files?.cleanup();
  });

  const card = (id) => app.session.execute(cardState, id);

  async function waitForCard(id, accept, message) {
    let last;
    try {
      return await waitUntil(async () => {
        last = await card(id);
        return accept(last) && last;
      }, { timeoutMs: 15_000, message });
    } catch (error) {
      error.message += `; card ${id}: ${JSON.stringify(last)}`;
      throw error;
    }
  }

  // Real key presses go to whichever X window has the focus; nothing gives it to the main window
  // but the test, and the file dialog or the drag source may have taken it.
  async function pressKeys(...keys) {
    await app.focus(mainWindow);
    await app.xdotool("key", ...keys);
  }

  // Where the web view's top-left corner is on the screen: the screen position of the pointer
  // minus where the page saw it.
  async function viewOrigin() {
    await app.session.execute(() => {
      window.__pointer = null;
      window.addEventListener("mousemove", (event) => {
        window.__pointer = { x: event.clientX, y: event.clientY };
      }, { once: true });
    });
    const screen = { x: 600, y: 400 };
    await app.xdotool("mousemove", screen.x, screen.y);
    const page = await app.session.waitFor(() => window.__pointer, { message: "a mousemove in the page" });
    return { x: screen.x - page.x, y: screen.y - page.y };
  }

  // Drags `path` from a drag source window onto the middle of the card of slot `id` and drops it.
  async function dropOnCard(path, id) {
    const view = await viewOrigin();
    const target = await app.session.execute((i) => {
      const box = document.getElementById(`slot-card-${i}`).getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    }, id);
    const source = startHelper("drag_source", [`--at=${sourceAt.x},${sourceAt.y}`, path], app.display);
    try {
      const ready = await waitUntil(() => source.lines().find((line) => line.startsWith("ready ")) ||
        (source.exitCode !== null && Promise.reject(new Error(`drag_source ended: ${source.output}`))),
      { message: "the drag source window" });
      const box = await app.geometry(ready.split(" ")[1]);
      const center = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      // GTK starts a drag only after the pointer has moved a few pixels with the button down.
      await app.xdotool("mousemove", center.x, center.y, "mousedown", "1");
      let step = 0;
      await waitUntil(async () => {
        step += 3;
        await app.xdotool("mousemove", center.x - step, center.y);
        return source.lines().includes("drag-begin");
      }, { message: "the drag to begin" });
      // The drag enters at the first position over the window and is highlighted from the next
      // one on: the pointer moves about the card's middle until the card shows the highlight.
      let wiggle = 0;
      await waitUntil(async () => {
        wiggle += 1;
        await app.xdotool("mousemove", view.x + target.x + (wiggle % 2) * 4, view.y + target.y);
        return app.session.execute((i) => document.getElementById(`slot-card-${i}`).classList.contains("drag-over"), id);
      }, { message: `the drag highlight on card ${id}` });
      await app.xdotool("mouseup", "1");
      await waitUntil(() => source.lines().includes("drag-end"), { message: "the end of the drag" });
    } finally {
      await source.stop();
    }
  }

  test("audio runs right after start, before any input", async () => {
    const audio = await app.session.waitFor(() => {
      const { audioContext } = window.trevaloPage.state;
      return audioContext.state === "running" && { state: audioContext.state };
    }, { message: "the audio context to run" });
    assert.deepEqual(audio, { state: "running" });
  });

  // [how, slot, file name, seconds, put the file into the slot]. Typed paths stay ASCII (xdotool
  // types other characters by remapping a key on the fly).
  const loadCases = [
    ["the Load button and the file dialog", 0, "loud sine A.wav", 9, async (path) => {
      const button = await app.session.findElement("#slot-card-0 .btn-load-quick");
      await button.click();
      await app.chooseInDialog(path);
    }],
    ["a file dropped from the desktop", 1, "loud-sine-b.wav", 3, (path) => dropOnCard(path, 1)],
  ];

  test("a clip put into a card shows its file name and total time", async (t) => {
    for (const [how, id, name, seconds, put] of loadCases) {
      await t.test(how, async () => {
        const path = makeClipFile(files.dir, name, { seconds, amplitude: 0.9 });
        await put(path);
        const shown = await waitForCard(id, (state) => state.decoded, `the clip in card ${id}`);
        assert.deepEqual(
          { name: shown.name, miniName: shown.miniName, total: shown.total, playing: shown.playing },
          { name, miniName: name, total: `0:0${seconds}`, playing: false });
      });
    }
  });

  // [slot, X key name, key code, badge text]
  const bindCases = [
    [0, "a", "KeyA", "A"],
    [1, "1", "Digit1", "1"],
  ];

  test("a key press after a click on the key badge binds that key", async (t) => {
    for (const [id, key, code, badge] of bindCases) {
      await t.test(`${key} on slot ${id + 1}`, async () => {
        await (await app.session.findElement(`#slot-key-${id}`)).click();
        await waitForCard(id, (state) => state.badge === "...", "the badge to wait for a key");
        await pressKeys(key);
        const shown = await waitForCard(id, (state) => state.badge !== "...", "the key to be bound");
        assert.deepEqual([shown.badge, shown.miniBadge], [badge, badge]);
        assert.equal(await app.session.execute((i) => window.trevaloPage.state.slots[i].key, id), code);
      });
    }
  });

  test("a bound key plays its card, whose time runs and whose compressor shows reduction", async () => {
    await (await app.session.findElement("#slot-comp-toggle-0")).click();
    await app.session.waitFor(() => window.trevaloPage.state.slots[0].settings.compressorEnabled,
      { message: "the compressor to be on" });
    await pressKeys("a");
    const playing = await waitForCard(0, (state) => state.playing && state.elapsed !== "0:00" &&
      Number.parseFloat(state.reduction) < 0 && Number.parseFloat(state.meter) > 0, "slot 1 to play through its compressor");
    assert.match(playing.reduction, /^-\d+\.\d dB$/);
    assert.ok(Number.parseFloat(playing.seek) > 0, playing.seek);
  });

  test("a screenshot shows a playing card next to a minimised one", async () => {
    await (await app.session.findElement("#slot-card-1 [data-action='minimize']")).click();
    await waitForCard(1, (state) => state.minimized, "card 2 to be minimised");
    // Fired again, so the card plays from its start while the picture is taken.
    await pressKeys("a");
    await waitForCard(0, (state) => state.playing && state.elapsed !== "0:00" && Number.parseFloat(state.meter) > 0,
      "slot 1 to play for a second");
    const shown = keepPicture(await app.session.screenshot(), "board-playing.png");
    const page = await app.session.execute(() => [window.innerWidth, window.innerHeight]);
    // The whole page, drawn: a blank or half-drawn window holds a handful of colours.
    assert.deepEqual([shown.width, shown.height], page);
    assert.ok(shown.colours > 100, `${shown.colours} colours`);
    // The card still plays after the picture.
    assert.equal((await card(0)).playing, true);
  });

  test("a cue plays on while Help is open, a cue key fires there, and after Back a key fires at once", async () => {
    await pressKeys("a");
    await waitForCard(0, (state) => state.playing, "slot 1 to play");
    await (await app.session.findElement("a.btn-help-top")).click();
    await app.session.waitFor(() => document.querySelector("#helpPanel.show #help-panel-body section"), { message: "the help panel" });
    assert.equal((await card(0)).playing, true, "the cue plays on under Help");
    await pressKeys("a");
    await waitForCard(0, (state) => state.playing && state.elapsed === "0:00", "slot 1 fired again from Help");
    await (await app.session.findElement("#helpPanel [data-bs-dismiss='offcanvas']")).click();
    await app.session.waitFor(() => !document.querySelector("#helpPanel.show"), { message: "the help panel to close" });
    await pressKeys("Escape");
    await waitForCard(0, (state) => !state.playing, "slot 1 to stop");
    await pressKeys("a");
    await waitForCard(0, (state) => state.playing, "slot 1 to play at once after Back");
  });

  test("Escape stops the playing card and resets every card", async () => {
    await pressKeys("a");
    await waitForCard(0, (state) => state.playing && Number.parseFloat(state.seek) > 0, "slot 1 to play");
    await pressKeys("Escape");
    const cards = await app.session.waitFor(() => {
      const all = window.trevaloPage.state.slots.map((slot) => {
        const card = document.getElementById(`slot-card-${slot.id}`);
        return {
          playing: card.classList.contains("playing"),
          elapsed: document.getElementById(`slot-time-elapsed-${slot.id}`).textContent,
          seek: document.getElementById(`slot-seek-${slot.id}`).value,
        };
      });
      return all.every((state) => !state.playing) && all;
    }, { message: "no card to play" });
    for (const state of cards) assert.deepEqual(state, { playing: false, elapsed: "0:00", seek: "0" });
  });
});
