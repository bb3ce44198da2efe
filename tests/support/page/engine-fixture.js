// Stands in for the board page's script in engine tests: starts the real page from its source
// modules, then hands the tests the page's board, the engine's own classes, records of what the
// engine asked of the audio graph, and a few helpers.
import "/src/main.js";
import { Board } from "/src/engine/board.js";
import { CardView } from "/src/views/card.js";

const { board } = window.trevaloPage;

// Every source start and every automation call on a parameter, in call order.
const starts = [];
const automation = [];
const realStart = AudioBufferSourceNode.prototype.start;
AudioBufferSourceNode.prototype.start = function start(...args) {
  starts.push({ source: this, when: args[0], offset: args[1], duration: args[2], at: performance.now() });
  return realStart.apply(this, args);
};
for (const method of ["setValueAtTime", "linearRampToValueAtTime"]) {
  const real = AudioParam.prototype[method];
  AudioParam.prototype[method] = function automate(value, time) {
    automation.push({ param: this, method, value, time });
    return real.call(this, value, time);
  };
}

// The board's first `n` slots, adding slots through the add-slot card as needed.
function addSlots(n) {
  while (board.slots.length < n) document.querySelector(".add-slot-card").click();
  return board.slots.slice(0, n);
}

// A board of its own on `context` (an offline one, say) with `n` slots, each drawn on the card of
// the page's slot of the same id, so a test reads a render's progress on real cards.
function boardOnCards(context, n = 1) {
  const offline = new Board(context);
  const times = { shown: "elapsed", switch() {} };
  for (let i = 0; i < n; i += 1) new CardView(offline, offline.addSlot(), document.getElementById(`slot-card-${i}`), times);
  return offline;
}

// A buffer whose every sample tells its own clip position (value = seconds / 10), so a rendered
// output shows which part of the clip played.
function positionRamp(context, seconds) {
  const buffer = context.createBuffer(1, Math.round(seconds * context.sampleRate), context.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < data.length; i += 1) data[i] = i / context.sampleRate / 10;
  return buffer;
}

function sine(context, seconds, frequency, amplitude = 0.5) {
  const buffer = context.createBuffer(1, Math.round(seconds * context.sampleRate), context.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < data.length; i += 1) {
    data[i] = amplitude * Math.sin((2 * Math.PI * frequency * i) / context.sampleRate);
  }
  return buffer;
}

const rms = (data, from) => {
  let sum = 0;
  for (let i = from; i < data.length; i += 1) sum += data[i] * data[i];
  return Math.sqrt(sum / (data.length - from));
};

// A board of its own on an offline context, with `n` slots: what a test renders there plays into
// no other test's output.
function offlineBoard(seconds, n = 1, sampleRate = 44100) {
  const offline = new Board(new OfflineAudioContext(1, Math.round(seconds * sampleRate), sampleRate));
  for (let i = 0; i < n; i += 1) offline.addSlot();
  return offline;
}

// Renders a tone through a slot of a board of its own, set up by `patch` (see SoundSlot.update)
// and the switches, offline. Levels are measured after the first 0.1 s, once filters and
// compressor have settled.
async function renderTone({ frequency = 1000, seconds = 0.6, amplitude = 0.5, patch = {}, compressor, eq }) {
  const offline = offlineBoard(seconds);
  const context = offline.audioContext;
  const [slot] = offline.slots;
  slot.update(patch);
  if (compressor !== undefined) slot.update({ compressorEnabled: compressor });
  if (eq !== undefined) slot.update({ eqEnabled: eq });
  slot.buffer = sine(context, seconds, frequency, amplitude);
  slot.play();
  const input = slot.buffer.getChannelData(0);
  const output = (await context.startRendering()).getChannelData(0);
  let maxDiff = 0;
  for (let i = 0; i < output.length; i += 1) maxDiff = Math.max(maxDiff, Math.abs(output[i] - input[i]));
  const settle = Math.round(0.1 * 44100);
  window.engine.lastSlot = slot;
  return { inRms: rms(input, settle), outRms: rms(output, settle), maxDiff };
}

window.engine = {
  board,
  state: window.trevaloPage.state,
  Board,
  starts,
  automation,
  offlineBoard,
  boardOnCards,
  addSlots,
  positionRamp,
  sine,
  renderTone,
  el: (id) => document.getElementById(id),
};
