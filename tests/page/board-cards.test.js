import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.js";
import { servePage } from "../support/fake-host.js";
import { loadClip, openReadyBoard } from "../support/board.js";
import { closeSettings } from "../support/dialog.js";

let browser;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
});
after(() => browser?.close());

// What a card shows, read from both of its views.
function readCards() {
  const text = (id) => document.getElementById(id)?.textContent.trim();
  return [...document.querySelectorAll("#slots-container > .col")].map((column) => {
    const card = column.firstElementChild;
    if (card.classList.contains("add-slot-card")) return { add: column.id };
    const i = card.id.replace("slot-card-", "");
    const seek = document.getElementById(`slot-seek-${i}`);
    const volume = document.getElementById(`slot-vol-${i}`);
    return {
      card: card.id,
      badges: [text(`slot-key-${i}`), text(`slot-key-mini-${i}`)],
      names: [text(`slot-name-${i}`), text(`slot-name-mini-${i}`)],
      times: [text(`slot-time-elapsed-${i}`), text(`slot-time-total-${i}`)],
      seek: { disabled: seek.disabled, value: seek.value, max: seek.getAttribute("max"), step: seek.step },
      volume: { value: volume.value, label: text(`slot-vol-val-${i}`) },
      reduction: text(`slot-gr-val-${i}`),
      compressor: document.getElementById(`slot-comp-toggle-${i}`).checked,
      meter: document.getElementById(`slot-meter-${i}`).style.width,
    };
  });
}

const emptyCard = (i) => ({
  card: `slot-card-${i}`,
  badges: ["-", "-"],
  names: ["Empty", "Empty"],
  times: ["0:00", "0:00"],
  seek: { disabled: true, value: "0", max: null, step: "0.1" },
  volume: { value: "1", label: "0.0 dB" },
  reduction: "0.0 dB",
  compressor: false,
  meter: "0%",
});

