// Audio clips synthesised in the test: WAV bytes written in memory, other formats via ffmpeg.
import { execFile, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

// 16-bit PCM WAV of `seconds` of a sine (or silence with amplitude 0).
export function makeWav({ seconds = 1, sampleRate = 44100, channels = 2, frequency = 440, amplitude = 0.5 } = {}) {
  const frames = Math.round(seconds * sampleRate);
  const dataSize = frames * channels * 2;
  const buffer = Buffer.alloc(44 + dataSize);
  buffer.write("RIFF", 0);
  buffer.writeUInt32LE(36 + dataSize, 4);
  buffer.write("WAVE", 8);
  buffer.write("fmt ", 12);
  buffer.writeUInt32LE(16, 16);
  buffer.writeUInt16LE(1, 20);
  buffer.writeUInt16LE(channels, 22);
  buffer.writeUInt32LE(sampleRate, 24);
  buffer.writeUInt32LE(sampleRate * channels * 2, 28);
  buffer.writeUInt16LE(channels * 2, 32);
  buffer.writeUInt16LE(16, 34);
  buffer.write("data", 36);
  buffer.writeUInt32LE(dataSize, 40);
  for (let i = 0; i < frames; i += 1) {
    const value = Math.round(amplitude * 32767 * Math.sin((2 * Math.PI * frequency * i) / sampleRate));
    for (let c = 0; c < channels; c += 1) buffer.writeInt16LE(value, 44 + (i * channels + c) * 2);
  }
  return buffer;
}

// ffmpeg's arguments for a clip of `seconds` written to `path`. Without an `amplitude` the sine is
// ffmpeg's own, at 1/8 of full scale; with one, its peak is that fraction of full scale.
function clipArguments(path, { seconds = 1, frequency = 440, amplitude } = {}) {
  const source = amplitude === undefined
    ? `sine=frequency=${frequency}:duration=${seconds}`
    : `aevalsrc=${amplitude}*sin(2*PI*${frequency}*t):s=44100:d=${seconds}`;
  return ["-v", "error", "-y", "-f", "lavfi", "-i", source, "-ar", "44100", "-ac", "2", path];
}

// Writes a clip of the given extension (wav, mp3, ogg, flac, m4a) into `dir` with ffmpeg.
export function makeClipFile(dir, name, options) {
  const path = join(dir, name);
  execFileSync("ffmpeg", clipArguments(path, options));
  return path;
}

// The same, answered once written: clips a test needs later are made while the app starts.
export async function makeClipFileLater(dir, name, options) {
  const path = join(dir, name);
  await run("ffmpeg", clipArguments(path, options), { timeout: 60_000 });
  return path;
}

// A temporary folder removed by the returned cleanup function.
export function tempFolder(prefix = "trevalo-") {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  return { dir, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

export { readFileSync, writeFileSync };
