// The per-frame loop: playback progress on the cards, the gain-reduction meters, the dialog's
// mirror of them, and a loop that outlives a broken slot.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { addClip, servePage } from "../support/fake-host.js";
import { openEngine } from "../support/engine.js";
import { makeWav } from "../support/clips.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

// Plays a position-ramp clip offline and reads the card at chosen render times, so the display is
// checked at exact positions of a real playback. `steps` are [time, change before reading].
async function displayAt(page, { seconds, loop = false, region = [null, null], start, steps }) {
  return page.evaluate(async ({ seconds, loop, region, start, steps }) => {
    const { boardOnCards, positionRamp, el } = window.engine;
    const context = new OfflineAudioContext(1, Math.round((steps.at(-1)[0] + 0.5) * 44100), 44100);
    const board = boardOnCards(context);
    const updateFrame = () => board.meterLoop.updateFrame();
    {
      const [slot] = board.slots;
      slot.buffer = positionRamp(context, seconds);
      slot.update({ loop });
      [slot.regionStart, slot.regionEnd] = region;
      slot.play();
      if (start) slot.seek(start);
      const readings = [];
      for (const [time, change] of steps) {
        context.suspend(time).then(() => {
          if (change) new Function("slot", "el", change)(slot, el);
          updateFrame();
          const seek = el("slot-seek-0");
          readings.push({ t: time, elapsed: el("slot-time-elapsed-0").textContent, value: Number(seek.value), max: seek.max });
          context.resume();
        });
      }
      const output = (await context.startRendering()).getChannelData(0);
      // The clip position heard at each reading (the ramp's value is position / 10).
      return readings.map((r) => ({ ...r, heard: Math.round(output[Math.round(r.t * 44100)] * 1000) / 100 }));
    }
  }, { seconds, loop, region, start, steps });
}

test("the card follows a playback: wrapped while looping, counted from the region start", async () => {
  const cases = [
    ["a 4 s loop restarted at 3 s by a seek, 2 s later", { seconds: 4, loop: true, start: 3, steps: [[2]] },
      [{ t: 2, elapsed: "0:01", value: 1, max: "4", heard: 1 }]],
    ["a region from 2 s to 5 s", { seconds: 10, region: [2, 5], steps: [[0.5], [2.9]] },
      [{ t: 0.5, elapsed: "0:00", value: 0.5, max: "3", heard: 2.5 }, { t: 2.9, elapsed: "0:02", value: 2.9, max: "3", heard: 4.9 }]],
    ["loop switched off while looping: the display stops at the end, the sound goes on",
      { seconds: 4, loop: true, steps: [[5], [5.5, "slot.update({ loop: false })"]] },
      [{ t: 5, elapsed: "0:01", value: 1, max: "4", heard: 1 }, { t: 5.5, elapsed: "0:04", value: 4, max: "4", heard: 1.5 }]],
    ["the slider being dragged is left alone",
      { seconds: 10, steps: [[1], [3, "slot.isDraggingSeek = true; el('slot-seek-0').value = 7; el('slot-time-elapsed-0').textContent = '0:07'"]] },
      [{ t: 1, elapsed: "0:01", value: 1, max: "10", heard: 1 }, { t: 3, elapsed: "0:07", value: 7, max: "10", heard: 3 }]],
  ];
  // One page: each case plays on a board of its own, drawn on the first card.
  const page = await openEngine(browser.context);
  for (const [what, options, expected] of cases) {
    const readings = await displayAt(page, options);
    const near = readings.map((r, i) => ({ ...r, value: Math.abs(r.value - expected[i].value) < 0.02 ? expected[i].value : r.value,
      heard: Math.abs(r.heard - expected[i].heard) < 0.02 ? expected[i].heard : r.heard }));
    assert.deepEqual(near, expected, what);
  }
  await page.close();
});

test("the total time shows the playable length", async () => {
  const page = await openEngine(browser.context);
  const shown = await page.evaluate(() => {
    const { addSlots, el } = window.engine;
    const [slot] = addSlots(1);
    const show = (region, seconds) => {
      slot.buffer = seconds ? new AudioBuffer({ length: seconds * 8000, sampleRate: 8000 }) : null;
      slot.setRegion(...region);
      return [el("slot-time-total-0").textContent, el("slot-seek-0").max];
    };
    return {
      empty: show([null, null], 0),
      clip: show([null, null], 95),
      region: show([2, 5], 10),
      inverted: show([5, 2], 10),
    };
  });
  assert.deepEqual(shown, { empty: ["0:00", "0"], clip: ["1:35", "95"], region: ["0:03", "3"], inverted: ["0:10", "10"] });
  await page.close();
});

