import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { hideDialog, loadClip, openReadyBoard, showDialog } from "../support/board.js";
import { keyAction } from "../../page/src/views/shortcuts.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

// Both badges of a slot, their recording look, and the slot's key.
const badgesOf = (page, id) =>
  page.evaluate((i) => {
    const badges = [`slot-key-${i}`, `slot-key-mini-${i}`].map((b) => document.getElementById(b));
    return {
      text: badges.map((b) => b.textContent),
      recording: badges.map((b) => b.classList.contains("recording")),
      key: window.trevaloPage.state.slots[i].key,
    };
  }, id);

const badge = (text, key, recording = false) => ({ text: [text, text], recording: [recording, recording], key });

const playing = (page) =>
  page.evaluate(() => window.trevaloPage.state.slots.filter((s) => s.activeSource).map((s) => s.id));

async function bindKey(page, id, key, via = `#slot-key-${id}`) {
  await page.click(via);
  await page.keyboard.press(key);
}

test("one rule for every key: a cue fires only without Ctrl, Alt or Meta, shortcuts never fire a cue", () => {
  // [keys, context, action]; a context's `cueKey` says a slot holds the key pressed.
  const cue = { cueKey: true };
  const press = (keys) => {
    const parts = keys.split("+");
    const has = (name) => parts.includes(name);
    return { code: parts.at(-1), ctrlKey: has("Ctrl"), altKey: has("Alt"), metaKey: has("Meta"), shiftKey: has("Shift"), repeat: has("Repeat") };
  };
  const cases = [
    ["KeyA", cue, "fire-cue"],
    ["Shift+KeyA", cue, "fade-cue"],
    ["Ctrl+KeyA", cue, null],
    ["Alt+KeyA", cue, null],
    ["Meta+KeyA", cue, null],
    ["Ctrl+Shift+KeyA", cue, null],
    // Ctrl+0 is the master level's, even with a cue on 0.
    ["Ctrl+Digit0", cue, "master-zero"],
    ["Ctrl+Numpad0", {}, "master-zero"],
    ["Digit0", cue, "fire-cue"],
    ["Ctrl+ArrowUp", cue, "master-up"],
    ["Repeat+Ctrl+ArrowDown", {}, "master-down"],
    ["Ctrl+Shift+KeyL", cue, "show-mode"],
    ["Repeat+Ctrl+Shift+KeyL", {}, null],
    ["Ctrl+KeyS", cue, "menu"],
    ["Ctrl+KeyQ", cue, "menu"],
    ["Escape", {}, "stop-all"],
    ["Shift+Escape", {}, "fade-all"],
    ["Repeat+Escape", {}, null],
    ["Space", {}, "go"],
    ["Space", cue, "fire-cue"],
    ["Shift+Space", {}, null],
    ["Ctrl+Space", {}, null],
    ["ArrowUp", {}, "standby-up"],
    ["ArrowDown", { standbyKeys: false }, null],
    ["Repeat+KeyA", cue, null],
    // In a text field only Escape reaches the board.
    ["KeyA", { ...cue, typing: true }, null],
    ["Space", { typing: true }, null],
    ["Ctrl+Digit0", { typing: true }, null],
    ["Ctrl+Shift+KeyL", { typing: true }, null],
    ["Escape", { typing: true }, "stop-all"],
    ["Shift+Escape", { typing: true }, "fade-all"],
  ];
  for (const [keys, context, action] of cases) {
    assert.equal(keyAction(press(keys), context), action, `${keys} ${JSON.stringify(context)}`);
  }
});