test("the board starts with eight empty cards followed by the add-slot card", async () => {
  const page = await openReadyBoard(browser.context);
  const expected = [...Array(8).keys()].map(emptyCard);
  assert.deepEqual(await page.evaluate(readCards), [...expected, { add: "add-slot-col" }]);
  assert.deepEqual(
    await page.evaluate(() => window.trevaloPage.state.slots.map((slot) => slot.id)),
    [0, 1, 2, 3, 4, 5, 6, 7],
  );
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a card's elements carry their classes, tooltips, actions and texts", async () => {
  const page = await openReadyBoard(browser.context);
  const cases = [
    // selector within card 3, classes, title, text
    ["#slot-key-mini-3", "badge bg-secondary key-badge key-badge-mini me-2", "Click to bind key", "-"],
    ["#slot-name-mini-3", "text-truncate fw-bold me-2 slot-name-mini", null, "Empty"],
    [".slot-content-mini .btn-settings", "btn btn-settings btn-settings-mini me-2", "Settings", ""],
    ['[data-action="expand"]', "btn-toggle-view", "Expand", ""],
    ["#slot-key-3", "badge bg-secondary key-badge key-badge-full p-2", "Click to bind key", "-"],
    [".slot-content-full .btn-settings", "btn btn-primary btn-settings btn-settings-full me-2", "Settings", ""],
    ['[data-action="minimize"]', "btn-toggle-view", "Minimize", ""],
    ["#slot-name-3", "text-truncate fw-bold mb-3 text-center fs-5", null, "Empty"],
    ["#slot-empty-controls-3", "text-center mb-3", null, "Load\n         Locate Missing Clips..."],
    [".btn-locate-missing", "btn btn-outline-danger btn-sm btn-locate-missing w-100 mt-2", null, "Locate Missing Clips..."],
    [".btn-load-quick", "btn btn-success btn-lg btn-load-quick w-100", null, "Load"],
    ["#slot-seek-3", "form-range mb-2", null, ""],
    ["#slot-vol-3", "form-range mb-3", null, ""],
    ["#slot-comp-toggle-3", "form-check-input", null, ""],
    [".form-switch", "form-check form-switch", "Toggle Compressor", ""],
    [".meter-container", "meter-container", "Gain Reduction", ""],
    ["#slot-meter-3", "meter-bar", null, ""],
    ["#slot-over-mini-3", "bi bi-layers play-over-mark me-2", "Plays over other cues", ""],
    ["#slot-over-3", "cue-mark", "Plays over other cues", "Over"],
    ["#slot-keep-3", "cue-mark", "Keeps playing when another cue fires", "Keep"],
    ["#slot-fade-in-mini-3", "bi bi-arrow-up-right fade-mark me-2", "Fades in", ""],
    ["#slot-fade-out-3", "cue-mark", "Fades out", "Fade out"],
    ["#slot-time-elapsed-3", "slot-time", null, "0:00"],
    ["#slot-time-total-3", "slot-time", null, "0:00"],
    [".slot-content-full", "slot-content-full p-3", null, null],
  ];
  const found = await page.evaluate(
    (selectors) =>
      selectors.map((selector) => {
        const element = document.querySelector(`#slot-card-3 ${selector}`);
        return [selector, element.className, element.getAttribute("title"), element.textContent.trim()];
      }),
    cases.map(([selector]) => selector),
  );
  for (const [i, [selector, classes, title, text]] of cases.entries()) {
    assert.deepEqual(found[i], [selector, classes, title, text ?? found[i][3]], selector);
  }
  const icons = await page.evaluate(() =>
    [...document.querySelectorAll("#slot-card-3 i, #add-slot-col i")].map((icon) => icon.className),
  );
  assert.deepEqual(icons, [
    "bi bi-layers play-over-mark me-2",
    "bi bi-pin-angle-fill keep-playing-mark me-2",
    "bi bi-arrow-up-right fade-mark me-2",
    "bi bi-arrow-down-right fade-mark me-2",
    "bi bi-music-note-beamed midi-mark me-2",
    "bi bi-play-fill playing-icon",
    "bi bi-gear-fill",
    "bi bi-arrows-angle-expand",
    "bi bi-music-note-beamed midi-mark ms-2",
    "bi bi-gear-fill",
    "bi bi-three-dots-vertical",
    "bi bi-arrows-angle-contract",
    "bi bi-layers play-over-mark",
    "bi bi-pin-angle-fill keep-playing-mark",
    "bi bi-arrow-up-right fade-mark",
    "bi bi-arrow-down-right fade-mark",
    "bi bi-folder-plus",
    "bi bi-search",
    "bi bi-play-fill playing-icon",
    "bi bi-play-fill",
    "bi bi-pause-fill",
    "bi bi-volume-down-fill",
    "bi bi-stop-fill",
    "bi bi-plus add-slot-icon",
  ]);
  const addCard = await page.evaluate(() => {
    const card = document.querySelector("#add-slot-col > .card");
    return [card.className, card.title, card.id, card.parentElement.className];
  });
  assert.deepEqual(addCard, ["card slot-card add-slot-card", "Add New Slot", "", "col"]);
  // Both gear buttons open the settings dialog on their slot.
  for (const [view, id] of [["full", 3], ["mini", 5]]) {
    if (view === "mini") await page.click(`#slot-card-${id} [data-action='minimize']`);
    await page.evaluate(() => {
      const modal = document.getElementById("settingsModal");
      window.__shown = new Promise((resolve) => modal.addEventListener("shown.bs.modal", resolve, { once: true }));
    });
    await page.click(`#slot-card-${id} .btn-settings-${view}`);
    await page.evaluate(() => window.__shown);
    assert.deepEqual(await page.evaluate(() => [window.trevaloPage.state.currentSlotId, document.getElementById("modal-slot-id").textContent]),
      [id, `#${id + 1}`], view);
    await closeSettings(page);
  }
  await page.close();
});

test("a card marks how its cue plays: over the others, kept playing, fading in and out, in both views", async () => {
  const page = await openReadyBoard(browser.context);
  const marks = () => page.evaluate(() => ["over", "keep", "fade-in", "fade-out"].flatMap((name) =>
    [`slot-${name}-2`, `slot-${name}-mini-2`].map((id) => document.getElementById(id))
      .filter((mark) => !mark.hidden).map((mark) => mark.title)));
  // [settings patch, titles of the marks shown, each twice (full and mini view)]
  const cases = [
    [{}, []],
    [{ playOver: true }, ["Plays over other cues"]],
    [{ playOver: false, keepPlaying: true }, ["Keeps playing when another cue fires"]],
    [{ keepPlaying: false, fadeInEnabled: true, fadeInMs: 1500 }, ["Fades in over 1.5 s"]],
    [{ fadeOutEnabled: true, fadeOutMs: 250 }, ["Fades in over 1.5 s", "Fades out over 0.25 s"]],
    [{ fadeInEnabled: false, fadeOutMs: 0 }, []],
  ];
  for (const [patch, titles] of cases) {
    await page.evaluate((p) => window.trevaloPage.state.slots[2].update(p), patch);
    assert.deepEqual(await marks(), titles.flatMap((title) => [title, title]), JSON.stringify(patch));
  }
  await page.close();
});

