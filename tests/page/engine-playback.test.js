// Firing, stopping and seeking slots on the page's realtime audio context, with clips decoded from
// synthesised WAV bytes served by the fake host.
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

// A page whose slots hold clips of the given lengths in seconds (null: an empty slot).
async function openWithClips(lengths) {
  const page = await openEngine(browser.context);
  for (const [i, seconds] of lengths.entries()) {
    if (seconds) await addClip(page, `/clips/${i}.wav`, makeWav({ seconds, sampleRate: 8000, channels: 1 }), seconds);
  }
  await page.evaluate(async (lengths) => {
    const slots = window.engine.addSlots(lengths.length);
    for (const [i, seconds] of lengths.entries()) if (seconds) await slots[i].loadFile(`/clips/${i}.wav`);
  }, lengths);
  return page;
}

// What a call on slot `id` asked of the audio engine: the source start, and the fade automation
// with times counted from the playback's start.
async function fire(page, id, call) {
  return page.evaluate(([id, call]) => {
    const { board, state, starts, automation, el } = window.engine;
    const slot = state.slots[id];
    const [startsBefore, automationBefore] = [starts.length, automation.length];
    if (call.method === "fireCue") board.fireCue(slot);
    else slot[call.method](...call.args);
    const start = starts.length > startsBefore ? starts.at(-1) : null;
    const round = (t) => Math.round(t * 1e6) / 1e6;
    return {
      start: start && { offset: start.offset, duration: start.duration ?? null, loop: start.source.loop },
      fades: automation.slice(automationBefore).map((a) => [a.method, round(a.value), round(a.time - slot.startTime)]),
      startOffset: slot.startOffset,
      playing: slot.activeSource !== null,
      cardPlaying: el(`slot-card-${id}`).classList.contains("playing"),
    };
  }, [id, call]);
}

const play = (...args) => ({ method: "play", args });
const cue = () => ({ method: "fireCue", args: [] });
const seek = (time) => ({ method: "seek", args: [time] });

test("play starts the source at the clamped offset, bounded by the region", async () => {
  const page = await openWithClips([10]);
  const cases = [
    // [region, loop, offset, started offset, play length]
    [[null, null], false, undefined, 0, null],
    [[null, null], false, 4, 4, null],
    [[null, null], false, 10, 0, null],
    [[null, null], false, -2, 0, null],
    [[null, null], true, 4, 4, null],
    [[2, 5], false, 0, 2, 3],
    [[2, 5], false, 3, 3, 2],
    [[2, 5], false, 5, 2, 3],
    [[2, 5], false, 6, 2, 3],
    [[2, 5], false, 1, 2, 3],
    [[2, 5], true, 0, 2, 3],
    [[5, 2], false, 3, 3, null],
    [[2, null], false, 1, 1, null],
  ];
  for (const [[regionStart, regionEnd], loop, offset, expectedOffset, expectedLength] of cases) {
    await page.evaluate(([s, e, loop]) => {
      const slot = window.engine.state.slots[0];
      Object.assign(slot, { regionStart: s, regionEnd: e });
      slot.settings.loop = loop;
    }, [regionStart, regionEnd, loop]);
    const fired = await fire(page, 0, offset === undefined ? play() : play(offset));
    const what = `region ${regionStart}-${regionEnd}, loop ${loop}, offset ${offset}`;
    assert.deepEqual(fired.start, { offset: expectedOffset, duration: expectedLength, loop }, what);
    assert.equal(fired.startOffset, expectedOffset, what);
    assert.equal(fired.cardPlaying, true, what);
  }
  await page.close();
});