test("a badge click records the next key press; badges show the key in badge form", async () => {
  const page = await openReadyBoard(browser.context);
  const cases = [
    // key pressed, badge text, bound code
    ["KeyA", "A", "KeyA"],
    ["Digit1", "1", "Digit1"],
    ["Space", "Space", "Space"],
    ["F5", "F5", "F5"],
    // A modifier alone is never a cue's key: the recording ends with none.
    ["Shift", "-", null],
    ["Control", "-", null],
    ["ArrowLeft", "←", "ArrowLeft"],
  ];
  // Odd slots are minimised and recorded from their mini badge.
  for (const [id, [press, text, code]] of cases.entries()) {
    let via = `#slot-key-${id}`;
    if (id % 2 === 1) {
      await page.click(`#slot-card-${id} [data-action='minimize']`);
      via = `#slot-key-mini-${id}`;
    }
    await page.click(via);
    assert.deepEqual(await badgesOf(page, id), badge("...", null, true));
    await page.keyboard.press(press);
    assert.deepEqual(await badgesOf(page, id), badge(text, code), press);
  }
  // The key press that ends a recording is taken from whatever has the focus.
  await page.evaluate(() => {
    const field = document.createElement("input");
    document.body.append(field);
    field.focus();
    document.getElementById("slot-key-7").click();
  });
  await page.keyboard.press("KeyQ");
  assert.equal(await page.evaluate(() => document.querySelector("body > input").value), "");
  assert.deepEqual(await badgesOf(page, 7), badge("Q", "KeyQ"));
  await page.close();
});

test("recording moves to the badge clicked last and ends only by a key press", async () => {
  const page = await openReadyBoard(browser.context);
  await bindKey(page, 1, "KeyB");
  await page.click("#slot-key-1");
  await page.click("#slot-key-2");
  assert.deepEqual(await badgesOf(page, 1), badge("B", "KeyB"));
  assert.deepEqual(await badgesOf(page, 2), badge("...", null, true));
  // Clicks elsewhere and loads leave it under way; its own badge restarts it.
  await page.click("#slot-card-5 [data-action='minimize']");
  await loadClip(page, 3, "/clips/three.wav");
  await page.click("#slot-key-2");
  assert.deepEqual(await badgesOf(page, 2), badge("...", null, true));
  await page.keyboard.press("KeyC");
  assert.deepEqual(await badgesOf(page, 2), badge("C", "KeyC"));
  assert.equal(await page.evaluate(() => window.trevaloPage.board.keyRecordingSlot), null);
  await page.close();
});

test("a key bound to another slot is refused with a notice naming the key and that slot", async () => {
  const page = await openReadyBoard(browser.context);
  await bindKey(page, 0, "KeyA");
  await bindKey(page, 3, "Digit4");
  const cases = [
    // slot recorded, key pressed, alert expected, badge after
    [1, "KeyA", "Key A is already used by Slot 1", badge("-", null)],
    [3, "KeyA", "Key A is already used by Slot 1", badge("4", "Digit4")],
    [0, "Digit4", "Key 4 is already used by Slot 4", badge("A", "KeyA")],
    // Pressing the slot's own key keeps it, without an alert.
    [0, "KeyA", null, badge("A", "KeyA")],
  ];
  for (const [id, press, alert, after] of cases) {
    page.notices = [];
    await bindKey(page, id, press);
    assert.deepEqual(page.notices, alert ? [alert] : [], `slot ${id + 1}, ${press}`);
    assert.deepEqual(await badgesOf(page, id), after, `slot ${id + 1}, ${press}`);
  }
  await page.close();
});

test("bound keys fire their slot alone, restart it, and fire behind a dialog unless typed into a field", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/a.wav", 60);
  await loadClip(page, 1, "/clips/b.wav", 60);
  await bindKey(page, 0, "KeyA");
  await bindKey(page, 1, "KeyB");
  await bindKey(page, 2, "KeyE"); // slot 3 stays empty

  await page.keyboard.press("KeyA");
  assert.deepEqual(await playing(page), [0]);
  // Pressing it again restarts it from the start.
  await page.waitForFunction(() => document.getElementById("slot-time-elapsed-0").textContent === "0:01");
  const before = await page.evaluate(() => window.trevaloPage.state.slots[0].startTime);
  await page.keyboard.press("KeyA");
  const restarted = await page.evaluate(() => {
    const slot = window.trevaloPage.state.slots[0];
    return [slot.startOffset, Boolean(slot.activeSource)];
  });
  assert.deepEqual(restarted, [0, true]);
  assert.ok((await page.evaluate(() => window.trevaloPage.state.slots[0].startTime)) > before);

  // An empty slot's key and an unbound key change nothing.
  await page.keyboard.press("KeyE");
  await page.keyboard.press("KeyZ");
  assert.deepEqual(await playing(page), [0]);

  // Solo: the other slot stops and its card resets.
  await page.keyboard.press("KeyB");
  assert.deepEqual(await playing(page), [1]);
  assert.deepEqual(
    await page.evaluate(() => [
      document.getElementById("slot-card-0").classList.contains("playing"),
      document.getElementById("slot-seek-0").value,
      document.getElementById("slot-time-elapsed-0").textContent,
    ]),
    [false, "0", "0:00"],
  );

  await showDialog(page);
  await page.keyboard.press("KeyA");
  assert.deepEqual(await playing(page), [0]);
  await page.focus("#test-dialog-field");
  await page.keyboard.press("KeyB");
  assert.deepEqual(await playing(page), [0]);
  await hideDialog(page);
  await page.keyboard.press("KeyB");
  assert.deepEqual(await playing(page), [1]);
  await page.keyboard.press("KeyA");
  assert.deepEqual(await playing(page), [0]);

  // Two slots holding one key (only a project file can do that): the lower id fires.
  await page.evaluate(() => (window.trevaloPage.state.slots[1].key = "KeyA"));
  await page.keyboard.press("KeyB");
  await page.keyboard.press("KeyA");
  assert.deepEqual(await playing(page), [0]);
  await page.close();
});