test("the add-slot card appends the next slot directly before itself", async () => {
  const page = await openReadyBoard(browser.context);
  const order = () =>
    page.evaluate(() => [...document.querySelectorAll("#slots-container > .col")].map((c) => c.firstElementChild.id || c.id));
  await page.click(".add-slot-card");
  assert.deepEqual((await order()).slice(-3), ["slot-card-7", "slot-card-8", "add-slot-col"]);
  await page.click(".add-slot-card");
  assert.deepEqual((await order()).slice(-3), ["slot-card-8", "slot-card-9", "add-slot-col"]);
  assert.deepEqual((await page.evaluate(readCards)).slice(-3, -1), [emptyCard(8), emptyCard(9)]);
  assert.deepEqual(
    await page.evaluate(() => window.trevaloPage.state.slots.slice(8).map((slot) => slot.id)),
    [8, 9],
  );
  // The new card is wired like the first eight.
  await page.click("#slot-card-9 [data-action='minimize']");
  assert.equal(await page.evaluate(() => window.trevaloPage.state.slots[9].isMinimized), true);
  await page.close();
});

test("the volume slider sets the slot's volume, its label and the chain at once", async () => {
  const page = await openReadyBoard(browser.context);
  const cases = [
    ["1", 1, "0.0 dB"],
    ["0.5", 0.5, "-6.0 dB"],
    ["0.01", 0.01, "-40.0 dB"],
    ["0", 0, "-inf dB"],
    ["1", 1, "0.0 dB"],
  ];
  for (const [value, volume, label] of cases) {
    await page.locator("#slot-vol-2").fill(value);
    const seen = await page.evaluate(() => {
      const slot = window.trevaloPage.state.slots[2];
      return [slot.settings.volume, Math.fround(slot.volumeNode.gain.value), document.getElementById("slot-vol-val-2").textContent];
    });
    assert.deepEqual(seen, [volume, Math.fround(volume), label], `volume ${value}`);
  }
  await page.close();
});

test("a minimised card keeps every update and shows it current when expanded", async () => {
  const page = await openReadyBoard(browser.context);
  await page.click("#slot-comp-toggle-1");
  await page.click("#slot-card-1 [data-action='minimize']");
  assert.deepEqual(
    await page.evaluate(() => [window.trevaloPage.state.slots[1].isMinimized, window.trevaloPage.state.slots[1].settings.compressorEnabled]),
    [true, true],
  );

  // Only as tall as its content, at least 60px, while its row neighbours keep the row height.
  const heights = await page.evaluate(() =>
    [0, 1].map((i) => document.getElementById(`slot-card-${i}`).getBoundingClientRect().height),
  );
  assert.ok(heights[1] >= 60 && heights[1] < heights[0] / 2, `heights ${heights}`);

  await loadClip(page, 1, "/clips/mini.wav", 4);
  await page.click("#slot-key-mini-1");
  await page.keyboard.press("KeyM");
  await page.keyboard.press("KeyM");
  // A loud sine through the default compressor shows reduction on the hidden meter.
  await page.waitForFunction(() => parseFloat(document.getElementById("slot-meter-1").style.width) > 0);
  const hidden = await page.evaluate(() => ({
    full: getComputedStyle(document.querySelector("#slot-card-1 .slot-content-full")).display,
    mini: getComputedStyle(document.querySelector("#slot-card-1 .slot-content-mini")).display,
    playing: document.getElementById("slot-card-1").classList.contains("playing"),
    names: [document.getElementById("slot-name-1").textContent, document.getElementById("slot-name-mini-1").textContent],
    badges: [document.getElementById("slot-key-1").textContent, document.getElementById("slot-key-mini-1").textContent],
  }));
  assert.deepEqual(hidden, {
    full: "none",
    mini: "flex",
    playing: true,
    names: ["mini.wav", "mini.wav"],
    badges: ["M", "M"],
  });

  await page.click("#slot-card-1 [data-action='expand']");
  const shown = await page.evaluate(() => ({
    full: getComputedStyle(document.querySelector("#slot-card-1 .slot-content-full")).display,
    mini: getComputedStyle(document.querySelector("#slot-card-1 .slot-content-mini")).display,
    minimized: window.trevaloPage.state.slots[1].isMinimized,
    meterWidth: document.getElementById("slot-meter-1").getBoundingClientRect().width,
    reduction: document.getElementById("slot-gr-val-1").textContent,
  }));
  assert.equal(shown.full, "block");
  assert.equal(shown.mini, "none");
  assert.equal(shown.minimized, false);
  assert.ok(shown.meterWidth > 0 && shown.reduction.startsWith("-"), JSON.stringify(shown));
  await page.close();
});

