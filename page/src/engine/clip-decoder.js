// Turns clips into AudioBuffers: PCM WAV through the page's own parser, everything else (and any
// WAV the parser does not take) through the host's native decoder or the audio context's.
import { invoke } from "../bridge.js";
import { NO_SAMPLES_TEXT, parseWavFrom, wavToAudioBufferFrom } from "./wav.js";

// The decoder never settles on zero bytes, and every later decode in the page would queue
// behind it.
function refuseEmpty(size) {
  if (size === 0) throw new Error("the file is empty");
}

// A clip that was there to read but did not decode: the file is not missing, so looking for it
// elsewhere would not help.
export class ClipNotDecoded extends Error {}

// The AudioBuffer of the clip at `path`, or null once `abandoned()` says the caller no longer
// wants it. The host hands the clip over open, to be read piece by piece: a PCM WAV goes
// straight from the file into the buffer, a piece at a time. Any other clip is decoded by the
// host's native decoder where it has one, off the page's thread and at the context's rate; a clip
// that decoder does not take is read whole through the open clip and goes to the context's own
// decoder, which reports what is wrong with it.
export async function loadClip(path, context, abandoned = () => false) {
  const audio = await readAndDecode(path, context, abandoned);
  // A header without samples decodes to nothing a key could play; that is a failed load.
  if (audio && audio.length === 0) throw new ClipNotDecoded(NO_SAMPLES_TEXT);
  return audio;
}

async function readAndDecode(path, context, abandoned) {
  const answer = await invoke("read_audio_file", { path }, { piecewise: true });
  try {
    return await decodeOpened(answer, context, abandoned);
  } catch (error) {
    throw error instanceof ClipNotDecoded ? error : new ClipNotDecoded(error?.message ?? String(error), { cause: error });
  } finally {
    answer.close();
  }
}

async function decodeOpened(answer, context, abandoned) {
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
    const audio = bufferFor(context, decoded.channels, decoded.frames, decoded.sampleRate);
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

// Clips let go, held weakly until the collector takes them. The native decoder's buffers cannot
// be freed from script (the decoder holds their memory in place), so a clip of the same shape
// decoded before the collector comes round fills one of them instead of a new buffer: a board
// restored again, or one clip loaded over another of its length, does not hold its audio twice.
const spare = [];
const SPARE_KEPT = 64;

// Lets a clip's samples go once nothing plays or reads them any more: freed at once where the
// engine allows it, else kept weakly for the next clip of its shape.
export function letClipGo(audio) {
  if (!audio) return;
  for (let channel = 0; channel < audio.numberOfChannels; channel += 1) audio.getChannelData(channel).buffer.transfer?.(0);
  if (audio.getChannelData(0).length === 0) return;
  spare.push(new WeakRef(audio));
  if (spare.length > SPARE_KEPT) spare.shift();
}

// A buffer let go of this shape, or a new one.
function bufferFor(context, channels, frames, sampleRate) {
  for (let i = spare.length - 1; i >= 0; i -= 1) {
    const audio = spare[i].deref();
    if (audio && (audio.numberOfChannels !== channels || audio.length !== frames || audio.sampleRate !== sampleRate)) continue;
    spare.splice(i, 1);
    if (audio) return audio;
  }
  return context.createBuffer(channels, frames, sampleRate);
}
