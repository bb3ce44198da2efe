// Audio clips synthesised in the test: WAV bytes written in memory, other formats via ffmpeg.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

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

// Writes a clip of the given extension (wav, mp3, ogg, flac, m4a) into `dir` with ffmpeg. Without
// an `amplitude` the sine is ffmpeg's own, at 1/8 of full scale; with one, its peak is that
// fraction of full scale.
export function makeClipFile(dir, name, { seconds = 1, frequency = 440, amplitude } = {}) {
  const path = join(dir, name);
  const source = amplitude === undefined
    ? `sine=frequency=${frequency}:duration=${seconds}`
    : `aevalsrc=${amplitude}*sin(2*PI*${frequency}*t):s=44100:d=${seconds}`;
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", source, "-ar", "44100", "-ac", "2", path]);
  return path;
}

// A temporary folder removed by the returned cleanup function.
export function tempFolder(prefix = "trevalo-") {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  return { dir, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

export { readFileSync, writeFileSync };
