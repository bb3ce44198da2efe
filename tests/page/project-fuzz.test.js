// Thousands of random and mutated project texts: each read and completed as a restore reads it
// (every entry's settings complete, nothing thrown), and a sample of them restored one after
// another on the real board page, where the board must stay whole (dense slot ids, the add-slot
// card last, the meter loop running). Seeded: a failure names its seed and round, and
// TREVALO_FUZZ_SEED replays it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { addWav, openReadyBoard } from "../support/board.js";
import { createDefaultSettings } from "../../page/src/engine/settings.js";
import { completeSettings, isEntry, parseProject } from "../../page/src/project/format.js";

const ROUNDS = 2000;
// Every this many rounds, one goes through the page as well.
const IN_PAGE_EVERY = 20;
const seed = Number(process.env.TREVALO_FUZZ_SEED ?? 20261216);

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

// The project texts of `rounds` rounds from `start`.
function projectTexts(start, rounds) {
  let state = start >>> 0;
  // mulberry32: small, fast and the same in every engine.
  const random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (items) => items[Math.floor(random() * items.length)];
  const int = (n) => Math.floor(random() * n);

  const scalars = [null, true, false, 0, -0, 1, -1, 0.5, 1e308, -1e308, 5e-324, 1e21, 24, "", "KeyA", "peaking", "lowshelf", "x",
    "/fuzz.wav", "/missing.wav", "__proto__", "constructor"];
  const randomValue = (depth = 0) => {
    const roll = random();
    if (depth > 3 || roll < 0.6) return pick(scalars);
    if (roll < 0.8) return Array.from({ length: int(5) }, () => randomValue(depth + 1));
    const object = {};
    for (let i = int(5); i > 0; i -= 1) object[pick(["id", "settings", "volume", "eq", "bands", "hp", "freq", "type", "key", "filePath", "z"])] = randomValue(depth + 1);
    return object;
  };
  const validEntry = (id) => ({
    id,
    filePath: pick([null, "", "/fuzz.wav", "/missing.wav"]),
    key: pick([null, "KeyA", "KeyB", "Space", "Digit1"]),
    settings: structuredClone(defaults),
    isMinimized: pick([true, false, null]),
    regionStart: pick([null, 0.2, 1, -3]),
    regionEnd: pick([null, 0.8, 0.1, 50]),
  });
  // Replaces a random node of the tree, or removes a member, somewhere below `value`.
  const mutateTree = (value) => {
    if (value === null || typeof value !== "object") return randomValue();
    const keys = Object.keys(value);
    if (!keys.length || random() < 0.2) return random() < 0.5 ? randomValue() : value;
    const key = pick(keys);
    if (!Array.isArray(value) && random() < 0.25) delete value[key];
    else value[key] = random() < 0.5 ? mutateTree(value[key]) : randomValue();
    return value;
  };
  const mutateText = (text) => {
    const at = int(text.length);
    switch (int(4)) {
      case 0: return text.slice(0, at) + text.slice(at + 1 + int(20));
      case 1: return text.slice(0, at) + pick(["{", "}", "[", "]", ",", '"', ":", "1e999", "-", "null", "\\u0000"]) + text.slice(at);
      case 2: return text.replace(/-?\d+(\.\d+)?/, () => pick(["1e999", "-1e999", "NaN", "0", "-5", "3.5"]));
      default: return text.slice(0, at);
    }
  };
  const projectText = () => {
    const roll = random();
    if (roll < 0.1) return JSON.stringify(randomValue());
    const entries = Array.from({ length: 1 + int(12) }, (_, i) => validEntry(random() < 0.85 ? i : int(14) - 1));
    let tree = entries;
    for (let i = int(6); i > 0; i -= 1) tree = mutateTree(tree);
    let text = JSON.stringify(tree, null, random() < 0.5 ? 2 : 0) ?? "null";
    if (roll > 0.8) text = mutateText(text);
    return text;
  };

  return Array.from({ length: rounds }, projectText);
}

// Where `settings` lacks a member of `shape`, or holds one of another type or a number that is
// not finite: one line each.
function incomplete(settings, shape, where) {
  const problems = [];
  const complete = (settings, shape, where) => {
    for (const [name, fallback] of Object.entries(shape)) {
      const value = settings?.[name];
      if (Array.isArray(fallback)) {
        if (!Array.isArray(value)) problems.push(`${where}.${name} is no array`);
        else fallback.forEach((item, i) => complete(value[i], item, `${where}.${name}.${i}`));
      } else if (fallback && typeof fallback === "object") complete(value, fallback, `${where}.${name}`);
      else if (typeof fallback === "number" ? !Number.isFinite(value) : typeof value !== typeof fallback) {
        problems.push(`${where}.${name} is ${JSON.stringify(value)}`);
      }
    }
  };

  complete(settings, shape, where);
  return problems;
}

const defaults = createDefaultSettings();
const texts = projectTexts(seed, ROUNDS);

test(`${ROUNDS} random and mutated projects are read whole: every entry's settings complete (seed ${seed})`, () => {
  texts.forEach((text, round) => {
    let entries;
    try {
      entries = parseProject(text);
    } catch {
      return; // refused as a whole, which the page says
    }
    if (!Array.isArray(entries)) return;
    const problems = entries.filter(isEntry).flatMap((entry, i) => incomplete(completeSettings(entry.settings).settings, defaults, `entry ${i}`));
    assert.deepEqual(problems, [], `seed ${seed}, round ${round}: ${text}`);
  });
});

// Runs in the page: restores each text and answers, for each, the board's settings records and
// what is wrong with the board itself.
async function restoreAll(sample) {
  const page = window.trevaloPage;
  const told = page.notices().length;
  const rounds = [];
  for (const { round, text } of sample) {
    const problems = [];
    try {
      await page.restoreProjectFromData(text);
    } catch (error) {
      problems.push(`the restore threw ${error}`);
    }
    const board = document.getElementById("slots-container");
    if (board.lastElementChild?.id !== "add-slot-col" || board.querySelectorAll("#add-slot-col").length !== 1) {
      problems.push("the add-slot card is not last, or not alone");
    }
    if (page.state.slots.some((slot, i) => slot.id !== i || !document.getElementById(`slot-card-${i}`))) problems.push("slot ids are not dense");
    rounds.push({ round, text, problems, settings: page.state.slots.map((slot) => slot.settings) });
  }
  return { rounds, notices: page.notices().length - told };
}

test(`every ${IN_PAGE_EVERY}th of them restored on the board page leaves a working board (seed ${seed})`, async () => {
  const page = await openReadyBoard(browser.context);
  await addWav(page, "/fuzz.wav", 3);
  const sample = texts.map((text, round) => ({ round, text })).filter(({ round }) => round % IN_PAGE_EVERY === 0);
  const { rounds, notices } = await page.evaluate(restoreAll, sample);
  for (const { round, text, problems, settings } of rounds) {
    const all = [...problems, ...settings.flatMap((record, id) => incomplete(record, defaults, `slot ${id}`))];
    assert.deepEqual(all, [], `seed ${seed}, round ${round}: ${text}`);
  }
  assert.ok(notices > 0, "broken projects were reported");
  assert.deepEqual(page.errors, []);

  // The meter loop still moves a playing card.
  await page.evaluate(async () => {
    const slot = window.trevaloPage.state.slots[0];
    await slot.loadFile("/fuzz.wav");
    slot.regionStart = null;
    slot.regionEnd = null;
    slot.settings.loop = true;
    slot.play();
  });
  await page.waitForFunction(() => document.getElementById("slot-time-elapsed-0").textContent === "0:01");
  await page.close();
});
