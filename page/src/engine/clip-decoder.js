// Turns a clip's bytes into an AudioBuffer: PCM WAV through the page's own parser, everything
// else (and any WAV the parser does not take) through the audio context's decoder.
import { parseWav, wavToAudioBuffer } from "./wav.js";

export function decodeClip(bytes, context) {
  const wav = parseWav(bytes);
  if (wav) return wavToAudioBuffer(wav, bytes, context);
  // The decoder detaches what it is given. The bytes are this load's own, so they go as they
  // are; only a view into a larger buffer is copied out first.
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return context.decodeAudioData(whole ? bytes.buffer : bytes.slice().buffer);
}