test("a loud clip through the compressor moves the meter, and the meter rests at zero when it is off or has no audio", async () => {
  const page = await openEngine(browser.context);
  await addClip(page, "/clips/loud.wav", makeWav({ seconds: 4, sampleRate: 8000, channels: 1, amplitude: 1 }), 4);
  await page.evaluate(async () => {
    const { addSlots, board } = window.engine;
    const [slot, idle] = addSlots(2);
    await slot.loadFile("/clips/loud.wav");
    slot.update({ compressorEnabled: true });
    slot.play();
    idle.update({ compressorEnabled: false });
    board.meterLoop.start();
  });
  const reduction = () => parseFloat(document.getElementById("slot-gr-val-0").textContent);
  await page.waitForFunction(`(${reduction})() < -3`);
  const width = await page.evaluate(() => parseFloat(window.engine.el("slot-meter-0").style.width));
  assert.ok(width > 10, `meter bar ${width}%`);

  // Stopped with the compressor on: the release ends at rest, never on a small stale reading.
  await page.evaluate(() => window.engine.state.slots[0].stop());
  await page.waitForFunction(() => {
    const { el } = window.engine;
    return el("slot-meter-0").style.width === "0%" && el("slot-gr-val-0").textContent === "0.0 dB";
  });
  // An engine that stopped running the node and kept its last reading is at rest too.
  const stale = await page.evaluate(async () => {
    const slot = window.engine.state.slots[0];
    Object.defineProperty(slot.compressorNode, "reduction", { value: -0.12, configurable: true });
    const first = slot.getReduction();
    const since = slot.compressorNode.context.currentTime;
    while (slot.compressorNode.context.currentTime - since < 0.15) await new Promise((r) => setTimeout(r, 20));
    const later = slot.getReduction();
    slot.play();
    const playing = slot.getReduction();
    slot.stop();
    return [first, later, playing];
  });
  assert.deepEqual(stale, [-0.12, 0, -0.12]);

  // A slot without audio reduces nothing, whatever its node last reported.
  assert.equal(await page.evaluate(() => {
    const slot = window.engine.state.slots[1];
    slot.update({ compressorEnabled: true });
    Object.defineProperty(slot.compressorNode, "reduction", { value: -13.2, configurable: true });
    const reading = slot.getReduction();
    slot.update({ compressorEnabled: false });
    return reading;
  }), 0);

  // Off: zero on every frame, even over a stale drawing.
  await page.evaluate(() => {
    const { state, el } = window.engine;
    state.slots[0].update({ compressorEnabled: false });
    el("slot-meter-1").style.width = "50%";
    el("slot-gr-val-1").textContent = "-9.9 dB";
  });
  await page.waitForFunction(() => {
    const { el } = window.engine;
    return [0, 1].every((id) => el(`slot-meter-${id}`).style.width === "0%" && el(`slot-gr-val-${id}`).textContent === "0.0 dB");
  });
  await page.close();
});

test("reductions map to a 30 dB bar and a one-decimal label, mirrored for the dialog's slot", async () => {
  const page = await openEngine(browser.context);
  const cases = [
    // [reduction, bar width, label]
    [-45, "100%", "-45.0 dB"],
    [-15, "50%", "-15.0 dB"],
    [-5.26, null, "-5.3 dB"],
    [-0.04, null, "-0.0 dB"],
    [0, "0%", "0.0 dB"],
  ];
  const shown = await page.evaluate((reductions) => {
    const { addSlots, board, el } = window.engine;
    const slots = addSlots(reductions.length);
    slots.forEach((slot, i) => (slot.getReduction = () => reductions[i]));
    window.trevaloPage.dialog.open(slots[1]);
    board.meterLoop.updateFrame();
    return {
      cards: reductions.map((_, id) => [el(`slot-meter-${id}`).style.width, el(`slot-gr-val-${id}`).textContent]),
      dialog: [el("modal-reduction-bar").style.width, el("val-reduction").textContent],
    };
  }, cases.map(([reduction]) => reduction));
  cases.forEach(([reduction, width, label], id) => {
    assert.equal(shown.cards[id][1], label, `reduction ${reduction}`);
    if (width) assert.equal(shown.cards[id][0], width, `reduction ${reduction}`);
  });
  assert.deepEqual(shown.dialog, ["50%", "-15.0"]);
  await page.close();
});