test("a field clicked while the settings dialog opens keeps the focus, and what is typed there fires nothing", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/a.wav", 6);
  await loadClip(page, 1, "/clips/b.wav", 6);
  await bindKey(page, 0, "Digit1");
  await bindKey(page, 1, "Digit2");
  const standby = () => page.evaluate(() => window.trevaloPage.board.cueList.standby?.id ?? null);
  const before = await standby();
  // The field takes the focus the moment the dialog is displayed, before it has finished opening
  // (which takes at least a timer's turn after that).
  const focusedWhileOpening = await page.evaluate(async () => {
    const modal = document.getElementById("settingsModal");
    const field = document.getElementById("cue-name-input");
    let shown = false;
    let early = false;
    const dialogShown = new Promise((done) => modal.addEventListener("shown.bs.modal", () => {
      shown = true;
      done();
    }, { once: true }));
    new MutationObserver((_, observer) => {
      if (modal.style.display !== "block") return;
      observer.disconnect();
      field.focus();
      early = !shown && document.activeElement === field;
    }).observe(modal, { attributes: true, attributeFilter: ["style"] });
    document.querySelector("#slot-card-0 .btn-settings-full").click();
    await dialogShown;
    return early;
  });
  assert.ok(focusedWhileOpening);
  assert.equal(await page.evaluate(() => document.activeElement.id), "cue-name-input");
  await page.keyboard.type("Door 1 2");
  assert.equal(await page.inputValue("#cue-name-input"), "Door 1 2");
  assert.deepEqual(await playing(page), []);
  assert.equal(await standby(), before);
  await page.close();
});

test("Escape stops every slot, cancels a recording without stopping, and works behind a dialog", async () => {
  const page = await openReadyBoard(browser.context);
  // Long enough to be playing still after every step below on a busy machine.
  await loadClip(page, 0, "/clips/a.wav", 60);
  await bindKey(page, 0, "KeyA");
  const cardReset = () =>
    page.evaluate(() => [
      document.getElementById("slot-seek-0").value,
      document.getElementById("slot-time-elapsed-0").textContent,
    ]);

  // Idle: everything stops and every card returns to zero.
  await page.keyboard.press("KeyA");
  await page.waitForFunction(() => document.getElementById("slot-time-elapsed-0").textContent === "0:01");
  await page.keyboard.press("Escape");
  assert.deepEqual(await playing(page), []);
  assert.deepEqual(await cardReset(), ["0", "0:00"]);

  // Recording: a cancel that keeps the previous key and the playback.
  await page.keyboard.press("KeyA");
  for (const id of [0, 4]) {
    await page.click(`#slot-key-${id}`);
    await page.keyboard.press("Escape");
    assert.deepEqual(await badgesOf(page, id), id === 0 ? badge("A", "KeyA") : badge("-", null));
  }
  assert.deepEqual(await playing(page), [0]);

  // Escape is never a key to bind, even beside a slot given it by hand: the press only cancels.
  await page.evaluate(() => (window.trevaloPage.state.slots[6].key = "Escape"));
  page.notices = [];
  await bindKey(page, 5, "Escape");
  assert.deepEqual(page.notices, []);
  assert.deepEqual(await badgesOf(page, 5), badge("-", null));
  assert.deepEqual(await playing(page), [0]);

  // Dialog shown: Escape still stops everything.
  await showDialog(page);
  await page.keyboard.press("Escape");
  assert.deepEqual(await playing(page), []);
  assert.deepEqual(await cardReset(), ["0", "0:00"]);
  await page.close();
});