test("a click on a card's times switches every card between time played and time left", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/thirty.wav", 30);
  await loadClip(page, 2, "/clips/three.wav", 3);
  const times = () => page.evaluate(() => [0, 1, 2].map((id) => document.getElementById(`slot-time-elapsed-${id}`).textContent));
  const cardHtml = () => page.evaluate(() => document.getElementById("slot-card-1").outerHTML);
  const before = await cardHtml();

  await page.click("#slot-time-total-2");
  assert.deepEqual(await times(), ["-0:30", "-0:00", "-0:03"]);
  // A playing card counts down.
  await page.evaluate(() => window.trevaloPage.state.slots[0].play());
  await page.waitForFunction(() => document.getElementById("slot-time-elapsed-0").textContent === "-0:28");
  await page.click("#slot-time-elapsed-0");
  // The time played since then, at most the second the clip is in now (a busy machine may take
  // seconds between the steps).
  const [played, position] = await page.evaluate(() => {
    const slot = window.trevaloPage.state.slots[0];
    return [document.getElementById("slot-time-elapsed-0").textContent, slot.startOffset + window.trevaloPage.state.audioContext.currentTime - slot.startTime];
  });
  assert.match(played, /^0:\d\d$/);
  assert.ok(Number(played.slice(2)) >= 1 && Number(played.slice(2)) <= Math.floor(position), `${played} at ${position.toFixed(3)} s`);
  assert.deepEqual((await times()).slice(1), ["0:00", "0:00"]);
  assert.equal(await cardHtml(), before, "nothing else of a card changes");
  await page.evaluate(() => window.trevaloPage.state.slots[0].stop());
  await page.close();
});

test("a held seek slider stays where the user put it; letting go seeks there", async () => {
  const page = await openReadyBoard(browser.context);
  // Long enough to play on however long a busy machine takes over the steps.
  await loadClip(page, 0, "/clips/long.wav", 60);
  await page.evaluate(() => window.trevaloPage.state.slots[0].play());
  const hold = await page.evaluate(async () => {
    const seek = document.getElementById("slot-seek-0");
    seek.value = 5;
    seek.dispatchEvent(new Event("input", { bubbles: true }));
    // Let the meter loop run a few frames over the held slider.
    for (let i = 0; i < 5; i += 1) await new Promise(requestAnimationFrame);
    return [window.trevaloPage.state.slots[0].isDraggingSeek, seek.value, document.getElementById("slot-time-elapsed-0").textContent];
  });
  assert.deepEqual(hold, [true, "5", "0:05"]);
  await page.evaluate(() => document.getElementById("slot-seek-0").dispatchEvent(new Event("change", { bubbles: true })));
  const released = await page.evaluate(() => {
    const slot = window.trevaloPage.state.slots[0];
    return [slot.isDraggingSeek, slot.startOffset, Boolean(slot.activeSource)];
  });
  assert.deepEqual(released, [false, 5, true]);
  await page.close();
});

test("a hold that ends without a change still lets the meter loop move the slider again", async () => {
  const page = await openReadyBoard(browser.context);
  await loadClip(page, 0, "/clips/long.wav", 8);
  const box = await page.locator("#slot-seek-0").boundingBox();
  const thumb = { x: box.x + 4, y: box.y + box.height / 2 };
  const ends = {
    // The pointer goes right and comes back to where it started: no change event.
    "release where it began": async () => {
      await page.mouse.move(thumb.x, thumb.y);
      await page.mouse.down();
      await page.mouse.move(thumb.x + box.width / 2, thumb.y, { steps: 4 });
      await page.mouse.move(thumb.x, thumb.y, { steps: 4 });
      await page.mouse.up();
    },
    "focus taken away": async () => {
      await page.evaluate(() => {
        const seek = document.getElementById("slot-seek-0");
        seek.focus();
        seek.dispatchEvent(new Event("input", { bubbles: true }));
        seek.blur();
      });
    },
  };
  // Stopped at the start, the press lands on the thumb and the value is the same at release.
  for (const [name, end] of Object.entries(ends)) {
    await page.evaluate(() => window.trevaloPage.state.slots[0].stop());
    assert.equal(await page.locator("#slot-seek-0").inputValue(), "0");
    await end();
    assert.equal(await page.evaluate(() => window.trevaloPage.state.slots[0].isDraggingSeek), false, name);
    await page.evaluate(() => window.trevaloPage.state.slots[0].play());
    await page.waitForFunction(() => Number(document.getElementById("slot-seek-0").value) > 0.2);
  }
  await page.close();
});

test("two cards per row and no Help link below 768 px, four and the Help link from 768 px", async () => {
  const cases = [
    [700, 2, false],
    [767, 2, false],
    [768, 4, true],
    [1200, 4, true],
  ];
  const page = await openReadyBoard(browser.context);
  for (const [width, perRow, help] of cases) {
    await page.setViewportSize({ width, height: 800 });
    const layout = await page.evaluate(() => {
      const tops = [...document.querySelectorAll("#slots-container > .col")].map((c) => Math.round(c.getBoundingClientRect().top));
      return { perRow: tops.filter((top) => top === tops[0]).length, help: document.querySelector("a.btn-help-top").offsetParent !== null };
    });
    assert.deepEqual(layout, { perRow, help }, `${width} px`);
  }
  await page.close();
});
