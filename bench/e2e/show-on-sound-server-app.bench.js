// The real application playing into a real sound server (a private PulseAudio with a null sink):
// 1. CPU of the host and web engine processes over 20 s with eight loaded slots at rest, one
//    playing and eight playing, with the rendering the host chooses and with the other one;
// 2. a restore of eight five-minute clips (MP3, then Ogg, then FLAC) to the last card ready,
//    beside ffmpeg decoding the same eight files one after another on one thread in the same run,
//    and the web process's memory after the MP3 restore and after two more restores of it;
// 3. a steady tone looping on a ninth slot while the eight MP3s load into the others: the
//    longest gap in what the sound server mixed.
// Prints figures; asserts nothing. Needs pulseaudio and pulseaudio-utils.
// Run: node bench/e2e/show-on-sound-server-app.bench.js [cpu] [restore] [gap] (all three without).
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { descendantsNamed, startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { cpuOver } from "./process-cpu.js";
import { hasSoundServer, longestGapMs, recordMonitor, startSoundServer } from "../../tests/support/sound-server.js";
import { startRestore } from "./timed-restore.js";

const CPU_SECONDS = Number(process.env.CPU_SECONDS || 20);
const CLIP_SECONDS = 300;
const parts = process.argv.slice(2);
const wanted = (part) => parts.length === 0 || parts.includes(part);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

if (!hasSoundServer()) {
  console.log("skipped: needs pulseaudio and pulseaudio-utils");
  process.exit(0);
}

// Plays the first `count` slots at once: firing a cue stops every other one, playing a slot
// stops none.
function playTogether(count) {
  const { state } = window.trevaloPage;
  for (const slot of state.slots) slot.stop();
  for (const slot of state.slots.slice(0, count)) slot.play();
}

async function cpuPart(sound, files) {
  const clip = makeClipFile(files.dir, "two minutes.wav", { seconds: 120, amplitude: 0.5 });
  for (const [label, env] of [["rendering as chosen", {}], ["GL compositing forced on", { TREVALO_GL_COMPOSITING: "on" }]]) {
    const app = await startAppSession({ env: { ...sound.env, ...env } });
    try {
      const { session } = app;
      await session.executeAsync(async (path) => {
        const { state } = window.trevaloPage;
        for (const slot of state.slots) {
          await slot.loadFile(path);
          slot.settings.loop = true;
        }
      }, clip);
      await sleep(3000);
      const cpu = async () => (await cpuOver(app.pid, CPU_SECONDS)).total.toFixed(1);
      const rest = await cpu();
      await session.execute(playTogether, 1);
      const one = await cpu();
      await session.execute(playTogether, 8);
      const eight = await cpu();
      await session.execute(playTogether, 0);
      console.log(`CPU over ${CPU_SECONDS} s, ${label}: at rest ${rest}%, 1 playing ${one}%, 8 playing ${eight}% of a core`);
    } finally {
      await app.close();
    }
  }
}

function webProcessRssMb(appPid) {
  const [pid] = descendantsNamed(appPid, "WebKitWebProces");
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Math.round(Number(line.split(/\s+/)[1]) / 1024);
}

async function restorePart(sound, files, clipsOf) {
  const app = await startAppSession({ env: sound.env });
  try {
    const { session } = app;
    const rate = await session.execute(() => window.trevaloPage.state.audioContext.sampleRate);
    console.log(`restore of eight ${CLIP_SECONDS / 60}-minute 44.1 kHz stereo clips into a board at ${rate} Hz`);
    for (const format of ["mp3", "ogg", "flac"]) {
      const clips = clipsOf(format);
      const project = JSON.stringify(clips.map((filePath, id) => ({ id, filePath, key: null, settings: {} })));
      // The files are read once first, so both figures read from memory.
      for (const clip of clips) readFileSync(clip);
      const begin = performance.now();
      for (const clip of clips) {
        execFileSync("ffmpeg", ["-v", "error", "-threads", "1", "-i", clip, "-f", "f32le", "-ar", String(rate), "-y", "/dev/null"]);
      }
      const ffmpeg = performance.now() - begin;
      await session.executeAsync(startRestore, project, clips.length);
      const restore = await session.waitFor(() => window.__restore, { timeoutMs: 600_000, intervalMs: 100, message: "the restore" });
      console.log(`  ${format}: restore to last card ready ${Math.round(restore.total)} ms (${restore.ready} of 8 decoded), ` +
        `ffmpeg one after another ${Math.round(ffmpeg)} ms, ratio ${(restore.total / ffmpeg).toFixed(2)}`);
      if (format === "mp3") {
        const audioMb = await session.execute(() => Math.round(window.trevaloPage.state.slots
          .reduce((sum, slot) => sum + (slot.buffer ? slot.buffer.length * slot.buffer.numberOfChannels * 4 : 0), 0) / 2 ** 20));
        const rss = [webProcessRssMb(app.pid)];
        const peaks = [];
        for (let again = 0; again < 4; again += 1) {
          // The peak is sampled while the restore runs: the collector's timing is the engine's.
          let peak = 0;
          const sampler = setInterval(() => { peak = Math.max(peak, webProcessRssMb(app.pid)); }, 20);
          await session.executeAsync(startRestore, project, clips.length);
          await session.waitFor(() => window.__restore, { timeoutMs: 600_000, intervalMs: 100, message: "the restore" });
          clearInterval(sampler);
          rss.push(webProcessRssMb(app.pid));
          peaks.push(Math.max(peak, rss.at(-1)));
        }
        const ratio = (mb) => (mb / audioMb).toFixed(2);
        console.log(`  the board's audio: ${audioMb} MB; web process memory after the MP3 restore and after four more: ` +
          `${rss.map((mb) => `${mb} MB (${ratio(mb)}x)`).join(", ")}`);
        console.log(`  peak during each of the four: ${peaks.map((mb) => `${mb} MB (${ratio(mb)}x)`).join(", ")}`);
      }
    }
  } finally {
    await app.close();
  }
}

async function gapPart(sound, files, clipsOf) {
  const tone = makeClipFile(files.dir, "tone.wav", { seconds: 10, frequency: 440, amplitude: 0.5 });
  const clips = clipsOf("mp3");
  const app = await startAppSession({ env: sound.env });
  try {
    const { session } = app;
    await session.executeAsync(async (path) => {
      const { state } = window.trevaloPage;
      const slot = state.slots[7];
      await slot.loadFile(path);
      slot.settings.loop = true;
      slot.play();
    }, tone);
    await sleep(1000);
    // The same stretch without loads first: what the machine itself does to the tone.
    // Then the web view's own decoder on the same clips, as the page used it before the native
    // decoder: each clip read whole and handed to decodeAudioData.
    for (const [label, how] of [["alone", "none"], ["while seven 5-minute MP3s load", "slots"],
      ["while the web view's decoder decodes the same seven", "web"]]) {
      const stop = recordMonitor(sound.env);
      await sleep(500);
      const took = await session.executeAsync(async (paths, load) => {
        const { state, invoke } = window.trevaloPage;
        const begin = performance.now();
        const seven = paths.slice(0, 7);
        if (load === "slots") await Promise.all(seven.map((path, i) => state.slots[i].loadFile(path)));
        else if (load === "web") {
          await Promise.all(seven.map(async (path) => {
            const clip = await invoke("read_audio_file", { path }, { piecewise: true });
            const bytes = new Uint8Array(clip.size);
            await clip.read(0, bytes);
            clip.close();
            return state.audioContext.decodeAudioData(bytes.buffer);
          }));
        } else await new Promise((done) => setTimeout(done, 8000));
        return performance.now() - begin;
      }, clips, how);
      await sleep(500);
      const samples = await stop();
      const gap = longestGapMs(samples);
      console.log(`a 440 Hz tone looping on slot 8 ${label} (${Math.round(took)} ms): ` +
        `longest gap at the sound server ${gap === null ? "n/a (silence)" : `${gap.toFixed(2)} ms`} in ${(samples.length / 48000).toFixed(1)} s`);
    }
  } finally {
    await app.close();
  }
}

const files = tempFolder("trevalo-bench-show-");
const sound = await startSoundServer();
try {
  const made = new Map();
  const clipsOf = (format) => {
    if (!made.has(format)) {
      made.set(format, [...Array(8).keys()].map((i) =>
        makeClipFile(files.dir, `cue ${i + 1}.${format}`, { seconds: CLIP_SECONDS, frequency: 220 + 110 * i })));
    }
    return made.get(format);
  };
  if (wanted("cpu")) await cpuPart(sound, files);
  if (wanted("restore")) await restorePart(sound, files, clipsOf);
  if (wanted("gap")) await gapPart(sound, files, clipsOf);
} finally {
  sound.stop();
  files.cleanup();
}