test("fades are scheduled on the playback's own gain as the settings ask", async () => {
  const page = await openWithClips([10]);
  const cases = [
    // [what, settings, region, play arguments, automation relative to the start]
    ["no fades", {}, null, [], [["setValueAtTime", 1, 0]]],
    ["fade-in 500 ms", { fadeInEnabled: true, fadeInMs: 500 }, null, [],
      [["setValueAtTime", 0, 0], ["linearRampToValueAtTime", 1, 0.5]]],
    ["fade-in of 0 ms starts at full gain", { fadeInEnabled: true, fadeInMs: 0 }, null, [], [["setValueAtTime", 1, 0]]],
    ["unusable fade-in lengths count as none", { fadeInEnabled: true, fadeInMs: "abc" }, null, [], [["setValueAtTime", 1, 0]]],
    ["negative fade-in", { fadeInEnabled: true, fadeInMs: -50 }, null, [], [["setValueAtTime", 1, 0]]],
    ["no fade-in without withFade", { fadeInEnabled: true, fadeInMs: 500 }, null, [0, false], [["setValueAtTime", 1, 0]]],
    ["fade-out 1 s", { fadeOutEnabled: true, fadeOutMs: 1000 }, null, [],
      [["setValueAtTime", 1, 0], ["setValueAtTime", 1, 9], ["linearRampToValueAtTime", 0, 10]]],
    ["fade-out longer than what is left starts at once", { fadeOutEnabled: true, fadeOutMs: 5000 }, null, [8],
      [["setValueAtTime", 1, 0], ["setValueAtTime", 1, 0], ["linearRampToValueAtTime", 0, 2]]],
    ["fade-out towards the region end", { fadeOutEnabled: true, fadeOutMs: 1000 }, [2, 5], [],
      [["setValueAtTime", 1, 0], ["setValueAtTime", 1, 2], ["linearRampToValueAtTime", 0, 3]]],
    ["fade-out also without withFade", { fadeOutEnabled: true, fadeOutMs: 1000 }, null, [4, false],
      [["setValueAtTime", 1, 0], ["setValueAtTime", 1, 5], ["linearRampToValueAtTime", 0, 6]]],
    ["no fade-out while looping", { fadeOutEnabled: true, fadeOutMs: 1000, loop: true }, null, [], [["setValueAtTime", 1, 0]]],
    ["no fade-out while looping a region", { fadeOutEnabled: true, loop: true }, [2, 5], [], [["setValueAtTime", 1, 0]]],
    ["both fades", { fadeInEnabled: true, fadeInMs: 200, fadeOutEnabled: true, fadeOutMs: 300 }, null, [],
      [["setValueAtTime", 0, 0], ["linearRampToValueAtTime", 1, 0.2], ["setValueAtTime", 1, 9.7],
        ["linearRampToValueAtTime", 0, 10]]],
    // Overlapping fades meet: up along the fade-in, down along the fade-out, with no jump.
    ["fade-out starting at once over a fade-in", { fadeInEnabled: true, fadeInMs: 500, fadeOutEnabled: true, fadeOutMs: 5000 },
      null, [8], [["setValueAtTime", 0, 0], ["linearRampToValueAtTime", 0.8, 0.4], ["linearRampToValueAtTime", 0, 2]]],
    ["fade-out starting within the fade-in", { fadeInEnabled: true, fadeInMs: 2000, fadeOutEnabled: true, fadeOutMs: 2000 },
      null, [7], [["setValueAtTime", 0, 0], ["linearRampToValueAtTime", 0.75, 1.5], ["linearRampToValueAtTime", 0, 3]]],
  ];
  for (const [what, settings, region, args, expected] of cases) {
    await page.evaluate(([settings, region]) => {
      const slot = window.engine.state.slots[0];
      Object.assign(slot.settings, { loop: false, fadeInEnabled: false, fadeOutEnabled: false }, settings);
      Object.assign(slot, { regionStart: region?.[0] ?? null, regionEnd: region?.[1] ?? null });
    }, [settings, region]);
    const fired = await fire(page, 0, play(...args));
    assert.deepEqual(fired.fades, expected, what);
  }
  const ownGain = await page.evaluate(() => {
    const { automation, state } = window.engine;
    const slot = state.slots[0];
    const chainParams = [slot.inputNode.gain, slot.volumeNode.gain, slot.outGainNode.gain];
    return !chainParams.includes(automation.at(-1).param);
  });
  assert.ok(ownGain, "fades never touch the slot's long-lived chain");
  await page.close();
});

