// PCM WAV read in the page: the RIFF/WAVE header parsed and the samples converted to float, into an
// AudioBuffer at the file's own rate. For the WAV files sound designers work with this takes a
// fraction of what decodeAudioData needs, and gives the same samples. Anything the parser does
// not accept is left to decodeAudioData. Parsing and conversion need no DOM and are exported for
// tests; `sampleTables` and `wavToAudioBufferFrom` use an audio context.

const WAVE_FORMAT_PCM = 1;
const WAVE_FORMAT_IEEE_FLOAT = 3;
const WAVE_FORMAT_EXTENSIBLE = 0xfffe;
// The 14 bytes that follow the format code in an extensible header's sub-format GUID
// (KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT share them).
const SUBFORMAT_TAIL = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];
// What createBuffer accepts; a file outside it goes to the decoder, which resamples.
const MIN_RATE = 3000;
const MAX_RATE = 768000;
const MAX_CHANNELS = 32;
// Frames converted between two looks at the clock; small enough that a look comes every few ms.
const FRAMES_PER_STEP = 16384;
// The longest stretch the conversion keeps the page's thread before letting events through.
const STEP_BUDGET_MS = 8;

const fourCC = (view, at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));

// The sample layout of a fmt chunk, or null for one the parser does not take.
function readFormat(view, at, size) {
  if (size < 16) return null;
  let code = view.getUint16(at, true);
  const channels = view.getUint16(at + 2, true);
  const sampleRate = view.getUint32(at + 4, true);
  const blockAlign = view.getUint16(at + 12, true);
  const bits = view.getUint16(at + 14, true);
  if (code === WAVE_FORMAT_EXTENSIBLE) {
    if (size < 40 || view.getUint16(at + 16, true) < 22) return null;
    code = view.getUint16(at + 24, true);
    for (let i = 0; i < SUBFORMAT_TAIL.length; i += 1) {
      if (view.getUint8(at + 26 + i) !== SUBFORMAT_TAIL[i]) return null;
    }
  }
  const integer = code === WAVE_FORMAT_PCM && [8, 16, 24, 32].includes(bits);
  const float = code === WAVE_FORMAT_IEEE_FLOAT && bits === 32;
  if (!integer && !float) return null;
  if (channels < 1 || channels > MAX_CHANNELS || blockAlign !== channels * (bits / 8)) return null;
  if (sampleRate < MIN_RATE || sampleRate > MAX_RATE) return null;
  return { float, bits, channels, sampleRate, blockAlign };
}

// The chunk walk behind parseWavFrom, as a generator: it yields each byte range it needs
// ({ at, length }, always inside the file) and is handed a DataView of those bytes, read piece by
// piece. Answers the layout, or
// null for a file the parser does not take.
function* wavLayout(fileSize) {
  if (fileSize < 12) return null;
  const head = yield { at: 0, length: 12 };
  if (fourCC(head, 0) !== "RIFF" || fourCC(head, 8) !== "WAVE") return null;
  let format = null;
  let data = null;
  for (let at = 12; at + 8 <= fileSize;) {
    const header = yield { at, length: 8 };
    const id = fourCC(header, 0);
    const declared = header.getUint32(4, true);
    const body = at + 8;
    const size = Math.min(declared, fileSize - body);
    if (id === "fmt ") {
      if (format || size < declared) return null;
      // Only the first 40 bytes of a format chunk say anything the parser reads.
      format = readFormat(yield { at: body, length: Math.min(size, 40) }, 0, size);
      if (!format) return null;
    } else if (id === "data" && !data) {
      data = { offset: body, size };
    }
    // Chunks are padded to an even length.
    at = body + declared + (declared % 2);
  }
  if (!format || !data) return null;
  // A WAV without a single frame is still this parser's: its load fails with a clear text
  // rather than with whatever the decoder makes of it.
  const frames = Math.floor(data.size / format.blockAlign);
  return { ...format, dataOffset: data.offset, frames };
}

// The layout of a PCM WAV file's samples, read piece by piece through `reader` (see loadClip):
// { float, bits, channels, sampleRate, blockAlign, dataOffset, frames }, or null when the file is
// not a WAV this parser takes. A few small reads, one per chunk header. Chunks may come in any
// order and carry padding; a data chunk longer than the file (a truncated file, or a header
// written before the recording ended) holds the whole frames that are there.
export async function parseWavFrom(reader) {
  const walk = wavLayout(reader.size);
  let step = walk.next();
  while (!step.done) {
    const piece = new Uint8Array(step.value.length);
    await reader.read(step.value.at, piece);
    step = walk.next(new DataView(piece.buffer));
  }
  return step.value;
}

