// How much a playing card writes to the page: a long clip's seek slider (a pixel is half a second
// or more of a 120 s clip), a meter bar held at a steady reduction that wobbles by a hundredth of
// a dB, and how many frames the meter loop takes while only that clip plays.
// Prints figures; asserts nothing. Run: node bench/page/playing-card-writes.bench.js (after the
// build).
import { launchChromium } from "../../tests/support/chromium.js";
import { addClip, servePage } from "../../tests/support/fake-host.js";
import { openEngine } from "../../tests/support/engine.js";
import { makeWav } from "../../tests/support/clips.js";

const browser = await launchChromium();
try {
  await servePage(browser.context);
  const page = await openEngine(browser.context);
  await addClip(page, "/clips/long.wav", makeWav({ seconds: 120, sampleRate: 8000, channels: 1 }), 120);
  const writes = await page.evaluate(async () => {
    const { addSlots, board, el } = window.engine;
    const [slot] = addSlots(1);
    await slot.loadFile("/clips/long.wav");
    slot.update({ loop: true });
    board.meterLoop.start();
    const seek = el("slot-seek-0");
    const bar = el("slot-meter-0");
    const value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
    let seekWrites = 0;
    Object.defineProperty(seek, "value", {
      get() { return value.get.call(this); },
      set(v) { seekWrites += 1; value.set.call(this, v); },
      configurable: true,
    });
    let barWrites = 0;
    new MutationObserver((list) => { barWrites += list.length; }).observe(bar, { attributes: true });
    // A compressor holding -3 dB, wobbling by a hundredth of a dB from frame to frame.
    let frames = 0;
    slot.getReduction = () => -3 + 0.01 * Math.sin((frames += 1));
    slot.play();
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const since = slot.compressorNode.context.currentTime;
    while (slot.compressorNode.context.currentTime - since < 1.5) await frame();
    await frame();
    const playing = { seekWrites, barWrites, frames, width: bar.style.width };
    slot.getReduction = () => 0;
    for (let i = 0; i < 3; i += 1) await frame();
    return { ...playing, rest: bar.style.width };
  });
  console.log(`a 120 s clip playing for 1.5 s (${writes.frames} frames of the meter loop):`);
  console.log(`  seek slider writes: ${writes.seekWrites}`);
  console.log(`  meter bar writes for a steady reduction: ${writes.barWrites} (bar at ${writes.width}, then ${writes.rest} at rest)`);

  const quiet = await page.evaluate(async () => {
    const slot = window.engine.state.slots[0];
    slot.update({ loop: false, compressorEnabled: false });
    slot.getReduction = () => 0;
    let updates = 0;
    const read = slot.getReduction.bind(slot);
    slot.getReduction = () => {
      updates += 1;
      return read();
    };
    slot.play();
    await new Promise((done) => setTimeout(done, 500));
    const before = updates;
    await new Promise((done) => setTimeout(done, 2000));
    slot.stop();
    return updates - before;
  });
  console.log(`frames of the meter loop in 2 s while only the long clip plays: ${quiet}`);
} finally {
  await browser.close();
}
