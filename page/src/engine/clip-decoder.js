// Turns clips into AudioBuffers: PCM WAV through the page's own parser, everything else (and any
// WAV the parser does not take) through the host's native decoder or the audio context's.
import { invoke } from "../bridge.js";
import { NO_SAMPLES_TEXT, parseWavFrom, wavToAudioBufferFrom } from "./wav.js";

// The decoder never settles on zero bytes, and every later decode in the page would queue
// behind it.
function refuseEmpty(size) {
  if (size === 0) throw new Error("the file is empty");
}

// The AudioBuffer of the clip at `path`, or null once `abandoned()` says the caller no longer
// wants it. The host hands the clip over open, to be read piece by piece: a PCM WAV goes
// straight from the file into the buffer, a piece at a time. Any other clip is decoded by the
// host's native decoder where it has one, off the page's thread and at the context's rate; a clip
// that decoder does not take is read whole through the open clip and goes to the context's own
// decoder, which reports what is wrong with it.
export async function loadClip(path, context, abandoned = () => false) {
  const audio = await readAndDecode(path, context, abandoned);
  // A header without samples decodes to nothing a key could play; that is a failed load.
  if (audio && audio.length === 0) throw new Error(NO_SAMPLES_TEXT);
  return audio;
}

async function readAndDecode(path, context, abandoned) {
  const answer = await invoke("read_audio_file", { path }, { piecewise: true });
  try {
    refuseEmpty(answer.size);
    const wav = await parseWavFrom(answer);
    if (wav) return await wavToAudioBufferFrom(wav, answer, context, { abandoned });
    if (abandoned()) return null;
    const decoded = await decodeNatively(answer, context, abandoned);
    if (decoded !== undefined) return decoded;
    if (abandoned()) return null;
    // The decoder detaches what it is given; these bytes are this load's own.
    const bytes = new Uint8Array(answer.size);
    await answer.read(0, bytes);
    return await context.decodeAudioData(bytes.buffer);
  } finally {
    answer.close();
  }
}

// The clip decoded by the host's native decoder straight into a new AudioBuffer; null once the
// load is abandoned; undefined where there is no such decoder or it does not take the clip.
async function decodeNatively(clip, context, abandoned) {
  if (typeof clip.decode !== "function") return undefined;
  let decoded;
  try {
    decoded = await clip.decode(context.sampleRate);
  } catch (reason) {
    console.debug(`The native decoder left the clip to the web view's: ${reason}`);
    return undefined;
  }
  try {
    if (abandoned()) return null;
    if (decoded.frames === 0) return undefined;
    const audio = context.createBuffer(decoded.channels, decoded.frames, decoded.sampleRate);
    const channels = Array.from({ length: decoded.channels }, (_, c) => audio.getChannelData(c));
    // The channels are written from end to end; the reader can make that cheaper.
    for (const channel of channels) clip.prepare?.(channel);
    await decoded.fill(channels);
    return audio;
  } catch (reason) {
    console.debug(`The native decoder's clip did not fit an AudioBuffer: ${reason}`);
    return undefined;
  } finally {
    decoded.release();
  }
}