// A reader of the file's samples: either a typed array over them with a lookup table of their
// float values (8 and 16 bits) or a scale, or a function reading sample `index` (counted over
// all channels) where the data does not sit at a multiple of the sample size.
function sampleReader(wav, bytes, tables) {
  const { float, bits, dataOffset } = wav;
  const start = bytes.byteOffset + dataOffset;
  const aligned = start % (bits / 8) === 0;
  const count = wav.frames * wav.channels;
  if (float) {
    if (aligned) return { samples: new Float32Array(bytes.buffer, start, count), scale: 1 };
    const view = new DataView(bytes.buffer, start);
    return { read: (i) => view.getFloat32(i * 4, true), scale: 1 };
  }
  if (bits === 8) return { samples: new Uint8Array(bytes.buffer, start, count), table: tables.int8, offset: 0 };
  if (bits === 16) {
    if (aligned) return { samples: new Int16Array(bytes.buffer, start, count), table: tables.int16, offset: 32768 };
    const view = new DataView(bytes.buffer, start);
    return { read: (i) => tables.int16[view.getInt16(i * 2, true) + 32768], scale: 1 };
  }
  if (bits === 32) {
    if (aligned) return { samples: new Int32Array(bytes.buffer, start, count), scale: 1 / 2147483648 };
    const view = new DataView(bytes.buffer, start);
    return { read: (i) => view.getInt32(i * 4, true), scale: 1 / 2147483648 };
  }
  const raw = new Uint8Array(bytes.buffer, start, count * 3);
  return {
    // Shifted up to the top of 32 bits and back, which extends the sign of the 24-bit value.
    read: (i) => ((raw[i * 3] | (raw[i * 3 + 1] << 8) | (raw[i * 3 + 2] << 16)) << 8) >> 8,
    scale: 1 / 8388608,
  };
}

// Converts frames [from, to) of the file into `channels` (one Float32Array per channel), with
// the float values of 8- and 16-bit samples from `tables` (see sampleTables).
export function convertFrames(wav, bytes, channels, from, to, tables = symmetricTables()) {
  const { samples, table, offset, read, scale } = sampleReader(wav, bytes, tables);
  const n = wav.channels;
  for (let c = 0; c < n; c += 1) {
    const out = channels[c];
    if (table) {
      for (let f = from, i = from * n + c; f < to; f += 1, i += n) out[f] = table[samples[i] + offset];
    } else if (samples) {
      for (let f = from, i = from * n + c; f < to; f += 1, i += n) out[f] = samples[i] * scale;
    } else {
      for (let f = from, i = from * n + c; f < to; f += 1, i += n) out[f] = read(i) * scale;
    }
  }
}

// Float values of every 8-bit (unsigned) and 16-bit sample: value over 2^(bits-1), the usual
// rule. Engines differ here (one divides positive values by 2^(bits-1) - 1), so the page uses
// this rule only where it cannot learn its own engine's (see sampleTables).
export function symmetricTables() {
  const int8 = new Float32Array(256);
  for (let v = 0; v < 256; v += 1) int8[v] = (v - 128) / 128;
  const int16 = new Float32Array(65536);
  for (let v = 0; v < 65536; v += 1) int16[v] = (v - 32768) / 32768;
  return { int8, int16 };
}

// A mono WAV holding every sample value of `bits` (8 or 16) in order, at `rate`.
function everyValueWav(bits, rate) {
  const count = 2 ** bits;
  const size = count * (bits / 8);
  const bytes = new Uint8Array(44 + size);
  const view = new DataView(bytes.buffer);
  [..."RIFF"].forEach((ch, i) => view.setUint8(i, ch.charCodeAt(0)));
  view.setUint32(4, 36 + size, true);
  [..."WAVEfmt "].forEach((ch, i) => view.setUint8(8 + i, ch.charCodeAt(0)));
  view.setUint32(16, 16, true);
  view.setUint16(20, WAVE_FORMAT_PCM, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * (bits / 8), true);
  view.setUint16(32, bits / 8, true);
  view.setUint16(34, bits, true);
  [..."data"].forEach((ch, i) => view.setUint8(36 + i, ch.charCodeAt(0)));
  view.setUint32(40, size, true);
  for (let v = 0; v < count; v += 1) {
    if (bits === 8) view.setUint8(44 + v, v);
    else view.setInt16(44 + v * 2, v - 32768, true);
  }
  return bytes;
}

