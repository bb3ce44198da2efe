// Turns clips into AudioBuffers: PCM WAV through the page's own parser, everything else (and any
// WAV the parser does not take) through the audio context's decoder.
import { invoke } from "../bridge.js";
import { NO_SAMPLES_TEXT, parseWav, parseWavFrom, wavToAudioBuffer, wavToAudioBufferFrom } from "./wav.js";

export function decodeClip(bytes, context) {
  const wav = parseWav(bytes);
  if (wav) return wavToAudioBuffer(wav, bytes, context);
  // The decoder detaches what it is given. The bytes are this load's own, so they go as they
  // are; only a view into a larger buffer is copied out first.
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return context.decodeAudioData(whole ? bytes.buffer : bytes.slice().buffer);
}

// The decoder never settles on zero bytes, and every later decode in the page would queue
// behind it.
function refuseEmpty(size) {
  if (size === 0) throw new Error("the file is empty");
}

// The AudioBuffer of the clip at `path`, or null once `abandoned()` says the caller no longer
// wants it. The host hands the clip over open, to be read piece by piece: a PCM WAV goes
// straight from the file into the buffer, a piece at a time. Any other clip is read whole (in
// turn with other whole reads, so that large clips do not all sit in memory at once) and decoded.
// A host that answers with the bytes themselves is served as well.
export async function loadClip(path, context, abandoned = () => false) {
  const audio = await readAndDecode(path, context, abandoned);
  // A header without samples decodes to nothing a key could play; that is a failed load.
  if (audio && audio.length === 0) throw new Error(NO_SAMPLES_TEXT);
  return audio;
}

async function readAndDecode(path, context, abandoned) {
  const answer = await invoke("read_audio_file", { path }, { piecewise: true });
  if (answer instanceof Uint8Array) {
    refuseEmpty(answer.length);
    return decodeClip(answer, context);
  }
  try {
    refuseEmpty(answer.size);
    const wav = await parseWavFrom(answer);
    if (wav) return await wavToAudioBufferFrom(wav, answer, context, { abandoned });
  } finally {
    answer.close();
  }
  if (abandoned()) return null;
  const bytes = await invoke("read_audio_file", { path });
  refuseEmpty(bytes.length);
  return decodeClip(bytes, context);
}
