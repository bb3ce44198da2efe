// Running the show: the cue list's standby and GO as a table over a board of plain slots with a
// clock the test moves, the optional settings members, key labels and typed times; and on the
// board page the GO button, status line, standby mark, Space, Up and Down, names, notes, cues that
// keep playing, one cue at a time, editing the board, show mode, New Project and the master level.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { CueList, GO_GUARD_SECONDS } from "../../page/src/engine/cue-list.js";
import { keyLabel } from "../../page/src/engine/key-labels.js";
import { formatTenths, parseTimeText } from "../../page/src/engine/time-format.js";
import { createDefaultSettings, isMidiTrigger, mergeSettings, midiFires } from "../../page/src/engine/settings.js";
import { completeSettings } from "../../page/src/project/format.js";
import { launchChromium } from "../support/chromium.js";
import { servePage, setUpHostOnEveryLoad } from "../support/fake-host.js";
import { loadClip, openReadyBoard, pointOf, waitForNotices } from "../support/board.js";

// A board of slots, those in `withClips` holding audio; it records the cues it fires.
function fakeBoard(count, withClips) {
  const board = new EventTarget();
  board.slots = Array.from({ length: count }, (_, id) => Object.assign(new EventTarget(), { id, buffer: withClips.includes(id) ? {} : null }));
  board.fired = [];
  board.fireCue = (slot) => board.fired.push(slot.id);
  board.restoring = false;
  return board;
}

test("GO fires the standby cue and stands the next one with a clip by; Up and Down move it; a double GO is ignored", () => {
  let now = 100;
  const board = fakeBoard(6, [1, 2, 4]);
  const list = new CueList(board, () => now);
  const standby = () => list.standby?.id ?? null;
  const later = () => {
    now += GO_GUARD_SECONDS + 0.01;
  };
  // [what, step, fired so far, standby after, ended]
  const cases = [
    ["a fresh board stands nothing by", () => {}, [], null, false],
    ["GO with nothing standing by", () => list.go(), [], null, false],
    ["a load stands the first cue with a clip by", () => board.dispatchEvent(new Event("restore-ended")), [], 1, false],
    ["GO", () => list.go(), [1], 2, false],
    ["a second GO within the guard", () => {
      now += GO_GUARD_SECONDS / 2;
      list.go();
    }, [1], 2, false],
    ["GO once the guard has passed, over the empty slot", () => {
      later();
      list.go();
    }, [1, 2], 4, false],
    ["GO on the last cue", () => {
      later();
      list.go();
    }, [1, 2, 4], null, true],
    ["GO past the end", () => {
      later();
      list.go();
    }, [1, 2, 4], null, true],
    ["a clip loaded after the end stands nothing by", () => board.slots[0].dispatchEvent(new Event("loaded")), [1, 2, 4], null, true],
    ["Up from the end", () => list.move(-1), [1, 2, 4], 4, false],
    ["Up", () => list.move(-1), [1, 2, 4], 2, false],
    ["Up", () => list.move(-1), [1, 2, 4], 1, false],
    ["Up at the first cue", () => list.move(-1), [1, 2, 4], 1, false],
    ["Down skips the empty slot", () => {
      list.move(1);
      list.move(1);
    }, [1, 2, 4], 4, false],
    ["Down at the last cue", () => list.move(1), [1, 2, 4], 4, false],
    ["a card's number stands its cue by", () => list.stand(board.slots[2]), [1, 2, 4], 2, false],
    ["the standby leaves the board", () => {
      board.slots.splice(2);
      board.dispatchEvent(new Event("slots-removed"));
    }, [1, 2, 4], 1, false],
  ];
  for (const [what, step, fired, after, ended] of cases) {
    step();
    assert.deepEqual([board.fired, standby(), list.ended], [fired, after, ended], what);
  }
});

test("names, notes and the keep-playing switch are kept only while set, and never change a record without them", () => {
  const long = "x".repeat(300);
  const cases = [
    // [patch or stored members, what the record keeps of them, what a restore says of them]
    [{ name: "Thunder", notes: "After the line\nsecond line", keepPlaying: true }, { name: "Thunder", notes: "After the line\nsecond line", keepPlaying: true }, []],
    [{ name: "", notes: "   ", keepPlaying: false }, {}, []],
    [{ name: 7, notes: null, keepPlaying: "yes" }, {}, [
      "its \"Keep playing\" switch is not one the board can use, left out",
      "its name is not one the board can use, left out",
    ]],
    [{ playOver: 1, midi: { type: "note" } }, {}, [
      "its \"Play over other cues\" switch is not one the board can use, left out",
      "its MIDI trigger is not one the board can use, left out",
    ]],
    // Texts over their limits are cut there, never between the halves of a character.
    [{ name: long, notes: "n".repeat(10_001) }, { name: long.slice(0, 200), notes: "n".repeat(10_000) }, [
      "its name is longer than 200 characters, cut",
      "its notes are longer than 10000 characters, cut",
    ]],
    [{ name: `${"a".repeat(199)}\u{1F3B5}` }, { name: "a".repeat(199) }, ["its name is longer than 200 characters, cut"]],
  ];
  const optional = (record) => Object.fromEntries(["name", "notes", "keepPlaying", "playOver", "midi"].filter((k) => k in record).map((k) => [k, record[k]]));
  for (const [members, kept, notes] of cases) {
    assert.deepEqual(optional(mergeSettings(createDefaultSettings(), members)), kept, JSON.stringify(members).slice(0, 80));
    const restored = completeSettings({ ...createDefaultSettings(), ...members });
    assert.deepEqual(optional(restored.settings), kept, JSON.stringify(members).slice(0, 80));
    assert.deepEqual(restored.notes, notes, JSON.stringify(members).slice(0, 80));
  }
  // A record without them reads back as the same text.
  const plain = JSON.stringify(createDefaultSettings());
  assert.equal(JSON.stringify(completeSettings(JSON.parse(plain)).settings), plain);
  const named = mergeSettings(createDefaultSettings(), { name: "Bed", keepPlaying: true });
  assert.equal(JSON.stringify(mergeSettings(named, { name: "", keepPlaying: false })), plain);
});

