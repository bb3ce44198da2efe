// Clip bytes reach the page through the clip reader, the web process extension that reads the
// descriptor the host opens: read_audio_file answers through the real bridge, the reader is
// there for the app's own main frame only, and real clips load and play.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { closeSync, existsSync, openSync, readdirSync, readlinkSync, writeSync } from "node:fs";
import { join } from "node:path";
import { descendantsNamed, sharedBoardSession, waitUntil } from "../../support/app-session.js";
import { makeClipFile, tempFolder, writeFileSync } from "../../support/clips.js";

// Runs in the page: every clip opened and read whole at once, as the page reads a clip its own
// WAV reader does not take; each outcome reported in a form that survives WebDriver. Large
// answers come back as their length and a SHA-256 digest instead of their bytes.
function readAll(paths) {
  const digest = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)),
    (b) => b.toString(16).padStart(2, "0")).join("");
  return Promise.all(paths.map(async (path) => {
    try {
      const clip = await window.trevalo.core.invoke("read_audio_file", { path }, { piecewise: true });
      const bytes = new Uint8Array(clip.size);
      try {
        await clip.read(0, bytes);
      } finally {
        clip.close();
      }
      return bytes.length > 16 ? { length: bytes.length, sha256: await digest(bytes) } : { bytes: Array.from(bytes) };
    } catch (reason) {
      return { rejected: reason, type: typeof reason };
    }
  }));
}

const sha256 = (buffer) => createHash("sha256").update(buffer).digest("hex");

// How many descriptors of the file at `path` the app's web processes hold.
function descriptorsOf(appPid, path) {
  let count = 0;
  for (const pid of descendantsNamed(appPid, "WebKitWebProces")) {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        if (readlinkSync(`/proc/${pid}/fd/${fd}`) === path) count += 1;
      } catch {
        // Closed while being looked at.
      }
    }
  }
  return count;
}

