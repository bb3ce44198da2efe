// Loading a five-minute clip in the real application (WebKitGTK, driven through WebKitWebDriver
// under Xvfb): a slot's loadFile, from the call to the decoded buffer stored on the slot (duration
// probe, bytes from the host, decoding), beside the decoding of the same bytes alone and the
// transfer of the bytes alone.
// Prints figures; asserts nothing. Run: node bench/e2e/clip-load-app.bench.js (after the build).
import { statSync } from "node:fs";
import { startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";

const SECONDS = 300;
const RUNS = 3;
const FORMATS = ["wav", "mp3"];

// Runs in the page: `runs` loads of `path` into slot 0, timed from the call until the slot holds
// the new buffer. The page's clock has whole milliseconds here, plenty for loads this long.
async function timeLoads(path, runs) {
  const slot = window.trevaloPage.state.slots[0];
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    slot.buffer = null;
    const begin = performance.now();
    const load = slot.loadFile(path);
    await new Promise((resolve, reject) => {
      const poll = () => {
        if (slot.buffer) resolve();
        else if (performance.now() - begin > 60_000) reject(new Error(`no buffer for ${path}`));
        else setTimeout(poll, 1);
      };
      poll();
    });
    times.push(performance.now() - begin);
    await load;
  }
  return { times, duration: slot.buffer.duration, sampleRate: slot.buffer.sampleRate };
}

// Runs in the page: the bytes fetched from the host `runs` times (the clip opened, read whole and
// closed, as the page reads a clip its own WAV reader does not take), then decoded `runs` times
// (each decode gets a copy, since decoding detaches what it is given).
async function timeReadAndDecode(path, runs) {
  const { invoke, state } = window.trevaloPage;
  const reads = [];
  let bytes;
  for (let run = 0; run < runs; run += 1) {
    const begin = performance.now();
    const clip = await invoke("read_audio_file", { path }, { piecewise: true });
    bytes = new Uint8Array(clip.size);
    await clip.read(0, bytes);
    clip.close();
    reads.push(performance.now() - begin);
  }
  const decodes = [];
  for (let run = 0; run < runs; run += 1) {
    const copy = new Uint8Array(bytes).buffer;
    const begin = performance.now();
    await state.audioContext.decodeAudioData(copy);
    decodes.push(performance.now() - begin);
  }
  return { reads, decodes };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${Math.round(value)} ms`;
const list = (values) => values.map(ms).join(", ");

const files = tempFolder("trevalo-bench-load-");
let app;
try {
  const clips = FORMATS.map((format) => makeClipFile(files.dir, `five minutes.${format}`, { seconds: SECONDS }));
  app = await startAppSession();
  console.log(`${SECONDS / 60} minute 44.1 kHz stereo clips, ${RUNS} runs each, medians`);
  for (const [index, path] of clips.entries()) {
    const loads = await app.session.executeAsync(timeLoads, path, RUNS);
    const alone = await app.session.executeAsync(timeReadAndDecode, path, RUNS);
    const load = median(loads.times);
    const decode = median(alone.decodes);
    const size = (statSync(path).size / 2 ** 20).toFixed(1);
    console.log(`${FORMATS[index]} (${size} MiB, decoded ${loads.duration.toFixed(3)} s at ${loads.sampleRate} Hz)`);
    console.log(`  loadFile to stored buffer: ${ms(load)} (${list(loads.times)})`);
    console.log(`  decodeAudioData alone:     ${ms(decode)} (${list(alone.decodes)})`);
    console.log(`  read_audio_file alone:     ${ms(median(alone.reads))} (${list(alone.reads)})`);
    console.log(`  load / decode:             ${(load / decode).toFixed(2)}`);
  }
} finally {
  await app?.close();
  files.cleanup();
}
