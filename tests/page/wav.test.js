// PCM WAV read in the page: real files made with sox and ffmpeg at test time, parsed and converted
// by the page's parser and compared sample by sample with what decodeAudioData makes of the same
// bytes; damaged headers go to the decoder and fail as before.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { parseWavFrom } from "../../page/src/engine/wav.js";
import { launchChromium } from "../support/chromium.js";
import { addClip, servePage } from "../support/fake-host.js";
import { openEngine } from "../support/engine.js";
import { readFileSync, tempFolder } from "../support/clips.js";

let browser;
let folder;
let page;
before(async () => {
  browser = await launchChromium();
  await servePage(browser.context);
  folder = tempFolder("trevalo-wav-");
  page = await openEngine(browser.context);
  await page.evaluate(`window.compareWav = ${compare.toString()}`);
});
after(async () => {
  await browser?.close();
  folder?.cleanup();
});

// A clip made by sox: noise on every channel (so every sample value range is met), `seconds` long.
function sox(name, { rate = 44100, channels = 2, bits = 16, encoding = "signed-integer", seconds = 0.5, type = "wav" } = {}) {
  const path = join(folder.dir, name);
  execFileSync("sox", ["-n", "-r", rate, "-c", channels, "-b", bits, "-e", encoding, "-t", type, path,
    "synth", seconds, "whitenoise", "vol", "0.9"].map(String));
  return readFileSync(path);
}

// A clip made by ffmpeg with the given codec, carrying a title (a LIST chunk before the data).
function ffmpeg(name, codec, { rate = 44100, channels = 2, seconds = 0.5 } = {}) {
  const path = join(folder.dir, name);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `anoisesrc=d=${seconds}:c=pink:a=0.7:r=${rate}`,
    "-ac", channels, "-c:a", codec, "-metadata", "title=Cue one", path].map(String));
  return readFileSync(path);
}

// The chunks of a RIFF file as [id, body] pairs, and back.
function chunks(bytes) {
  const list = [];
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    list.push([bytes.toString("latin1", at, at + 4), bytes.subarray(at + 8, at + 8 + size)]);
    at += 8 + size + (size % 2);
  }
  return list;
}
function riff(list) {
  const parts = list.flatMap(([id, body]) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, "latin1");
    head.writeUInt32LE(body.length, 4);
    return body.length % 2 ? [head, body, Buffer.alloc(1)] : [head, body];
  });
  const body = Buffer.concat(parts);
  const head = Buffer.alloc(12);
  head.write("RIFF", 0, "latin1");
  head.writeUInt32LE(body.length + 4, 4);
  head.write("WAVE", 8, "latin1");
  return Buffer.concat([head, body]);
}
const list = (text) => ["LIST", Buffer.concat([Buffer.from("INFOISFT", "latin1"), Buffer.from([text.length + 1, 0, 0, 0]), Buffer.from(`${text}\0`, "latin1")])];

// A reader of `bytes` as the host hands an open clip over: { size, read(at, into), close() }.
const readerOf = (bytes) => ({
  size: bytes.length,
  read: async (at, into) => {
    if (at + into.length > bytes.length) throw new Error("outside the file");
    into.set(bytes.subarray(at, at + into.length));
    return into;
  },
  close() {},
});

// Runs in the page: the parser's buffer beside the decoder's, both from `path` at `rate`. The
// same file read piece by piece (in pieces of an odd size) must give the very same buffer.
async function compare(path, rate, readerSource) {
  const { parseWavFrom, wavToAudioBufferFrom } = await import("/src/engine/wav.js");
  const readerOf = new Function(`return ${readerSource}`)();
  // The file's bytes as the page reads a clip its own reader does not take: whole, from the
  // open clip.
  const clip = await window.trevalo.core.invoke("read_audio_file", { path }, { piecewise: true });
  const bytes = new Uint8Array(clip.size);
  await clip.read(0, bytes);
  clip.close();
  const reader = readerOf(bytes);
  const wav = await parseWavFrom(reader);
  if (!wav) return { parsed: false };
  const context = new OfflineAudioContext(1, 1, rate);
  // In one piece (these files are smaller than a piece), then in pieces of an odd size.
  const ours = await wavToAudioBufferFrom(wav, reader, context);
  const pieces = await wavToAudioBufferFrom(wav, reader, context, { pieceBytes: 1001 });
  const samePieces = pieces.length === ours.length &&
    Array.from({ length: ours.numberOfChannels }, (_, c) => c)
      .every((c) => pieces.getChannelData(c).every((value, i) => Object.is(value, ours.getChannelData(c)[i])));
  const decoded = await context.decodeAudioData(bytes.slice().buffer);
  const result = {
    parsed: true,
    ours: { channels: ours.numberOfChannels, rate: ours.sampleRate, length: ours.length, duration: ours.duration },
    decoded: { channels: decoded.numberOfChannels, rate: decoded.sampleRate, length: decoded.length, duration: decoded.duration },
    firstDifference: null,
    samePieces,
  };
  if (ours.sampleRate !== decoded.sampleRate) return result;
  for (let c = 0; c < ours.numberOfChannels && !result.firstDifference; c += 1) {
    const a = ours.getChannelData(c);
    const b = decoded.getChannelData(c);
    for (let i = 0; i < Math.min(a.length, b.length); i += 1) {
      if (a[i] !== b[i]) {
        result.firstDifference = { channel: c, frame: i, ours: a[i], decoded: b[i] };
        break;
      }
    }
  }
  return result;
}