// Which of the dialog's canvases a call draws, in order.
function recordCanvasDraws() {
  window.drawnCanvases = [];
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function recordDraw(...args) {
    window.drawnCanvases.push({ "eq-canvas": "eq", "compressor-canvas": "compressor" }[this.canvas.id] ?? this.canvas.id);
    return clear.apply(this, args);
  };
}

test("the dialog's graphs are redrawn only while a dialog is open, and only for a processor that is on", async () => {
  const page = await openEngine(browser.context);
  const drawn = await page.evaluate(async (record) => {
    new Function(`(${record})()`)();
    const { addSlots, board } = window.engine;
    const [slot, other] = addSlots(2);
    const { dialog } = window.trevaloPage;
    const frame = ({ eq, compressor }) => {
      slot.settings.eqEnabled = eq;
      slot.settings.compressorEnabled = compressor;
      other.settings.eqEnabled = other.settings.compressorEnabled = true;
      window.drawnCanvases = [];
      board.meterLoop.updateFrame();
      return window.drawnCanvases.join(" ");
    };
    const modal = document.getElementById("settingsModal");
    // Bounded, so that a dialog that never shows or hides fails the test instead of hanging it.
    const event = (type) => new Promise((resolve, reject) => {
      modal.addEventListener(type, resolve, { once: true });
      setTimeout(() => reject(new Error(`no ${type}`)), 5000);
    });
    const shown = event("shown.bs.modal");
    dialog.open(slot);
    await shown;
    const open = [
      frame({ eq: true, compressor: true }),
      frame({ eq: true, compressor: false }),
      frame({ eq: false, compressor: true }),
    ];
    const hidden = event("hidden.bs.modal");
    modal.querySelector(".btn-close").click();
    await hidden;
    return [...open, board.dialogOpen, frame({ eq: true, compressor: true })];
  }, recordCanvasDraws.toString());
  assert.deepEqual(drawn, ["eq compressor", "eq", "compressor", false, ""]);
  await page.close();
});

test("the switches follow a slot's update on its card, and in the dialog for the edited slot", async () => {
  const page = await openEngine(browser.context);
  const switches = await page.evaluate((record) => {
    new Function(`(${record})()`)();
    const { addSlots, el } = window.engine;
    const [card, edited] = addSlots(2);
    window.trevaloPage.dialog.open(edited);
    window.drawnCanvases = [];
    const cardsBefore = document.getElementById("slots-container").innerHTML;
    card.update({ eqEnabled: true });
    const eqTouchedCard = document.getElementById("slots-container").innerHTML !== cardsBefore;
    card.update({ compressorEnabled: true });
    const read = () => [el("slot-comp-toggle-0").checked, el("slot-comp-toggle-1").checked,
      el("modal-comp-toggle").checked, el("modal-eq-toggle").checked];
    const afterCard = [...read(), window.drawnCanvases.join(" ")];
    edited.update({ compressorEnabled: true });
    edited.update({ eqEnabled: true });
    return { eqTouchedCard, afterCard, afterEdited: [...read(), window.drawnCanvases.join(" ")] };
  }, recordCanvasDraws.toString());
  assert.equal(switches.eqTouchedCard, false);
  assert.deepEqual(switches.afterCard, [true, false, false, false, ""], "another slot leaves the dialog alone");
  assert.deepEqual(switches.afterEdited, [true, true, true, true, "compressor eq"]);
  await page.close();
});

test("the loop keeps running past a slot it cannot read, and reports that slot once", async () => {
  const page = await openEngine(browser.context);
  await page.evaluate(() => {
    const { addSlots, board } = window.engine;
    const slots = addSlots(3);
    slots[1].settings.eqEnabled = true;
    window.trevaloPage.dialog.open(slots[1]);
    slots[0].settings = undefined;
    slots[2].getReduction = () => -((performance.now() / 10) % 30);
    const clear = CanvasRenderingContext2D.prototype.clearRect;
    CanvasRenderingContext2D.prototype.clearRect = function failOnEq(...args) {
      if (this.canvas.id === "eq-canvas") throw new Error("no canvas");
      return clear.apply(this, args);
    };
    window.frameCount = 0;
    const count = () => {
      window.frameCount += 1;
      requestAnimationFrame(count);
    };
    count();
    board.meterLoop.start();
  });
  await page.waitForFunction(() => window.frameCount > 30);
  // The slot after the broken one keeps updating, frame after frame.
  for (let i = 0; i < 3; i += 1) {
    const label = await page.evaluate(() => window.engine.el("slot-gr-val-2").textContent);
    await page.waitForFunction((label) => window.engine.el("slot-gr-val-2").textContent !== label, label);
  }
  const reports = page.consoleMessages.filter((m) => m.type === "error" && m.text.includes("meter loop"));
  assert.deepEqual(reports.map((m) => m.text.split(":")[0]), [
    "Slot 0 skipped by the meter loop",
    "Settings dialog graphs skipped by the meter loop",
  ]);
  await page.close();
});