test("Shift+Escape fades what plays to silence over two seconds, then stops it; Escape or the cue's key takes over", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/a.wav", 60);
  await bindKey(page, 0, "KeyA");
  // The ramps and scheduled stops the fade asks for, in seconds from the call.
  await page.evaluate(() => {
    window.scheduled = [];
    const context = () => window.trevaloPage.state.audioContext;
    const ramp = AudioParam.prototype.linearRampToValueAtTime;
    AudioParam.prototype.linearRampToValueAtTime = function (value, time) {
      window.scheduled.push(["ramp", value, Math.round((time - context().currentTime) * 10) / 10]);
      return ramp.call(this, value, time);
    };
    const stop = AudioBufferSourceNode.prototype.stop;
    AudioBufferSourceNode.prototype.stop = function (time = 0) {
      if (time > 0) window.scheduled.push(["stop", Math.round((time - context().currentTime) * 10) / 10]);
      return stop.call(this, time);
    };
  });
  const cardReset = () =>
    page.evaluate(() => [document.getElementById("slot-seek-0").value, document.getElementById("slot-time-elapsed-0").textContent]);

  await page.keyboard.press("KeyA");
  await page.keyboard.press("Shift+Escape");
  const began = Date.now();
  assert.deepEqual(await page.evaluate(() => window.scheduled), [["ramp", 0, 2], ["stop", 2]]);
  assert.deepEqual(await playing(page), [0], "the slot plays on while it fades");
  await page.waitForFunction(() => !window.trevaloPage.state.slots[0].activeSource, null, { timeout: 5000 });
  assert.ok(Date.now() - began >= 1500, "the slot stopped after the fade");
  assert.deepEqual(await cardReset(), ["0", "0:00"]);

  // Escape during the fade cuts it.
  await page.keyboard.press("KeyA");
  await page.keyboard.press("Shift+Escape");
  await page.keyboard.press("Escape");
  assert.deepEqual(await playing(page), []);

  // The cue's key during the fade starts it afresh: a new playback, to which neither the fade's
  // ramp nor its stop applies.
  await page.keyboard.press("KeyA");
  await page.keyboard.press("Shift+Escape");
  const fading = await page.evaluate(() => {
    window.fadingSource = window.trevaloPage.state.slots[0].activeSource;
    return window.scheduled.length;
  });
  await page.keyboard.press("KeyA");
  assert.deepEqual(await page.evaluate((from) => [window.scheduled.slice(from).filter(([kind, value]) => kind === "stop" || value === 0),
    window.trevaloPage.state.slots[0].activeSource !== window.fadingSource], fading), [[], true]);
  assert.deepEqual(await playing(page), [0]);
  await page.keyboard.press("Escape");
  await page.close();
});

test("the header's Stop all and Fade all, and the menu's Stop All and Fade All, do what Escape and Shift+Escape do", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/a.wav", 60);
  await bindKey(page, 0, "KeyA");
  // [how, what plays right after, whether it fades]
  const ways = [
    ["Escape", () => page.keyboard.press("Escape"), [], false],
    ["#stop-all", () => page.click("#stop-all"), [], false],
    ["request-stop-all", () => page.evaluate(() => window.__fakeHost.emit("request-stop-all")), [], false],
    ["Shift+Escape", () => page.keyboard.press("Shift+Escape"), [0], true],
    ["#fade-all", () => page.click("#fade-all"), [0], true],
    ["request-fade-all", () => page.evaluate(() => window.__fakeHost.emit("request-fade-all")), [0], true],
  ];
  // Whether a ramp to silence was asked for since the last reset.
  await page.evaluate(() => {
    const ramp = AudioParam.prototype.linearRampToValueAtTime;
    AudioParam.prototype.linearRampToValueAtTime = function (value, time) {
      if (value === 0) window.__faded = true;
      return ramp.call(this, value, time);
    };
  });
  for (const [how, act, after, fades] of ways) {
    await page.keyboard.press("KeyA");
    await page.evaluate(() => (window.__faded = false));
    await act();
    assert.deepEqual([await playing(page), await page.evaluate(() => window.__faded)], [after, fades], how);
    assert.notEqual(await page.evaluate(() => document.activeElement?.id), how.slice(1), `${how} keeps no focus`);
    await page.keyboard.press("Escape");
  }
  await page.close();
});