describe("the clip reader in the real application", () => {
  let app;
  let files;
  const path = (name) => join(files.dir, name);
  // A 100 MB file of one byte value with marks at its start, middle and end.
  const largeSize = 100_000_000;
  let largeDigest;

  before(async () => {
    files = tempFolder("trevalo-e2e-clips-");
    writeFileSync(path("bytes.bin"), Buffer.from([1, 2, 255]));
    writeFileSync(path("empty.bin"), Buffer.alloc(0));
    const large = Buffer.alloc(largeSize, 0x5a);
    for (const at of [0, largeSize / 2, largeSize - 3]) large.set([1, 2, 255], at);
    const fd = openSync(path("large.bin"), "w");
    writeSync(fd, large);
    closeSync(fd);
    largeDigest = sha256(large);
    execFileSync("mkfifo", [path("pipe.wav")]);
    app = await sharedBoardSession();
  });

  after(() => {
    files?.cleanup();
  });

  test("read_audio_file answers the file's bytes or the file system's text", async (t) => {
    const cases = [
      ["three bytes", "bytes.bin", { bytes: [1, 2, 255] }],
      ["an empty file", "empty.bin", { bytes: [] }],
      ["100 MB", "large.bin", { length: largeSize, sha256: () => largeDigest }],
      ["a missing file", "missing.wav", { rejected: "No such file or directory", type: "string" }],
      ["a folder", "", { rejected: "Is a directory", type: "string" }],
      // A FIFO nobody writes to would hold a reader for ever; it is refused at once.
      ["a FIFO", "pipe.wav", { rejected: "not a regular file (a device, pipe or socket cannot be read)", type: "string" }],
    ];
    const outcomes = await app.session.executeAsync(readAll, cases.map(([, name]) => path(name)));
    for (const [index, [name, , expected]] of cases.entries()) {
      const wanted = typeof expected.sha256 === "function" ? { ...expected, sha256: expected.sha256() } : expected;
      await t.test(name, () => assert.deepEqual(outcomes[index], wanted));
    }
  });

  test("argument errors name the argument and the command", async () => {
    const outcome = await app.session.executeAsync(() =>
      window.trevalo.core.invoke("read_audio_file", undefined, { piecewise: true })
        .then((value) => ({ value }), (rejected) => ({ rejected })));
    assert.deepEqual(outcome, { rejected: "missing required argument `path` of command `read_audio_file`" });
  });

  test("concurrent reads each answer their own file, in whatever order they finish", async () => {
    const names = [];
    for (let i = 0; i < 6; i += 1) {
      names.push(`clip${i}.bin`);
      writeFileSync(path(`clip${i}.bin`), Buffer.alloc(1000 + i * 1_000_000, i + 1));
    }
    const all = [...names, "large.bin", "bytes.bin", "missing.wav"];
    const outcomes = await app.session.executeAsync(readAll, all.map(path));
    const expected = [
      ...names.map((_, i) => ({ length: 1000 + i * 1_000_000, sha256: sha256(Buffer.alloc(1000 + i * 1_000_000, i + 1)) })),
      { length: largeSize, sha256: largeDigest },
      { bytes: [1, 2, 255] },
      { rejected: "No such file or directory", type: "string" },
    ];
    assert.deepEqual(outcomes, expected);
  });

  test("a clip opened piecewise reads in pieces the same bytes, and closes", async () => {
    // Runs in the page: the large file in pieces of odd sizes (read two at a time), then the
    // reader's refusals, and what prepare answers for arrays the page is about to fill.
    const outcome = await app.session.executeAsync(async (large, missing) => {
      const invoke = (p, options) => window.trevalo.core.invoke("read_audio_file", { path: p }, options);
      const outcomeOf = (promise) => promise.then((value) => ({ value: String(value) }), (rejected) => ({ rejected }));
      const clip = await invoke(large, { piecewise: true });
      const whole = new Uint8Array(clip.size);
      const pieces = [];
      for (let at = 0, size = 1; at < clip.size; at += size, size = Math.min(size * 7 + 3, 9_000_000)) {
        pieces.push(clip.read(at, whole.subarray(at, Math.min(clip.size, at + size))));
        if (pieces.length === 2) await pieces.shift();
      }
      await Promise.all(pieces);
      const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", whole)),
        (b) => b.toString(16).padStart(2, "0")).join("");
      const refusals = {
        pastTheEnd: await outcomeOf(clip.read(clip.size - 2, new Uint8Array(3))),
        notBytes: await outcomeOf(clip.read(0, new Float32Array(2))),
        empty: await outcomeOf(clip.read(clip.size, new Uint8Array(0)).then((bytes) => bytes.length)),
      };
      const samples = Float32Array.from({ length: 4_000_000 }, (_, i) => i % 1000);
      const prepared = {
        large: clip.prepare(samples),
        small: clip.prepare(new Float32Array(16)),
        notAnArray: clip.prepare("samples"),
        unchanged: samples.every((value, i) => value === i % 1000),
      };
      clip.close();
      refusals.closed = await outcomeOf(clip.read(0, new Uint8Array(1)));
      refusals.missing = await outcomeOf(invoke(missing, { piecewise: true }));
      return { size: clip.size, digest, refusals, prepared };
    }, path("large.bin"), path("missing.wav"));
    assert.deepEqual(outcome, {
      size: largeSize,
      digest: largeDigest,
      refusals: {
        pastTheEnd: { rejected: "the range lies outside the clip" },
        notBytes: { rejected: "a clip is read into a Uint8Array" },
        empty: { value: "0" },
        closed: { rejected: "the clip is closed" },
        missing: { rejected: "No such file or directory" },
      },
      // Huge pages are advice the kernel takes wherever it has them at all.
      prepared: { large: existsSync("/sys/kernel/mm/transparent_hugepage"), small: false, notAnArray: false, unchanged: true },
    });
  });

  test("the plain bridge never carries clip bytes", async () => {
    const answer = await app.session.executeAsync(async (p) => {
      const response = await fetch("/__bridge/invoke", {
        method: "POST",
        body: JSON.stringify({ cmd: "read_audio_file", args: { path: p } }),
      });
      return { status: response.status, body: await response.json() };
    }, path("bytes.bin"));
    assert.deepEqual(answer, { status: 500, body: "read_audio_file is answered through the clip reader only" });
  });

  // The view loads nothing but the app's own pages, so a frame of the app's origin is the one
  // other document that could ask.
  test("the reader serves the app's main frame only", async () => {
    const seen = await app.session.executeAsync(async () => {
      const frame = document.createElement("iframe");
      const loaded = new Promise((done) => frame.addEventListener("load", done, { once: true }));
      frame.src = "help.html";
      document.body.append(frame);
      await loaded;
      const found = {
        // The bridge took the function off the global object when the board started.
        mainFrame: typeof window.__trevaloClipReader,
        subFrame: typeof frame.contentWindow.__trevaloClipReader,
        subFrameBridge: typeof frame.contentWindow.trevalo,
      };
      frame.remove();
      return found;
    });
    assert.deepEqual(seen, { mainFrame: "undefined", subFrame: "undefined", subFrameBridge: "undefined" });
  });

  test("a real WAV and a real MP3 load into slots and play", async (t) => {
    for (const [name, seconds] of [["tone.wav", 2.5], ["tone.mp3", 3]]) {
      await t.test(name, async () => {
        const clip = makeClipFile(files.dir, name, { seconds, frequency: 880 });
        const played = await app.session.executeAsync(async (p) => {
          // A load that fails says so in a notice, shown by the assertion.
          const told = window.trevaloPage.notices().length;
          const notices = () => window.trevaloPage.notices().slice(told).map((n) => n.text);
          const slot = window.trevaloPage.state.slots[0];
          await slot.loadFile(p);
          if (!slot.buffer) return { notices: notices() };
          slot.play();
          const playing = slot.activeSource !== null && slot.activeSource.buffer === slot.buffer;
          const { context } = slot.analyser;
          const begin = context.currentTime;
          const started = performance.now();
          // The clip is heard: the analyser after the chain sees the tone within a second of
          // the audio clock (and the clock moves: five seconds of the page's own at most).
          const data = new Uint8Array(slot.analyser.frequencyBinCount);
          let loudest = 0;
          while (context.currentTime - begin < 1 && performance.now() - started < 5000 && loudest < 100) {
            await new Promise((next) => setTimeout(next, 20));
            slot.analyser.getByteFrequencyData(data);
            loudest = Math.max(...data);
          }
          slot.stop();
          const heard = loudest >= 100 ||
            `loudest ${loudest}, context ${context.state}, clock moved ${(context.currentTime - begin).toFixed(3)} s`;
          return { playing, duration: Math.round(slot.buffer.duration * 100) / 100, heard, notices: notices() };
        }, clip);
        assert.deepEqual({ ...played, duration: Math.abs(played.duration - seconds) < 0.06 },
          { playing: true, duration: true, heard: true, notices: [] });
      });
    }
  });

  test("a WAV loaded by the page holds exactly the samples the web view's decoder makes", async (t) => {
    for (const [name, args] of [["16-bit", ["-b", "16"]], ["8-bit", ["-b", "8", "-e", "unsigned-integer"]],
      ["24-bit", ["-b", "24"]], ["float", ["-b", "32", "-e", "floating-point"]]]) {
      await t.test(name, async () => {
        const clip = path(`${name}.wav`);
        execFileSync("sox", ["-n", "-r", "44100", "-c", "2", ...args, clip, "synth", "0.5", "whitenoise", "vol", "0.9"]);
        const outcome = await app.session.executeAsync(async (p) => {
          const { state } = window.trevaloPage;
          const slot = state.slots[0];
          await slot.loadFile(p);
          const clip = await window.trevalo.core.invoke("read_audio_file", { path: p }, { piecewise: true });
          const bytes = new Uint8Array(clip.size);
          await clip.read(0, bytes);
          clip.close();
          const decoded = await state.audioContext.decodeAudioData(bytes.buffer);
          const ours = slot.buffer;
          let differences = null;
          for (let c = 0; c < decoded.numberOfChannels && !differences; c += 1) {
            const [a, b] = [ours.getChannelData(c), decoded.getChannelData(c)];
            const i = a.findIndex((v, k) => v !== b[k]);
            if (i >= 0) differences = { channel: c, frame: i, ours: a[i], decoded: b[i] };
          }
          const shape = (buffer) => [buffer.numberOfChannels, buffer.sampleRate, buffer.length];
          return { ours: shape(ours), decoded: shape(decoded), differences };
        }, clip);
        assert.deepEqual(outcome.ours, outcome.decoded);
        assert.equal(outcome.differences, null);
      });
    }
  });

  // Compressed clips decode in the clip reader, off the page's thread. The decode keeps what the
  // file says of itself: no encoder delay at the head and no padding at the tail, where the web
  // view's decoder keeps both for MP3 (25 ms of silence ahead of the sound) and cuts AAC short.
  // So the length and the head are checked against the source, the level against the web view's
  // decoder.
  test("compressed clips decode to the source's length and head, at the web view's level", async (t) => {
    const seconds = 3;
    for (const [name, rate] of [["tone.mp3", 44100], ["tone.ogg", 44100], ["tone.flac", 44100],
      ["tone.m4a", 44100], ["tone-48k.mp3", 48000]]) {
      await t.test(name, async () => {
        const clip = path(name);
        execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
          "-ar", String(rate), "-ac", "2", clip]);
        const outcome = await app.session.executeAsync(async (p) => {
          const { state } = window.trevaloPage;
          const slot = state.slots[0];
          const failed = await slot.loadFile(p);
          const clip = await window.trevalo.core.invoke("read_audio_file", { path: p }, { piecewise: true });
          const bytes = new Uint8Array(clip.size);
          await clip.read(0, bytes);
          clip.close();
          const web = await state.audioContext.decodeAudioData(bytes.buffer);
          const head = (audio) => audio.getChannelData(0).findIndex((v) => Math.abs(v) > 0.01);
          // Mean power over the middle half of the sound, in dB.
          const level = (audio, from) => {
            const data = audio.getChannelData(0);
            const [begin, end] = [from + Math.floor(data.length / 4), from + Math.floor(data.length * 3 / 4)];
            let sum = 0;
            for (let i = begin; i < end; i += 1) sum += data[i] * data[i];
            return 10 * Math.log10(sum / (end - begin));
          };
          const ours = slot.buffer;
          return {
            failed,
            rate: ours.sampleRate === state.audioContext.sampleRate,
            seconds: ours.duration,
            head: head(ours) / ours.sampleRate,
            levelDifference: Math.abs(level(ours, head(ours)) - level(web, head(web))),
          };
        }, clip);
        assert.equal(outcome.failed, null);
        assert.ok(outcome.rate, "decoded at the context's rate");
        assert.ok(Math.abs(outcome.seconds - seconds) <= 0.002, `length ${outcome.seconds} s`);
        assert.ok(outcome.head <= 0.001, `sound begins after ${outcome.head} s`);
        assert.ok(outcome.levelDifference <= 0.1, `level differs by ${outcome.levelDifference} dB`);
      });
    }
  });

  test("a clip no decoder takes fails to load as the web view's decoder reports it", async () => {
    const clip = path("not audio.mp3");
    writeFileSync(clip, Buffer.from("these bytes are no audio of any kind, ".repeat(200)));
    const outcome = await app.session.executeAsync(async (p) => {
      const told = window.trevaloPage.notices().length;
      const slot = window.trevaloPage.state.slots[1];
      const failed = await slot.loadFile(p);
      return { failed: typeof failed, buffer: slot.buffer === null, notices: window.trevaloPage.notices().slice(told).map((n) => n.text) };
    }, clip);
    assert.equal(outcome.failed, "string");
    assert.ok(outcome.buffer);
    assert.equal(outcome.notices.length, 1);
    assert.match(outcome.notices[0], /^Error loading file: .+\n.*not audio\.mp3/);
  });

  // Last: it leaves the board page. Opens keep coming, and a long read and a decode are under way,
  // when the page shows another document: what the board page began is cancelled and dropped,
  // and no clip it asked for stays open in the next document.
  test("a page that shows another document closes the clips of the one before, even those still arriving", async () => {
    const large = path("large.bin");
    const mp3 = makeClipFile(files.dir, "left behind.mp3", { seconds: 30, frequency: 440 });
    await app.session.execute((p, compressed) => {
      const invoke = (q) => window.trevalo.core.invoke("read_audio_file", { path: q }, { piecewise: true });
      window.__held = [];
      invoke(p).then((clip) => clip.read(0, new Uint8Array(clip.size))).catch(() => {});
      invoke(compressed).then((clip) => clip.decode(44100)).catch(() => {});
      setInterval(() => invoke(p).then((clip) => window.__held.push(clip), () => {}), 2);
    }, large, mp3);
    // Positive evidence first: the board page holds clips of the file open.
    await waitUntil(() => descriptorsOf(app.pid, large) >= 3, { message: "the board page to hold clips open" });
    await app.openHelpPage();
    await waitUntil(() => descriptorsOf(app.pid, large) === 0,
      { message: "the web process to close every clip of the page it left" });
    // The next document reads as before, and holds only what it opened itself.
    const outcome = await app.session.executeAsync(async (p) => {
      const clip = await window.trevalo.core.invoke("read_audio_file", { path: p }, { piecewise: true });
      const head = new Uint8Array(3);
      await clip.read(0, head);
      window.__helpClip = clip;
      return Array.from(head);
    }, large);
    assert.deepEqual(outcome, [1, 2, 255]);
    assert.equal(descriptorsOf(app.pid, large), 1);
  });
});