test("key labels read as on the keyboard", () => {
  const cases = [
    ["KeyA", "A"], ["Digit1", "1"], ["Numpad1", "Num 1"], ["NumpadEnter", "Num Enter"], ["Space", "Space"], ["F5", "F5"],
    ["ArrowLeft", "←"], ["ArrowDown", "↓"], ["Minus", "-"], ["PageDown", "Page Down"], ["ShiftLeft", "Left Shift"],
    ["PrintScreen", "Print Screen"], ["Escape", "Escape"], [null, "-"],
  ];
  for (const [code, label] of cases) assert.equal(keyLabel(code), label, code);
});

test("typed region bounds: seconds or m:ss.s in, tenths out", () => {
  const cases = [["30", 30], ["30.25", 30.25], ["0:30", 30], ["1:02.5", 62.5], ["2,5", 2.5], [" 12 ", 12], ["", null], ["1:75", null], ["-3", null], ["abc", null], ["1:2:3", null]];
  for (const [text, seconds] of cases) assert.equal(parseTimeText(text), seconds, text);
  for (const [seconds, text] of [[0, "0:00.0"], [62.5, "1:02.5"], [59.96, "1:00.0"], [600.04, "10:00.0"]]) assert.equal(formatTenths(seconds), text, String(seconds));
});

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