const tablesByContext = new WeakMap();

// The float values the context's own decoder gives every 8- and 16-bit sample, learnt once per
// context by decoding a short WAV of every value at the context's rate (so nothing is
// resampled). A clip read by the page then sounds exactly as the decoder would have made it.
export function sampleTables(context) {
  if (!tablesByContext.has(context)) {
    const decode = async (bits) => {
      const audio = await context.decodeAudioData(everyValueWav(bits, context.sampleRate).buffer);
      const values = audio.getChannelData(0);
      if (audio.numberOfChannels !== 1 || values.length !== 2 ** bits) throw new Error("resampled");
      return Float32Array.from(values);
    };
    const learnt = Promise.all([decode(8), decode(16)]).then(([int8, int16]) => ({ int8, int16 }), () => symmetricTables());
    tablesByContext.set(context, learnt);
  }
  return tablesByContext.get(context);
}

// Lets the page's events run: a message to itself comes round sooner than a timer.
function yieldToEvents() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// Converts every frame of `wav` from `bytes` into `channels`, in steps that leave the page's
// thread to key presses every few ms. `pace.since` is when the current stretch of work began.
async function convertInSteps(wav, bytes, channels, tables, pace) {
  for (let from = 0; from < wav.frames; from += FRAMES_PER_STEP) {
    convertFrames(wav, bytes, channels, from, Math.min(wav.frames, from + FRAMES_PER_STEP), tables);
    if (performance.now() - pace.since > STEP_BUDGET_MS) {
      await yieldToEvents();
      pace.since = performance.now();
    }
  }
}

// What a clip that decodes to no samples fails with: a key could play nothing of it.
export const NO_SAMPLES_TEXT = "the file holds no audio samples";

function refuseNoFrames(wav) {
  if (wav.frames === 0) throw new Error(NO_SAMPLES_TEXT);
}

// Bytes of samples per piece when a WAV is read piece by piece (rounded down to whole frames).
const PIECE_BYTES = 1 << 20;

// The AudioBuffer of a WAV parsed by parseWavFrom, read piece by piece through `reader`: the
// file's samples never sit in the page whole, only two pieces of them, and the next piece is
// read while the current one is converted. Answers null, and reads no further, as soon as
// `abandoned()` says so.
export async function wavToAudioBufferFrom(wav, reader, context, { abandoned = () => false, pieceBytes = PIECE_BYTES } = {}) {
  refuseNoFrames(wav);
  const tables = wav.float || wav.bits > 16 ? null : await sampleTables(context);
  const audio = context.createBuffer(wav.channels, wav.frames, wav.sampleRate);
  const channels = Array.from({ length: wav.channels }, (_, c) => audio.getChannelData(c));
  // The channels are written from end to end below; the reader can make that cheaper.
  for (const channel of channels) reader.prepare?.(channel);
  const framesPerPiece = Math.max(1, Math.floor(pieceBytes / wav.blockAlign));
  const pieces = [0, 1].map(() => new Uint8Array(Math.min(framesPerPiece, wav.frames) * wav.blockAlign));
  const readPiece = (index, first) => {
    const frames = Math.min(framesPerPiece, wav.frames - first);
    const into = pieces[index].subarray(0, frames * wav.blockAlign);
    return reader.read(wav.dataOffset + first * wav.blockAlign, into).then(() => ({ into, frames }));
  };
  let next = readPiece(0, 0);
  try {
    for (let first = 0, index = 0; first < wav.frames; first += framesPerPiece, index = 1 - index) {
      const { into, frames } = await next;
      next = null;
      if (abandoned()) return null;
      if (first + frames < wav.frames) next = readPiece(1 - index, first + frames);
      const piece = { ...wav, dataOffset: 0, frames };
      const views = channels.map((channel) => channel.subarray(first, first + frames));
      await convertInSteps(piece, into, views, tables, { since: performance.now() });
    }
  } finally {
    // A read still under way when the conversion stops has nobody left to hear how it ends.
    next?.catch(() => {});
  }
  return audio;
}