test("PCM WAV files come out sample for sample as the decoder makes them", async (t) => {
  const stereo16 = sox("s16.wav");
  const [fmt, data] = [chunks(stereo16).find(([id]) => id === "fmt "), chunks(stereo16).find(([id]) => id === "data")];
  const truncated = Buffer.from(stereo16.subarray(0, stereo16.length - 1001));
  const lying = Buffer.from(stereo16);
  lying.writeUInt32LE(123, 4);
  const cases = [
    ["8-bit unsigned, stereo", sox("u8.wav", { bits: 8, encoding: "unsigned-integer" })],
    ["16-bit, stereo", stereo16],
    ["16-bit, mono", sox("s16m.wav", { channels: 1 })],
    ["24-bit, stereo (extensible)", sox("s24.wav", { bits: 24 })],
    ["32-bit integer, stereo (extensible)", sox("s32.wav", { bits: 32 })],
    ["32-bit float, stereo", sox("f32.wav", { bits: 32, encoding: "floating-point" })],
    ["16-bit, 6 channels (extensible)", sox("s16x6.wav", { channels: 6 })],
    ["24-bit, 6 channels (extensible)", sox("s24x6.wav", { channels: 6, bits: 24 })],
    ["16-bit with a LIST chunk (ffmpeg)", ffmpeg("list16.wav", "pcm_s16le")],
    ["24-bit with a LIST chunk (ffmpeg)", ffmpeg("list24.wav", "pcm_s24le")],
    ["float with a LIST chunk (ffmpeg)", ffmpeg("listf32.wav", "pcm_f32le")],
    ["LIST chunks of odd length before the format and after the data", riff([list("ab"), fmt, list("abcd"), data, list("x")])],
    ["a truncated data chunk", truncated],
    ["a RIFF header lying about its size", lying],
  ];
  for (const [name, bytes] of cases) {
    await t.test(name, async () => {
      const path = `/clips/${name}.wav`;
      await addClip(page, path, bytes, 0.5);
      const { sampleRate } = await parseWavFrom(readerOf(new Uint8Array(bytes)));
      const result = await page.evaluate(([p, rate, reader]) => window.compareWav(p, rate, reader), [path, sampleRate, readerOf.toString()]);
      assert.equal(result.parsed, true);
      assert.deepEqual(result.ours, result.decoded);
      assert.equal(result.firstDifference, null);
      assert.equal(result.samePieces, true);
    });
  }
});

test("at a rate other than the context's, the clip keeps its own rate and lasts as long", async (t) => {
  for (const [name, bytes] of [["48 kHz", sox("r48.wav", { rate: 48000 })], ["22.05 kHz", sox("r22.wav", { rate: 22050, bits: 24 })],
    ["96 kHz float", sox("r96.wav", { rate: 96000, bits: 32, encoding: "floating-point" })]]) {
    await t.test(name, async () => {
      const path = `/clips/${name}.wav`;
      await addClip(page, path, bytes, 0.5);
      const result = await page.evaluate(([p, reader]) => window.compareWav(p, 44100, reader), [path, readerOf.toString()]);
      assert.equal(result.ours.rate, (await parseWavFrom(readerOf(new Uint8Array(bytes)))).sampleRate);
      assert.equal(result.decoded.rate, 44100);
      // The decoder's resampling may end one frame of the context's rate sooner.
      assert.ok(Math.abs(result.ours.duration - result.decoded.duration) < 1.5 / 44100,
        `${result.ours.duration} s against ${result.decoded.duration} s`);
    });
  }
});

test("files the parser does not take are left to the decoder", async () => {
  const stereo16 = sox("plain.wav");
  const withFormat = (edit) => {
    const bytes = Buffer.from(stereo16);
    edit(bytes, 20);
    return bytes;
  };
  const cases = [
    ["not RIFF", Buffer.concat([Buffer.from("RIFX"), stereo16.subarray(4)])],
    ["an MP3 format code", withFormat((b, at) => b.writeUInt16LE(0x55, at))],
    ["64-bit float", sox("f64.wav", { bits: 64, encoding: "floating-point" })],
    ["a block size that does not fit the channels", withFormat((b, at) => b.writeUInt16LE(3, at + 12))],
    ["no channels", withFormat((b, at) => b.writeUInt16LE(0, at + 2))],
    ["a sample rate of 0", withFormat((b, at) => b.writeUInt32LE(0, at + 4))],
    ["12-bit samples", withFormat((b, at) => b.writeUInt16LE(12, at + 14))],
    ["no data chunk", riff(chunks(stereo16).filter(([id]) => id !== "data"))],
    ["no format chunk", riff(chunks(stereo16).filter(([id]) => id !== "fmt "))],
    ["a header and nothing else", stereo16.subarray(0, 30)],
    ["A-law", sox("alaw.wav", { bits: 8, encoding: "a-law" })],
  ];
  for (const [name, bytes] of cases) {
    assert.equal(await parseWavFrom(readerOf(new Uint8Array(bytes))), null, name);
  }
});

test("a damaged WAV fails to load with the decoder's own message, as before", async () => {
  const stereo16 = sox("damaged.wav");
  const damaged = Buffer.from(stereo16);
  damaged.writeUInt16LE(0x55, 20);
  await addClip(page, "/clips/damaged.wav", damaged, 0.5);
  const decoderMessage = await page.evaluate(async () => {
    const clip = await window.trevalo.core.invoke("read_audio_file", { path: "/clips/damaged.wav" }, { piecewise: true });
    const bytes = new Uint8Array(clip.size);
    await clip.read(0, bytes);
    clip.close();
    return new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes.buffer).then(() => "decoded", (e) => e.message);
  });
  page.notices = [];
  await page.evaluate(async () => {
    window.engine.addSlots(1);
    await window.engine.state.slots[0].loadFile("/clips/damaged.wav");
  });
  assert.deepEqual(page.notices, [`Error loading file: ${decoderMessage}\n/clips/damaged.wav`]);
});