test("firing a slot stops every other slot, and firing an empty one changes nothing", async () => {
  const page = await openWithClips([5, 5, null]);
  const cards = () => page.evaluate(() => {
    const { state, el } = window.engine;
    return state.slots.slice(0, 3).map((slot, id) => ({
      playing: slot.activeSource !== null,
      card: el(`slot-card-${id}`).classList.contains("playing"),
      elapsed: el(`slot-time-elapsed-${id}`).textContent,
    }));
  });
  await fire(page, 0, cue());
  const second = await fire(page, 1, cue());
  const empty = await fire(page, 2, cue());
  const state = await cards();
  assert.equal(second.playing, true);
  assert.equal(empty.start, null, "an empty slot starts no source");
  assert.deepEqual(state, [
    { playing: false, card: false, elapsed: "0:00" },
    { playing: true, card: true, elapsed: state[1].elapsed },
    { playing: false, card: false, elapsed: "0:00" },
  ]);
  // Which cues stop is the board's rule, not the slot's: a slot played, not fired (a seek, a
  // region restarted in the dialog), leaves the others playing.
  await fire(page, 0, play());
  assert.deepEqual((await cards()).map(({ playing, card }) => [playing, card]), [[true, true], [true, true], [false, false]]);
  await page.close();
});

test("a cue that plays over the others leaves them playing; any other cue, and Escape, stop them all", async () => {
  const page = await openWithClips([5, 5, 5]);
  await page.evaluate(() => window.engine.state.slots[1].update({ playOver: true }));
  const playing = () => page.evaluate(() => window.engine.state.slots.filter((s) => s.activeSource).map((s) => s.id));
  const cases = [
    // what happens, slot fired (null: everything stopped), slots playing afterwards
    ["an exclusive cue alone", 0, [0]],
    ["a cue over it", 1, [0, 1]],
    ["the over cue fired again restarts it and leaves the other", 1, [0, 1]],
    ["an exclusive cue stops the over cue too", 2, [2]],
    ["the over cue over that", 1, [1, 2]],
    ["Escape stops them all", null, []],
  ];
  for (const [what, id, expected] of cases) {
    if (id === null) await page.evaluate(() => window.engine.board.stopAllCues());
    else {
      const fired = await fire(page, id, cue());
      assert.ok(fired.start, `${what}: the cue starts`);
    }
    assert.deepEqual(await playing(page), expected, what);
  }
  await page.close();
});

test("only the end of the current source resets the card", async () => {
  // Long enough that the newer playback is still going when the older one's end has come.
  const page = await openWithClips([30]);
  // A restart and a stop followed by a new start both leave an old source whose end arrives late.
  for (const replace of ["restart", "stop and play"]) {
    await page.evaluate((replace) => {
      const slot = window.engine.state.slots[0];
      slot.play();
      const old = slot.activeSource;
      window.oldEnded = false;
      old.addEventListener("ended", () => (window.oldEnded = true));
      if (replace === "stop and play") slot.stop();
      slot.play();
    }, replace);
    await page.waitForFunction(() => window.oldEnded);
    assert.deepEqual(
      await page.evaluate(() => {
        const { state, el } = window.engine;
        return [state.slots[0].activeSource !== null, el("slot-card-0").classList.contains("playing")];
      }),
      [true, true],
      `${replace}: the newer playback goes on`,
    );
  }
  // The natural end of the current source resets the card. The card is marked in the task that
  // starts that source, so on a busy machine its end cannot come before the marks.
  await page.evaluate(() => {
    const { el, state } = window.engine;
    state.slots[0].play(29.6);
    el("slot-seek-0").value = 0.3;
    el("slot-time-elapsed-0").textContent = "0:09";
  });
  await page.waitForFunction(() => window.engine.state.slots[0].activeSource === null);
  assert.deepEqual(
    await page.evaluate(() => {
      const { el } = window.engine;
      return [el("slot-card-0").classList.contains("playing"), el("slot-seek-0").value, el("slot-time-elapsed-0").textContent];
    }),
    [false, "0", "0:00"],
  );
  await page.close();
});

test("stop resets the card whether or not the slot was playing", async () => {
  const page = await openWithClips([5]);
  for (const playing of [true, false]) {
    const after = await page.evaluate((playing) => {
      const { state, el } = window.engine;
      const slot = state.slots[0];
      if (playing) slot.play(2);
      el("slot-seek-0").value = 3;
      el("slot-time-elapsed-0").textContent = "0:03";
      slot.stop();
      return {
        playing: slot.activeSource !== null,
        card: el("slot-card-0").classList.contains("playing"),
        seek: el("slot-seek-0").value,
        elapsed: el("slot-time-elapsed-0").textContent,
        startOffset: slot.startOffset,
      };
    }, playing);
    assert.deepEqual(after, { playing: false, card: false, seek: "0", elapsed: "0:00", startOffset: 2 }, `playing ${playing}`);
  }
  await page.close();
});

