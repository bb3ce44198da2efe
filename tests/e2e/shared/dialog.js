// The settings dialog in the real application: a clip chosen through the dialog's file button, a
// region dragged on the waveform with the real mouse and honoured by the playback on the card,
// the compressor threshold and an equalizer handle dragged, and a screenshot of the open dialog.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { keepPicture, sharedBoardSession } from "../../support/app-session.js";
import { makeClipFile, tempFolder } from "../../support/clips.js";


describe("the settings dialog in the application", () => {
  let app;
  let files;
  let mainWindow;
  let view;

  before(async () => {
    files = tempFolder("trevalo-e2e-dialog-");
    app = await sharedBoardSession();
    mainWindow = await app.mainWindow();
  });

  after(() => {
    files?.cleanup();
  });

  const execute = (fn, ...args) => app.session.execute(fn, ...args);

  // Where the web view's top-left corner is on the screen: the pointer's screen position minus
  // where the page saw it.
  async function viewOrigin() {
    await execute(() => {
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

  // The screen point of (x, y) from the top-left of a canvas's box, once the box stands still. The
  // canvas is scrolled into view only when it is not wholly in view, so the points of one drag
  // are measured on the same layout.
  async function screenPoint(canvasId, x, y) {
    const box = await app.session.executeAsync(async (id) => {
      const canvas = document.getElementById(id);
      const rect = canvas.getBoundingClientRect();
      if (rect.top < 0 || rect.bottom > window.innerHeight) canvas.scrollIntoView({ block: "center", behavior: "instant" });
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      let last = "";
      for (let frames = 0; frames < 120; frames += 1) {
        await frame();
        const rect = canvas.getBoundingClientRect();
        const now = `${rect.left},${rect.top}`;
        if (now === last) return { left: rect.left, top: rect.top };
        last = now;
      }
      throw new Error(`the canvas ${id} was still moving after 120 frames, at ${last}`);
    }, canvasId);
    return { x: Math.round(view.x + box.left + x), y: Math.round(view.y + box.top + y) };
  }

  // A drag with the X pointer, in steps, from one canvas point to another.
  async function dragOnCanvas(canvasId, from, to) {
    const start = await screenPoint(canvasId, from.x, from.y);
    const end = await screenPoint(canvasId, to.x, to.y);
    await app.xdotool("mousemove", start.x, start.y, "mousedown", "1");
    for (let step = 1; step <= 5; step += 1) {
      await app.xdotool("mousemove", Math.round(start.x + ((end.x - start.x) * step) / 5), Math.round(start.y + ((end.y - start.y) * step) / 5));
    }
    await app.xdotool("mouseup", "1");
  }

  async function openSettings(id) {
    await (await app.session.findElement(`#slot-card-${id} .btn-settings-full`)).click();
    await app.session.waitFor(() => document.getElementById("settingsModal").classList.contains("show") &&
      document.getElementById("waveform-canvas").width > 0, { message: "the settings dialog to show" });
  }

  async function closeSettings() {
    await (await app.session.findElement("#settingsModal .modal-footer .btn-secondary")).click();
    await app.session.waitFor(() => !document.body.classList.contains("modal-open"), { message: "the dialog to close" });
  }

  const canvasSize = (id) => execute((i) => ({ w: document.getElementById(i).width, h: document.getElementById(i).height }), id);

  test("a clip chosen in the dialog is drawn, and a key typed in its key field is bound", async () => {
    const path = makeClipFile(files.dir, "region-cue.wav", { seconds: 6, amplitude: 0.9 });
    await openSettings(0);
    view = await viewOrigin();
    await (await app.session.findElement("#btn-load-file")).click();
    await app.chooseInDialog(path);
    await app.session.waitFor(() => window.trevaloPage.state.slots[0].buffer, { timeoutMs: 15_000, message: "the clip to decode" });
    const shown = await app.session.waitFor(() => {
      const canvas = document.getElementById("waveform-canvas");
      // The waveform's middle column is dark where the loud sine is drawn.
      const [r] = canvas.getContext("2d").getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
      return r < 100 && {
        file: document.getElementById("file-path-display").value,
        scrollDisabled: document.getElementById("waveform-scroll").disabled,
        card: document.getElementById("slot-name-0").textContent,
      };
    }, { message: "the waveform to be drawn" });
    assert.deepEqual(shown, { file: path, scrollDisabled: true, card: "region-cue.wav" });

    await (await app.session.findElement("#key-binding-input")).click();
    await app.focus(mainWindow);
    await app.xdotool("key", "b");
    await app.session.waitFor(() => window.trevaloPage.state.slots[0].key === "KeyB", { message: "the key to be bound" });
    assert.deepEqual(await execute(() => [document.getElementById("key-binding-input").value,
      document.getElementById("slot-key-0").textContent]), ["B", "B"]);
  });

  test("a region dragged on the waveform is what the card shows and what its key plays", async () => {
    const { w } = await canvasSize("waveform-canvas");
    await dragOnCanvas("waveform-canvas", { x: w * 0.25, y: 30 }, { x: w * 0.62, y: 70 });
    const region = await app.session.waitFor(() => {
      const slot = window.trevaloPage.state.slots[0];
      return slot.regionEnd !== null && {
        start: slot.regionStart,
        end: slot.regionEnd,
        label: document.getElementById("waveform-selection-label").textContent,
        total: document.getElementById("slot-time-total-0").textContent,
      };
    }, { message: "the region" });
    assert.ok(Math.abs(region.start - 1.5) < 0.05 && Math.abs(region.end - 3.72) < 0.05, JSON.stringify(region));
    assert.deepEqual([region.label, region.total], ["0:01 - 0:03 (len 0:02)", "0:02"]);

    await closeSettings();
    await app.focus(mainWindow);
    await app.xdotool("key", "b");
    const playing = await app.session.waitFor(() => {
      const slot = window.trevaloPage.state.slots[0];
      const elapsed = document.getElementById("slot-time-elapsed-0").textContent;
      return slot.activeSource && elapsed !== "0:00" && {
        startOffset: slot.startOffset,
        seekMax: Number(document.getElementById("slot-seek-0").max),
      };
    }, { timeoutMs: 5000, message: "the region to play on the card" });
    assert.equal(playing.startOffset, region.start);
    assert.ok(Math.abs(playing.seekMax - (region.end - region.start)) < 1e-6, JSON.stringify(playing));
    // The playback ends at the region's end (2.2 s on), well before the clip's (4.5 s on).
    const began = Date.now();
    await app.session.waitFor(() => !window.trevaloPage.state.slots[0].activeSource, { timeoutMs: 8000, message: "the region's end" });
    assert.ok(Date.now() - began < 3800, `ended after ${Date.now() - began} ms`);
  });

  test("the compressor threshold follows a drag on its graph", async () => {
    await openSettings(0);
    const { w } = await canvasSize("compressor-canvas");
    await dragOnCanvas("compressor-canvas", { x: w * 0.9, y: 20 }, { x: w * 0.3, y: 100 });
    const shown = await app.session.waitFor(() => {
      const slot = window.trevaloPage.state.slots[0];
      const threshold = slot.settings.compressor.threshold;
      // As with every drag here, the last move takes effect at the page's next frame.
      return Math.abs(threshold + 70) <= 1 && [threshold, slot.compressorNode.threshold.value, document.getElementById("val-threshold").textContent,
        Number(document.getElementById("rng-threshold").value)];
    }, { message: "the threshold to follow the drag" });
    const [threshold] = shown;
    assert.ok(Math.abs(threshold + 70) <= 1, `threshold ${threshold}`);
    assert.deepEqual(shown, [threshold, threshold, `${threshold} dB`, threshold]);
  });

  test("an equalizer band handle dragged on the graph moves its fields", async () => {
    await (await app.session.findElement("#modal-eq-toggle")).click();
    await app.session.waitFor(() => window.trevaloPage.state.slots[0].settings.eqEnabled, { message: "the equalizer to be on" });
    const { w, h } = await canvasSize("eq-canvas");
    const x = (freq) => ((Math.log10(freq) - Math.log10(20)) / 3) * w;
    const y = (db) => h - ((db + 20) / 40) * h;
    await dragOnCanvas("eq-canvas", { x: x(800), y: y(0) }, { x: x(2000), y: y(10) });
    // The page applies pointer moves at its next frame, so the band may still be on its way
    // when the drag's last event has been sent: wait for it to arrive.
    const band = await app.session.waitFor(() => {
      const { freq, gain } = window.trevaloPage.state.slots[0].settings.eq.bands[1];
      const fields = [...document.querySelectorAll("#eq-controls-container .eq-band-card:nth-child(3) input")].map((i) => i.value);
      return Math.abs(freq - 2000) < 60 && Math.abs(gain - 10) <= 1 && { freq, gain, fields };
    }, { message: "band 2 to follow the drag to 2 kHz, +10 dB" });
    assert.ok(Math.abs(band.freq - 2000) < 60 && Math.abs(band.gain - 10) <= 1, JSON.stringify(band));
    assert.deepEqual(band.fields, [String(band.freq), "1", String(band.gain)]);
  });

  test("a screenshot shows the open dialog", async () => {
    // The dialog scrolls within the window; the picture shows it from its top.
    await execute(() => document.getElementById("settingsModal").scrollTo(0, 0));
    const shown = keepPicture(await app.session.screenshot(), "settings-dialog.png");
    const page = await app.session.execute(() => [window.innerWidth, window.innerHeight]);
    // The whole page, drawn: a blank or half-drawn window holds a handful of colours.
    assert.deepEqual([shown.width, shown.height], page);
    assert.ok(shown.colours > 100, `${shown.colours} colours`);
    assert.equal(await execute(() => document.body.classList.contains("modal-open")), true);
  });

  test("with the dialog open its cue's key plays, and Escape stops the sound and closes the dialog", async () => {
    await app.focus(mainWindow);
    await app.xdotool("key", "b");
    await app.session.waitFor(() => Boolean(window.trevaloPage.state.slots[0].activeSource), { message: "slot 1 to play behind the dialog" });
    await app.xdotool("key", "Escape");
    await app.session.waitFor(() => !window.trevaloPage.state.slots[0].activeSource && !document.body.classList.contains("modal-open"),
      { message: "the sound to stop and the dialog to close" });
  });
});