test("a key that fires a slot does not also press the focused control", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/go.wav");
  await bindKey(page, 0, "Space");
  // Focus stays on controls the user clicked before the show: the Load button, a volume slider.
  await page.focus("#slot-card-3 .btn-load-quick");
  await page.keyboard.press("Space");
  await page.waitForFunction(() => window.trevaloPage.state.slots[0].activeSource);
  await bindKey(page, 1, "ArrowLeft");
  await page.focus("#slot-vol-2");
  await page.keyboard.press("ArrowLeft");
  const calls = await page.evaluate(() => window.__fakeHost.calls.map((c) => c.cmd));
  assert.ok(!calls.includes("pick_audio_file"), "no file dialog from a cue key");
  assert.equal(await page.inputValue("#slot-vol-2"), "1");
  // Keys bound to nothing keep their ordinary effect.
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.inputValue("#slot-vol-2"), "1");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.inputValue("#slot-vol-2"), "0.99");
  await page.close();
});

test("a held key fires its cue once; its repeats neither restart it nor record a key", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/held.wav", 60);
  await bindKey(page, 0, "KeyA");
  await page.evaluate(() => {
    const slot = window.trevaloPage.state.slots[0];
    const play = slot.play;
    window.plays = 0;
    slot.play = function countedPlay(...args) {
      window.plays += 1;
      return play.apply(this, args);
    };
  });
  // A second key-down without a key-up is the keyboard's auto-repeat.
  for (let i = 0; i < 6; i += 1) await page.keyboard.down("KeyA");
  await page.keyboard.up("KeyA");
  assert.equal(await page.evaluate(() => window.plays), 1);
  await page.keyboard.press("KeyA");
  assert.equal(await page.evaluate(() => window.plays), 2, "a new press still restarts the cue");

  // A key held while a badge is clicked is not taken as the new key by its repeats.
  await page.keyboard.down("KeyC");
  await page.click("#slot-key-1");
  await page.keyboard.down("KeyC");
  assert.deepEqual(await badgesOf(page, 1), badge("...", null, true));
  await page.keyboard.up("KeyC");
  await page.keyboard.press("KeyD");
  assert.deepEqual(await badgesOf(page, 1), badge("D", "KeyD"));
  await page.close();
});

test("a mouse click leaves no focus on a card's controls for Space or Enter; Tab still reaches them", async () => {
  const page = await openReadyBoard(browser.context);
  const pickCalls = () => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "pick_audio_file").length);
  const clicks = [
    ["#slot-card-0 .btn-load-quick", 1],
    ["#slot-card-0 [data-action='minimize']", 1],
    ["#slot-card-0 [data-action='expand']", 1],
    ["#slot-comp-toggle-1", 1],
  ];
  for (const [selector, picks] of clicks) {
    await page.click(selector);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true, selector);
    await page.keyboard.press("Space");
    await page.keyboard.press("Enter");
    assert.equal(await pickCalls(), picks, selector);
  }
  assert.deepEqual(
    await page.evaluate(() => [
      document.getElementById("slot-card-0").classList.contains("minimized"),
      window.trevaloPage.state.slots[1].settings.compressorEnabled,
    ]),
    [false, true],
  );
  // The gear opens the dialog; once it is closed, nothing on the card holds the focus.
  await page.click("#slot-card-2 .btn-settings-full");
  await page.waitForFunction(() => document.activeElement.id === "settingsModal");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.querySelector(".modal.show"));
  assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest(".slot-card"))), false);

  // From the keyboard the buttons still work.
  await page.focus("#slot-card-4 .btn-load-quick");
  await page.keyboard.press("Enter");
  assert.equal(await pickCalls(), 2);
  assert.equal(await page.evaluate(() => document.activeElement.matches("#slot-card-4 .btn-load-quick")), true);
  await page.close();
});