test("seek restarts a playing slot without fade-in, and only remembers the target when stopped", async () => {
  const page = await openWithClips([10, null]);
  await page.evaluate(() => {
    const slot = window.engine.state.slots[0];
    Object.assign(slot, { regionStart: 2, regionEnd: 5 });
    Object.assign(slot.settings, { fadeInEnabled: true, fadeInMs: 500 });
  });
  await fire(page, 0, play());
  const cases = [
    // [what, call, started offset and length, start offset afterwards]
    ["seek to 1.5 in the region", seek(1.5), { offset: 3.5, duration: 1.5, loop: false }, 3.5],
    ["seek past the region end lands on it and wraps", seek(10), { offset: 2, duration: 3, loop: false }, 2],
    ["seek below the region", seek(-1), { offset: 2, duration: 3, loop: false }, 2],
  ];
  for (const [what, call, start, startOffset] of cases) {
    const fired = await fire(page, 0, call);
    assert.deepEqual(fired.start, start, what);
    assert.deepEqual(fired.fades, [["setValueAtTime", 1, 0]], `${what}: no fade-in`);
    assert.equal(fired.startOffset, startOffset, what);
  }

  await page.evaluate(() => window.engine.state.slots[0].stop());
  const stopped = await fire(page, 0, seek(1.5));
  assert.equal(stopped.start, null, "a stopped slot does not start");
  assert.equal(stopped.startOffset, 3.5);
  const next = await fire(page, 0, play());
  assert.equal(next.start.offset, 2, "the next key press starts at the region start");

  const empty = await fire(page, 1, seek(1));
  assert.deepEqual([empty.start, empty.startOffset], [null, 0], "seek on an empty slot does nothing");
  await page.close();
});

test("overlapping fade-in and fade-out sound as one continuous rise and fall", async () => {
  const page = await openEngine(browser.context);
  const heard = await page.evaluate(async () => {
    const { offlineBoard } = window.engine;
    const board = offlineBoard(3);
    const context = board.audioContext;
    const output = await (async () => {
      const [slot] = board.slots;
      slot.buffer = context.createBuffer(1, 3 * 44100, 44100);
      slot.buffer.getChannelData(0).fill(1);
      Object.assign(slot.settings, { fadeInEnabled: true, fadeInMs: 2000, fadeOutEnabled: true, fadeOutMs: 2000 });
      slot.play();
      return (await context.startRendering()).getChannelData(0);
    })();
    let largestStep = 0;
    for (let i = 1; i < output.length; i += 1) largestStep = Math.max(largestStep, Math.abs(output[i] - output[i - 1]));
    const at = (t) => Math.round(output[Math.round(t * 44100)] * 100) / 100;
    return { largestStep, levels: [at(0.5), at(1), at(1.5), at(2.5)] };
  });
  assert.ok(heard.largestStep < 1e-3, `the gain jumps by ${heard.largestStep}`);
  assert.deepEqual(heard.levels, [0.25, 0.5, 0.75, 0.25]);
  await page.close();
});

test("a slot draws nothing itself: a slot shown on no card changes nothing on the page", async () => {
  const page = await openWithClips([2]);
  const pageNow = () => page.evaluate(() => ({
    html: document.body.innerHTML,
    controls: [...document.querySelectorAll("input")].map((input) => [input.id, input.value, input.checked, input.disabled]),
  }));
  const before = await pageNow();
  // The same id as the first card's slot, so that anything written by id would land there.
  await page.evaluate(async () => {
    // A slot of a board no view shows.
    const [slot] = window.engine.offlineBoard(1).slots;
    await slot.loadFile("/clips/0.wav");
    slot.play();
    slot.seek(1);
    slot.update({ compressorEnabled: true });
    slot.update({ eqEnabled: true });
    slot.setKey("KeyZ");
    slot.setRegion(0.5, 1.5);
    slot.setMinimized(true);
    slot.stop();
    slot.clearClip();
  });
  assert.deepEqual(await pageNow(), before);
  await page.close();
});