test("the loop rests with the board, and wakes for a playback, a compressor switch and an open dialog", async () => {
  const page = await openEngine(browser.context);
  await addClip(page, "/clips/short.wav", makeWav({ seconds: 0.5, sampleRate: 8000, channels: 1, amplitude: 1 }), 0.5);
  await page.evaluate(async () => {
    const slot = window.engine.state.slots[0];
    await slot.loadFile("/clips/short.wav");
    // Each update of the loop reads every slot's reduction once.
    window.updates = 0;
    const read = slot.getReduction.bind(slot);
    slot.getReduction = () => {
      window.updates += 1;
      return read();
    };
    window.framesPass = async (n) => {
      for (let i = 0; i < n; i += 1) await new Promise((resolve) => requestAnimationFrame(resolve));
    };
  });
  // Updates during `frames` animation frames after `change`.
  const updatesAfter = (change, frames = 10) =>
    page.evaluate(async ([code, n]) => {
      await window.framesPass(3);
      const before = window.updates;
      new Function("slot", "engine", code)(window.engine.state.slots[0], window.engine);
      await window.framesPass(n);
      return window.updates - before;
    }, [change, frames]);

  // Comes to rest: a stretch of frames without a single update, within five seconds' frames.
  const rested = () => page.evaluate(async () => {
    for (let stretch = 0; stretch < 60; stretch += 1) {
      const before = window.updates;
      await window.framesPass(5);
      if (window.updates === before) return;
    }
    throw new Error("the meter loop never came to rest");
  });
  await rested();
  assert.equal(await updatesAfter("", 40), 0, "a board at rest");
  const playing = await updatesAfter("slot.play()");
  assert.ok(playing >= 9, `while playing: ${playing}`);
  // The short clip ends by itself; the card is reset and the loop comes to rest again.
  await page.waitForFunction(() => !window.engine.state.slots[0].activeSource);
  await rested();
  assert.deepEqual(await page.evaluate(() => [window.engine.el("slot-time-elapsed-0").textContent, window.engine.el("slot-gr-val-0").textContent]),
    ["0:00", "0.0 dB"]);
  assert.ok(await updatesAfter("slot.update({ compressorEnabled: true })") >= 1, "a compressor switch");
  await rested();
  const dialog = await updatesAfter("document.querySelector('#slot-card-0 .btn-settings-full').click()", 30);
  assert.ok(dialog >= 25, `with the dialog open: ${dialog}`);
  await page.close();
});

test("while only a long clip plays, the time turns on the second", async () => {
  const page = await openEngine(browser.context);
  await addClip(page, "/clips/long.wav", makeWav({ seconds: 120, sampleRate: 8000, channels: 1 }), 120);
  // Every frame the loop draws, with the label it leaves and the time played by the audio clock
  // it drew with.
  // The loop rests between the label's changes, so only the frames it asks for are seen: the
  // label must turn at the first of them at or past each second, however late a busy machine
  // lets a frame come.
  const frames = await page.evaluate(async () => {
    const { addSlots, board, el } = window.engine;
    const [slot] = addSlots(1);
    await slot.loadFile("/clips/long.wav");
    const label = el("slot-time-elapsed-0");
    const seen = [];
    board.addEventListener("frame", ({ detail }) => seen.push([label.textContent, detail.now - slot.startTime]));
    board.meterLoop.start();
    slot.play();
    await new Promise((done, fail) => {
      board.addEventListener("frame", () => label.textContent === "0:02" && done());
      setTimeout(() => fail(new Error(`the label stopped at ${label.textContent}`)), 30_000);
    });
    slot.stop();
    return seen;
  });
  const playing = frames.filter(([, at]) => at >= 0);
  for (const [text, at] of playing) {
    assert.equal(text, `0:0${Math.floor(at)}`, `${text} shown at ${at.toFixed(3)} s`);
  }
  assert.deepEqual([...new Set(playing.map(([text]) => text))], ["0:00", "0:01", "0:02"]);
  await page.close();
});