test("on the board: Space is GO, a held Space fires once, Up and Down move the standby, names and notes show, a bed keeps playing", async () => {
  const page = await openReadyBoard(browser.context);
  const status = () => page.locator("#status-line").textContent();
  assert.equal(await status(), "No cue stands by: load a clip into a slot");
  // Long enough to be playing still after every step below on a busy machine.
  for (const id of [0, 1, 3]) await loadClip(page, id, `/show/cue-${id}.wav`, 60);
  const look = () => page.evaluate(() => ({
    playing: window.trevaloPage.state.slots.map((slot) => Boolean(slot.activeSource)).slice(0, 4),
    standby: [...document.querySelectorAll(".slot-card.standby")].map((card) => card.id),
  }));
  assert.deepEqual(await look(), { playing: [false, false, false, false], standby: ["slot-card-0"] });
  assert.equal(await status(), "Standby: 1 · cue-0.wav");

  // A held Space fires once.
  await page.keyboard.down("Space");
  await page.keyboard.down("Space");
  await page.keyboard.up("Space");
  assert.deepEqual(await look(), { playing: [true, false, false, false], standby: ["slot-card-1"] });
  await page.keyboard.press("ArrowDown");
  assert.deepEqual((await look()).standby, ["slot-card-3"]);
  await page.keyboard.press("ArrowUp");
  assert.deepEqual((await look()).standby, ["slot-card-1"]);

  // Named, noted and set to keep playing: the card shows the name and the notes' first line, and
  // the next cue fired leaves it playing.
  await page.evaluate(() => window.trevaloPage.state.slots[1].update({ name: "Rain bed", notes: "Under act 2\nfade at the end", keepPlaying: true }));
  assert.deepEqual(await page.evaluate(() => [1, "mini-1"].map((id) => document.getElementById(`slot-name-${id}`).textContent)), ["Rain bed", "Rain bed"]);
  assert.equal(await page.locator("#slot-notes-1").textContent(), "Under act 2");
  assert.equal(await status(), "Standby: 2 · Rain bed");
  // The GO before was a moment ago: the next is heard only once a double press is ruled out.
  await page.waitForTimeout(GO_GUARD_SECONDS * 1000);
  await page.click("#go-button");
  assert.deepEqual(await look(), { playing: [false, true, false, false], standby: ["slot-card-3"] });
  await page.click("#slot-card-3 .slot-content-full .slot-number");
  await page.waitForTimeout(GO_GUARD_SECONDS * 1000);
  await page.click("#go-button");
  assert.deepEqual((await look()).playing, [false, true, false, true], "the bed keeps playing under the next cue");
  assert.equal(await status(), "End of the cue list: GO does nothing until a cue stands by");
  await page.keyboard.press("Escape");
  assert.deepEqual((await look()).playing, [false, false, false, false], "Escape stops the bed too");

  // Space bound to a slot fires that slot; GO stays on its button.
  await page.click("#slot-card-0 .slot-content-full .slot-number");
  await page.evaluate(() => window.trevaloPage.state.slots[3].setKey("Space"));
  await page.keyboard.press("Space");
  assert.deepEqual(await look(), { playing: [false, false, false, true], standby: ["slot-card-0"] });
  // The project keeps the name, the notes and the switch.
  const saved = await page.evaluate(() => JSON.parse(window.trevaloPage.projectText())[1].settings);
  assert.deepEqual([saved.name, saved.notes, saved.keepPlaying], ["Rain bed", "Under act 2\nfade at the end", true]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("one cue at a time: a card's play, pause and resume, fade and stop; Shift and its key fade it; a paused cue is stopped by the board's rule and Escape", async () => {
  const page = await openReadyBoard(browser.context);
  for (const id of [0, 1]) await loadClip(page, id, `/show/one-${id}.wav`, 60);
  await page.evaluate(() => window.trevaloPage.state.slots[0].setKey("KeyQ"));
  const cue = (id, action) => page.click(`#slot-card-${id} [data-cue='${action}']`);
  const state = () => page.evaluate(() => window.trevaloPage.state.slots.slice(0, 2).map((slot) => {
    const card = document.getElementById(`slot-card-${slot.id}`);
    if (slot.pausedAt !== null) return card.classList.contains("paused") ? "paused" : "paused, unmarked";
    return slot.activeSource ? "playing" : "stopped";
  }));
  await cue(0, "play");
  assert.deepEqual(await state(), ["playing", "stopped"]);
  await page.waitForFunction(() => document.getElementById("slot-time-elapsed-0").textContent === "0:01");
  await cue(0, "pause");
  assert.deepEqual(await state(), ["paused", "stopped"]);
  const at = await page.evaluate(() => window.trevaloPage.state.slots[0].pausedAt);
  assert.ok(at >= 1 && at < 3, `paused at ${at}`);
  await cue(0, "pause");
  assert.deepEqual(await state(), ["playing", "stopped"]);
  assert.ok(await page.evaluate((t) => Math.abs(window.trevaloPage.state.slots[0].startOffset - t) < 0.05, at), "resumed where it paused");

  // Paused, then another cue fires: the paused one is stopped, not resumed later.
  await cue(0, "pause");
  await cue(1, "play");
  assert.deepEqual(await state(), ["stopped", "playing"]);
  await cue(1, "stop");
  assert.deepEqual(await state(), ["stopped", "stopped"]);

  // Shift and the cue's key, and the fade button, fade one cue out (over its own fade-out time
  // where it has one on, else 2 s) and leave the other.
  const fades = [];
  await page.exposeFunction("__faded", (id, seconds) => fades.push([id, seconds]));
  await page.evaluate(() => window.trevaloPage.state.slots.slice(0, 2).forEach((slot) => {
    const fade = slot.fadeOutAndStop;
    slot.fadeOutAndStop = function watched(seconds) {
      window.__faded(slot.id, seconds);
      return fade.call(this, seconds);
    };
  }));
  await page.evaluate(() => window.trevaloPage.state.slots[0].update({ fadeOutEnabled: true, fadeOutMs: 150 }));
  await cue(1, "play");
  await page.evaluate(() => window.trevaloPage.state.slots[0].play());
  await page.keyboard.press("Shift+KeyQ");
  await page.waitForFunction(() => !window.trevaloPage.state.slots[0].activeSource, null, { timeout: 1500 });
  assert.deepEqual(await state(), ["stopped", "playing"]);
  await cue(1, "fade");
  assert.deepEqual(await state(), ["stopped", "playing"], "fading, not yet stopped");
  assert.deepEqual(fades, [[0, 0.15], [1, 2]]);
  await cue(1, "stop");

  // Escape stops a paused cue too.
  await cue(1, "play");
  await cue(1, "pause");
  await page.keyboard.press("Escape");
  assert.deepEqual(await state(), ["stopped", "stopped"]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("editing the board: a slot moves left and right and is removed, its cue (clip, key, settings) going with it; region bounds are typed", async () => {
  const page = await openReadyBoard(browser.context);
  for (const id of [0, 1, 2]) await loadClip(page, id, `/show/edit-${id}.wav`, 90);
  await page.evaluate(() => {
    const { slots } = window.trevaloPage.state;
    slots.forEach((slot, id) => slot.setKey(`Key${"ABC"[id] ?? "Z"}`));
    slots[1].update({ name: "Second", volume: 0.5 });
  });
  const board = () => page.evaluate(() => window.trevaloPage.state.slots.slice(0, 4).map((slot) =>
    [slot.fileName, slot.key, slot.settings.name ?? null, Boolean(slot.buffer), document.getElementById(`slot-name-${slot.id}`).textContent]));
  const act = async (id, action) => {
    await page.click(`#slot-card-${id} .card-menu [data-bs-toggle='dropdown']`);
    await page.click(`#slot-card-${id} [data-slot-action='${action}']`);
  };
  await act(1, "right");
  assert.deepEqual(await board(), [
    ["edit-0.wav", "KeyA", null, true, "edit-0.wav"], ["edit-2.wav", "KeyC", null, true, "edit-2.wav"],
    ["edit-1.wav", "KeyB", "Second", true, "Second"], ["Empty", "KeyZ", null, false, "Empty"],
  ]);
  await act(2, "left");
  await act(0, "left");
  assert.deepEqual((await board()).map((slot) => slot[0]), ["edit-0.wav", "edit-1.wav", "edit-2.wav", "Empty"], "nothing moves left of the first");
  // Removing a slot that holds a clip asks first; Cancel keeps it.
  const count = () => page.evaluate(() => window.trevaloPage.state.slots.length);
  await act(0, "remove");
  await page.waitForFunction(() => document.getElementById("confirmModal").classList.contains("show"));
  await page.click("#confirmModal [data-bs-dismiss='modal']");
  await page.waitForFunction(() => !document.body.classList.contains("modal-open"));
  assert.equal(await count(), 8);
  await act(0, "remove");
  await page.waitForFunction(() => document.getElementById("confirmModal").classList.contains("show"));
  assert.equal(await page.locator("#confirm-text").textContent(), "Remove slot 1 (edit-0.wav)?");
  await page.click("#confirm-yes");
  await page.waitForFunction(() => window.trevaloPage.state.slots.length === 7);
  assert.deepEqual(await board(), [
    ["edit-1.wav", "KeyB", "Second", true, "Second"], ["edit-2.wav", "KeyC", null, true, "edit-2.wav"],
    ["Empty", "KeyZ", null, false, "Empty"], ["Empty", "KeyZ", null, false, "Empty"],
  ]);
  const saved = await page.evaluate(() => JSON.parse(window.trevaloPage.projectText()));
  assert.deepEqual(saved.map((entry) => entry.id), [0, 1, 2, 3, 4, 5, 6]);
  assert.deepEqual([saved[0].filePath, saved[0].settings.volume, saved[1].key], ["/show/edit-1.wav", 0.5, "KeyC"]);
  // The moved audio still plays where it went.
  await page.keyboard.press("KeyB");
  assert.equal(await page.evaluate(() => Boolean(window.trevaloPage.state.slots[0].activeSource)), true);
  await page.keyboard.press("Escape");

  // Dragged by its number onto the third card, the first cue takes that place; the ones between
  // move up.
  const from = await pointOf(page, "#slot-card-0 .slot-content-full .slot-number");
  const to = await pointOf(page, "#slot-card-2");
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual((await board()).slice(0, 3).map((slot) => slot.slice(0, 2)), [["edit-2.wav", "KeyC"], ["Empty", "KeyZ"], ["edit-1.wav", "KeyB"]]);

  // Typed bounds set the region; a bound that is no time, or an Out before the In, is refused.
  await page.click("#slot-card-0 .btn-settings-full");
  await page.waitForFunction(() => document.getElementById("settingsModal").classList.contains("show"));
  const region = () => page.evaluate(() => [window.trevaloPage.state.slots[0].regionStart, window.trevaloPage.state.slots[0].regionEnd,
    document.getElementById("region-start-input").value, document.getElementById("region-end-input").value]);
  const type = async (field, text) => {
    await page.fill(`#region-${field}-input`, text);
    await page.press(`#region-${field}-input`, "Enter");
  };
  await type("start", "0:30");
  assert.deepEqual(await region(), [30, 90, "0:30.0", "1:30.0"]);
  await type("end", "62.5");
  assert.deepEqual(await region(), [30, 62.5, "0:30.0", "1:02.5"]);
  await type("end", "0:20");
  assert.deepEqual((await region()).slice(0, 2), [30, 62.5]);
  assert.equal(await page.evaluate(() => document.getElementById("region-end-input").classList.contains("is-invalid")), true);
  // An empty Out is the clip's end; Clear selection empties both.
  await type("end", "");
  assert.deepEqual(await region(), [30, 90, "0:30.0", "1:30.0"]);
  await page.click("#btn-clear-selection");
  assert.deepEqual(await region(), [null, null, "", ""]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("show mode locks the board against edits, and keys, GO, stop and fade work on", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/show/locked-0.wav", 60);
  await loadClip(page, 1, "/show/locked-1.wav", 60);
  await page.evaluate(() => window.trevaloPage.state.slots[1].setKey("KeyW"));
  await page.keyboard.press("Control+Shift+KeyL");
  assert.equal(await page.evaluate(() => [window.trevaloPage.board.showMode, document.body.classList.contains("show-mode")].join()), "true,true");
  const revision = await page.evaluate(() => window.trevaloPage.board.revision);
  const calls = () => page.evaluate(() => window.__fakeHost.calls.filter((call) => call.cmd === "pick_audio_file").length);
  // Each edit, tried as a user would (the controls are out of the pointer's reach, so through
  // their own events): nothing changes.
  await page.evaluate(() => {
    const click = (selector) => document.querySelector(selector).click();
    click("#slot-card-2 .btn-load-quick");
    click("#slot-card-0 .btn-settings-full");
    click("#slot-key-0");
    click(".add-slot-card");
    click("#slot-card-0 [data-slot-action='remove']");
    click("#slot-card-0 [data-slot-action='right']");
    const volume = document.getElementById("slot-vol-0");
    volume.value = "0.2";
    volume.dispatchEvent(new Event("input"));
    document.getElementById("slot-name-0").dispatchEvent(new MouseEvent("dblclick"));
  });
  await page.evaluate(() => window.__fakeHost.emit("drag-drop", { paths: ["/show/dropped.wav"], position: { x: 100, y: 300 } }));
  assert.deepEqual(await page.evaluate(() => ({
    slots: window.trevaloPage.state.slots.length,
    names: window.trevaloPage.state.slots.slice(0, 3).map((slot) => slot.fileName),
    volume: [window.trevaloPage.state.slots[0].settings.volume, document.getElementById("slot-vol-0").value],
    recording: window.trevaloPage.board.keyRecordingSlot,
    dialog: document.body.classList.contains("modal-open"),
    renaming: document.getElementById("slot-name-0").isContentEditable,
    revision: window.trevaloPage.board.revision,
  })), { slots: 8, names: ["locked-0.wav", "locked-1.wav", "Empty"], volume: [1, "1"], recording: null, dialog: false, renaming: false, revision });
  assert.equal(await calls(), 0);
  assert.deepEqual(page.notices, ["Show mode: the board takes no clips. Leave show mode to load one."]);
  // The lock is the board's own: the slots' and the board's edits, called by anything, change
  // nothing either.
  const edits = [
    "slots[0].update({ volume: 0.5 })",
    "slots[0].replaceSettings({})",
    "slots[0].setKey('KeyZ')",
    "slots[0].setRegion(1, 2)",
    "slots[0].clearClip()",
    "slots[2].loadFile('/show/locked-0.wav')",
    "addSlot()",
    "removeSlot(board.slots[0])",
    "moveSlot(board.slots[0], 1)",
  ];
  const before = await page.evaluate(() => window.trevaloPage.projectText());
  for (const edit of edits) {
    const changed = await page.evaluate(async (code) => {
      const { board } = window.trevaloPage;
      const { slots } = board;
      await new Function("board", "slots", `return ${code.startsWith("slots") ? code : `board.${code}`}`)(board, slots);
      return board.revision;
    }, edit);
    assert.equal(changed, revision, edit);
  }
  assert.equal(await page.evaluate(() => window.trevaloPage.projectText()), before);
  // The host hears of it, asks nothing about replacing the show, and the page says why not.
  // Save As opens no dialog either; a first Quit asks on the board.
  await page.evaluate(() => {
    window.__fakeHost.emit("show-mode-refused", { what: "drop" });
    window.__fakeHost.emit("show-mode-refused", { what: "new" });
    window.__fakeHost.emit("show-mode-refused", { what: "dialog" });
    window.__fakeHost.emit("show-mode-refused", { what: "quit" });
    window.__fakeHost.emit("request-save");
  });
  assert.deepEqual((await waitForNotices(page, 6)).slice(1), [
    "Show mode: no project is loaded. Leave show mode to load one.",
    "Show mode: the show stays. Leave show mode to start a new one.",
    "Show mode: no dialog opens over the show. Leave show mode to use it.",
    "Show mode: press Ctrl+Q or close the window again within 3 seconds to quit.",
    "Show mode: no dialog opens over the show. Leave show mode to use it.",
  ]);
  assert.equal(await page.evaluate(() => window.__fakeHost.calls.filter((call) => call.cmd === "save_project").length), 0);

  // The show goes on: GO, a cue key, a card's stop, Escape.
  const playing = () => page.evaluate(() => window.trevaloPage.state.slots.slice(0, 2).map((slot) => Boolean(slot.activeSource)));
  await page.click("#go-button");
  assert.deepEqual(await playing(), [true, false]);
  await page.keyboard.press("KeyW");
  assert.deepEqual(await playing(), [false, true]);
  await page.click("#slot-card-1 [data-cue='stop']");
  assert.deepEqual(await playing(), [false, false]);

  // Unlocked from the header: edits work again.
  await page.click("#show-mode-button");
  await page.click("#slot-key-0");
  assert.equal(await page.evaluate(() => window.trevaloPage.board.keyRecordingSlot?.id), 0);
  assert.deepEqual(await page.evaluate(() => window.__fakeHost.calls.filter((call) => call.cmd === "set_show_mode").map((call) => call.args.on)),
    [true, false]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the board follows the standby: in a 30-slot board at 1024x768 its card scrolls into view wherever it moves", async () => {
  const page = await openReadyBoard(browser.context);
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.evaluate(() => {
    const { board } = window.trevaloPage;
    while (board.slots.length < 30) board.addSlot();
  });
  for (const id of [0, 29, 27]) await loadClip(page, id, `/show/cue-${id}.wav`, 30);
  // Whether the card lies wholly inside the viewport (to a pixel: scrolling rounds), or where.
  const inView = (id) => page.evaluate((i) => {
    const box = document.getElementById(`slot-card-${i}`).getBoundingClientRect();
    return (box.top > -1 && box.bottom < window.innerHeight + 1) || `top ${box.top}, bottom ${box.bottom}, viewport ${window.innerHeight}`;
  }, id);
  // [what moves the standby, the standby's slot after]
  const moves = [
    ["a click on cue 30's number", () => page.evaluate(() => window.trevaloPage.board.cueList.stand(window.trevaloPage.state.slots[29])), 29],
    ["Up, to cue 28", () => page.keyboard.press("ArrowUp"), 27],
    ["Up, to cue 1", () => page.keyboard.press("ArrowUp"), 0],
    ["GO, to cue 28", () => page.click("#go-button"), 27],
  ];
  for (const [what, move, slot] of moves) {
    await move();
    assert.equal(await page.evaluate(() => window.trevaloPage.board.cueList.standby?.id), slot, what);
    // Waits for the scroll to settle: cards scrolled past are laid out as they come into view.
    await page.waitForFunction((i) => {
      const box = document.getElementById(`slot-card-${i}`).getBoundingClientRect();
      return box.top > -1 && box.bottom < window.innerHeight + 1;
    }, slot, { timeout: 5000 }).catch(() => {});
    assert.equal(await inView(slot), true, `${what}: card ${slot + 1} in view`);
  }
  // The user's wheel right after a move ends the following: the board stays where they went,
  // however its cards then lay out.
  await page.evaluate(() => window.trevaloPage.board.cueList.stand(window.trevaloPage.state.slots[29]));
  await page.mouse.move(500, 400);
  await page.mouse.wheel(0, -4000);
  await page.waitForFunction(() => window.scrollY < 100);
  await page.evaluate(() => {
    for (const card of document.querySelectorAll(".slot-card")) card.style.minHeight = "500px";
  });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  assert.ok(await page.evaluate(() => window.scrollY < 100), "pulled back to the standby after the wheel");
  await page.keyboard.press("Escape");
  await page.close();
});

test("the show panel shows the standby's notes, the cue after it, and each cue playing with its time left, newest first, until its sound ends", async () => {
  const page = await openReadyBoard(browser.context);
  await page.setViewportSize({ width: 1024, height: 768 });
  for (const id of [0, 1, 2]) await loadClip(page, id, `/show/cue-${id}.wav`, 30);
  await page.evaluate(() => {
    const { board, state } = window.trevaloPage;
    state.slots[0].update({ name: "Door bell", notes: "When the door opens\nWait for the laugh" });
    state.slots[1].update({ name: "Rain", playOver: true });
    while (board.slots.length < 30) board.addSlot();
  });
  const panel = () => page.evaluate(() => ({
    standby: document.getElementById("status-line").textContent,
    notes: document.getElementById("show-notes").textContent,
    next: document.getElementById("show-next").textContent,
    playing: [...document.querySelectorAll("#show-playing .show-playing-cue")].map((row) =>
      `${row.querySelector(".show-playing-name").textContent} ${row.querySelector(".show-playing-left").textContent}`),
  }));
  assert.deepEqual(await panel(), {
    standby: "Standby: 1 · Door bell", notes: "When the door opens\nWait for the laugh", next: "Next: 2 · Rain", playing: [],
  });
  // GO fires the bell; the rain, fired next, plays over it.
  await page.click("#go-button");
  await page.evaluate(() => window.trevaloPage.board.fireCue(window.trevaloPage.state.slots[1]));
  await page.waitForFunction(() => document.querySelectorAll("#show-playing .show-playing-left:not(:empty)").length === 2);
  const running = await panel();
  assert.deepEqual([running.standby, running.notes, running.next], ["Standby: 2 · Rain", "", "Next: 3 · cue-2.wav"]);
  assert.deepEqual(running.playing.map((row) => row.replace(/-0:\d\d$/, "-0:ss")), ["2 · Rain -0:ss", "1 · Door bell -0:ss"]);
  // The header with its panic buttons and the panel stay in view at the foot of the board.
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  assert.deepEqual(await page.evaluate(() => {
    const top = (id) => Math.round(document.getElementById(id).getBoundingClientRect().top);
    return [top("show-top"), top("stop-all") > 0, top("fade-all") > 0, top("show-panel") > top("stop-all")];
  }), [0, true, true, true]);
  // The cards wear the playing mark with the time left in large type.
  const marked = () => page.evaluate(() => [...document.querySelectorAll(".slot-card.playing")].map((card) => {
    const mark = card.querySelector(".slot-content-full .playing-mark");
    return `${card.id} ${card.classList.contains("fading") ? "fading" : "playing"} ${getComputedStyle(mark).visibility} ${mark.textContent.replace(/\d:\d\d/, "m:ss")}`;
  }));
  assert.deepEqual(await marked(), ["slot-card-0 playing visible Playing-m:ss", "slot-card-1 playing visible Playing-m:ss"]);
  // A fade keeps both listed and marked until their sound has ended.
  await page.keyboard.press("Shift+Escape");
  assert.equal((await panel()).playing.length, 2, "listed while fading");
  assert.deepEqual(await marked(), ["slot-card-0 fading visible Fading-m:ss", "slot-card-1 fading visible Fading-m:ss"]);
  await page.waitForFunction(() => document.querySelectorAll("#show-playing .show-playing-cue").length === 0, null, { timeout: 10_000 });
  assert.deepEqual(await page.evaluate(() => window.trevaloPage.state.slots.filter((slot) => slot.activeSource).length), 0);
  assert.deepEqual(await marked(), []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("File > New Project makes the board eight empty slots and tells the host to leave the project's file", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/show/old.wav", 2);
  for (let i = 0; i < 3; i += 1) await page.click(".add-slot-card");
  await page.evaluate(() => window.trevaloPage.state.slots[0].setKey("KeyO"));
  await page.evaluate(() => window.__fakeHost.emit("request-new"));
  await page.waitForFunction(() => window.__fakeHost.calls.some((call) => call.cmd === "new_project"));
  assert.deepEqual(await page.evaluate(() => ({
    slots: window.trevaloPage.state.slots.map((slot) => [slot.filePath, slot.key, Boolean(slot.buffer)]),
    standby: window.trevaloPage.board.cueList.standby,
    unsaved: window.trevaloPage.project.unsaved,
  })), { slots: Array(8).fill([null, null, false]), standby: null, unsaved: false });
  assert.deepEqual(page.notices ?? [], []);
  await page.close();
});

test("the master level: after every slot's chain, a fader and keys in 1 dB steps, kept in the app's preferences", async () => {
  const page = await openReadyBoard(browser.context, {
    prepare: (p) => setUpHostOnEveryLoad(p, (host) => host.handlers.set("read_preferences", () => ({ masterLevelDb: -6, other: true }))),
  });
  const shown = () => page.evaluate(() => [window.trevaloPage.board.masterLevelDb, document.getElementById("master-level").value,
    document.getElementById("master-level-value").textContent]);
  await page.waitForFunction(() => window.trevaloPage.board.masterLevelDb === -6);
  assert.deepEqual(await shown(), [-6, "-6", "-6.0 dB"]);
  // [keys pressed, level after]
  const cases = [["Control+ArrowUp", -5], ["Control+ArrowDown", -6], ["Control+0", 0], ["Control+ArrowUp", 0], ["Control+ArrowDown", -1]];
  for (const [press, db] of cases) {
    await page.keyboard.press(press);
    assert.equal((await shown())[0], db, press);
  }
  await page.locator("#master-level").fill("-61");
  assert.deepEqual(await shown(), [-Infinity, "-61", "-inf dB"]);
  await page.keyboard.press("Control+ArrowUp");
  assert.equal((await shown())[0], -60, "up from silence");
  await page.waitForFunction(() => window.__fakeHost.calls.some((call) => call.cmd === "write_preference" && call.args.value === -60));

  // Rendered: two slots, each at full level, both come out 6 dB down.
  const levels = await page.evaluate(async () => {
    const { Board } = await import("/src/engine/board.js");
    const context = new OfflineAudioContext(1, 44100 * 0.3, 44100);
    const board = new Board(context);
    const slots = [board.addSlot(), board.addSlot()];
    const tone = context.createBuffer(1, context.length, 44100);
    tone.getChannelData(0).fill(0.25);
    for (const slot of slots) {
      slot.buffer = tone;
      slot.update({ playOver: true });
      board.fireCue(slot);
    }
    board.setMasterLevel(-6);
    const out = (await context.startRendering()).getChannelData(0);
    return out[out.length - 1];
  });
  assert.ok(Math.abs(levels - 0.5 * 10 ** (-6 / 20)) < 0.001, `two slots of 0.25 at -6 dB: ${levels}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a master level left at silence never starts the app silent: it starts at the last level above silence, or -20 dB, and says so", async () => {
  // [kept preferences, level at start, notice]
  const cases = [
    [{ masterLevelDb: null, masterLevelAudibleDb: -9 }, -9, "The master level was left at silence; it starts at -9.0 dB"],
    [{ masterLevelDb: null }, -20, "The master level was left at silence; it starts at -20.0 dB"],
    [{ masterLevelDb: -3, masterLevelAudibleDb: -9 }, -3, null],
  ];
  for (const [kept, db, notice] of cases) {
    const page = await openReadyBoard(browser.context, {
      prepare: (p) => setUpHostOnEveryLoad(p, (host, value) => host.handlers.set("read_preferences", () => value), kept),
    });
    await page.waitForFunction((level) => window.trevaloPage.board.masterLevelDb === level, db);
    assert.deepEqual(page.notices ?? [], notice ? [notice] : [], JSON.stringify(kept));
    await page.close();
  }
  // Silence is kept as such, and the level above it beside it.
  const page = await openReadyBoard(browser.context);
  await page.evaluate(() => window.trevaloPage.board.setMasterLevel(-7));
  await page.waitForFunction(() => window.__fakeHost.calls.some((call) => call.cmd === "write_preference" && call.args.name === "masterLevelAudibleDb" && call.args.value === -7));
  await page.evaluate(() => window.trevaloPage.board.setMasterLevel(-Infinity));
  await page.waitForFunction(() => window.__fakeHost.calls.some((call) => call.cmd === "write_preference" && call.args.name === "masterLevelDb" && call.args.value === null));
  assert.equal(await page.evaluate(() => window.__fakeHost.calls.some((call) => call.args?.name === "masterLevelAudibleDb" && call.args.value === null)), false);
  await page.close();
});

test("the output device the host tells shows in the header, a change to know of becomes a notice, and the test tone plays", async () => {
  const page = await openReadyBoard(browser.context);
  assert.equal(await page.locator("#output-device").textContent(), "System default");
  await page.evaluate(() => window.__fakeHost.emit("output-device", { name: "usb", description: "USB Audio", chosen: "usb", available: true }));
  assert.equal(await page.locator("#output-device").textContent(), "USB Audio");
  assert.deepEqual(page.notices ?? [], []);
  const notice = "The output device USB Audio is gone: playing on the default device";
  await page.evaluate((text) => window.__fakeHost.emit("output-device", { name: "builtin", description: "Built-in Audio", chosen: "usb", available: false, notice: text }), notice);
  assert.equal(await page.locator("#output-device").textContent(), "Built-in Audio");
  assert.deepEqual(page.notices, [notice]);
  await page.evaluate(() => window.__fakeHost.emit("output-device", { name: null, description: null, chosen: "usb", available: false }));
  assert.equal(await page.locator("#output-device").textContent(), "No sound output");
  await page.evaluate(() => window.__fakeHost.emit("output-device", { name: "builtin", description: "Built-in Audio", chosen: null, available: true }));
  assert.equal(await page.locator("#output-device").textContent(), "Built-in Audio");
  // The tone goes through the board's output, so it is heard where the cues are.
  const started = await page.evaluate(async () => {
    const { output } = window.trevaloPage.board;
    const connect = AudioNode.prototype.connect;
    let reached = false;
    AudioNode.prototype.connect = function watch(target, ...rest) {
      if (target === output) reached = true;
      return connect.call(this, target, ...rest);
    };
    window.__fakeHost.emit("request-test-tone");
    AudioNode.prototype.connect = connect;
    return reached;
  });
  assert.equal(started, true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("MIDI triggers: what a trigger is, and which messages fire it", () => {
  const note = { type: "note", channel: 1, number: 60 };
  const triggers = [
    [note, true], [{ type: "cc", channel: 16, number: 127 }, true], [{ type: "program", channel: 10, number: 0 }, true],
    [{ type: "note", channel: 0, number: 60 }, false], [{ type: "note", channel: 1, number: 128 }, false],
    [{ type: "pitch", channel: 1, number: 1 }, false], [{ ...note, extra: 1 }, false], [null, false], ["note", false],
  ];
  for (const [trigger, valid] of triggers) assert.equal(isMidiTrigger(trigger), valid, JSON.stringify(trigger));
  // [trigger, message, fires]
  const messages = [
    [note, { type: "note", channel: 1, number: 60, value: 100 }, true],
    [note, { type: "note", channel: 1, number: 60, value: 1 }, true],
    [note, { type: "note", channel: 1, number: 60, value: 0 }, false],
    [note, { type: "note", channel: 2, number: 60, value: 100 }, false],
    [note, { type: "cc", channel: 1, number: 60, value: 100 }, false],
    [{ type: "cc", channel: 1, number: 7 }, { type: "cc", channel: 1, number: 7, value: 0 }, false],
    [{ type: "cc", channel: 1, number: 7 }, { type: "cc", channel: 1, number: 7, value: 64 }, true],
    [{ type: "program", channel: 3, number: 5 }, { type: "program", channel: 3, number: 5 }, true],
  ];
  for (const [trigger, message, fires] of messages) assert.equal(midiFires(trigger, message), fires, JSON.stringify([trigger, message]));
  assert.deepEqual(mergeSettings(createDefaultSettings(), { midi: note }).midi, note);
  assert.equal("midi" in mergeSettings(createDefaultSettings(), { midi: { type: "note" } }), false);
});

test("on the board: a trigger learnt in the dialog fires its cue as its key would, and remote actions run the show", async () => {
  const page = await openReadyBoard(browser.context);
  for (const id of [0, 1, 2]) await loadClip(page, id, `/show/midi-${id}.wav`, 60);
  const midi = (message) => page.evaluate((m) => window.__fakeHost.emit("midi", m), message);
  const remote = (action) => page.evaluate((a) => window.__fakeHost.emit("remote", a), action);
  const playing = () => page.evaluate(() => window.trevaloPage.state.slots.slice(0, 3).map((slot) => Boolean(slot.activeSource)));
  await page.click("#slot-card-1 .btn-settings-full");
  await page.waitForFunction(() => document.getElementById("settingsModal").classList.contains("show"));
  await page.click("#btn-learn-midi");
  assert.equal(await page.inputValue("#midi-trigger-display"), "Play a note or move a control...");
  // A note-off is no trigger; the next note-on is, whatever its velocity.
  await midi({ type: "note", channel: 2, number: 64, value: 0 });
  await midi({ type: "note", channel: 2, number: 64, value: 9 });
  assert.equal(await page.inputValue("#midi-trigger-display"), "Note 64, channel 2");
  assert.deepEqual(await playing(), [false, false, false], "learning fires nothing");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.body.classList.contains("modal-open"));
  assert.deepEqual(await page.evaluate(() => [window.trevaloPage.state.slots[1].settings.midi, document.getElementById("slot-midi-1").hidden,
    document.getElementById("slot-midi-1").title]), [{ type: "note", channel: 2, number: 64 }, false, "Fired by MIDI: Note 64, channel 2"]);
  await midi({ type: "note", channel: 2, number: 64, value: 0 });
  assert.deepEqual(await playing(), [false, false, false], "a note-off fires nothing");
  await midi({ type: "note", channel: 2, number: 64, value: 127 });
  assert.deepEqual(await playing(), [false, true, false]);

  // [action, playing after]
  const cases = [
    [{ action: "cue", cue: 3, verb: "go" }, [false, false, true]],
    [{ action: "stop" }, [false, false, false]],
    [{ action: "go" }, [true, false, false]],
    [{ action: "cue", cue: 1, verb: "stop" }, [false, false, false]],
    [{ action: "cue", cue: 9, verb: "go" }, [false, false, false]],
    [{ action: "cue", cue: 2, verb: "jump" }, [false, false, false]],
  ];
  for (const [action, after] of cases) {
    await remote(action);
    assert.deepEqual(await playing(), after, JSON.stringify(action));
  }
  await remote({ action: "master", db: -12 });
  assert.equal(await page.evaluate(() => window.trevaloPage.board.masterLevelDb), -12);
  const saved = await page.evaluate(() => JSON.parse(window.trevaloPage.projectText()));
  assert.deepEqual(saved[1].settings.midi, { type: "note", channel: 2, number: 64 });
  assert.equal("midi" in saved[0].settings, false);
  assert.deepEqual(page.errors, []);
  await page.close();
});
