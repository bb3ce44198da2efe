// Stands in for the board page's script in engine tests: starts the real page from its source
// modules, then hands the tests the engine's own modules (the same instances the board uses),
// records of what the engine asked of the audio graph, and a few helpers.
import "/src/main.js";
import { state } from "/src/state.js";
import { SoundSlot } from "/src/engine/sound-slot.js";
import { fireCue, stopAllCues } from "/src/engine/cues.js";
import { startMeterLoop, updateFrame } from "/src/engine/meter-loop.js";
import { setDialogHooks } from "/src/engine/hooks.js";
import { showSlotOnCard } from "/src/views/card.js";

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

// Answers `run()` with the engine on `context` (an offline one, say) in place of the board's, and
// puts the board's back however `run` ends, so no later test plays into a finished render.
async function withAudioContext(context, run) {
  const boardContext = state.audioContext;
  state.audioContext = context;
  try {
    return await run();
  } finally {
    state.audioContext = boardContext;
  }
}

// The board's first `n` slots, adding slots through the add-slot card as needed. Given the
// context the engine is on inside withAudioContext, those slots are replaced by new ones on it,
// each shown on the card of the slot it replaces.
function addSlots(n, context) {
  while (state.slots.length < n) document.querySelector(".add-slot-card").click();
  if (context) {
    if (state.audioContext !== context) throw new Error("slots on another context need withAudioContext");
    for (let i = 0; i < n; i += 1) {
      state.slots[i] = new SoundSlot(i);
      showSlotOnCard(state.slots[i], document.getElementById(`slot-card-${i}`));
    }
  }
  return state.slots.slice(0, n);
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

function deepAssign(target, patch) {
  for (const [key, value] of Object.entries(patch)) {
    if (value && typeof value === "object" && !Array.isArray(value)) deepAssign(target[key], value);
    else if (Array.isArray(value)) value.forEach((item, i) => item && deepAssign(target[key][i], item));
    else target[key] = value;
  }
}

const rms = (data, from) => {
  let sum = 0;
  for (let i = from; i < data.length; i += 1) sum += data[i] * data[i];
  return Math.sqrt(sum / (data.length - from));
};

// Renders a tone through a fresh slot (outside the board) set up by `patch` (merged into its
// settings, then rewired and applied) and the switches, offline. Levels are measured after the
// first 0.1 s, once filters and compressor have settled.
async function renderTone({ frequency = 1000, seconds = 0.6, amplitude = 0.5, patch = {}, compressor, eq }) {
  const context = new OfflineAudioContext(1, Math.round(seconds * 44100), 44100);
  return withAudioContext(context, async () => {
    const slot = new SoundSlot(0);
    deepAssign(slot.settings, patch);
    slot.updateConnections();
    slot.applySettings();
    if (compressor !== undefined) slot.toggleCompressor(compressor);
    if (eq !== undefined) slot.toggleEq(eq);
    slot.buffer = sine(context, seconds, frequency, amplitude);
    slot.play();
    const input = slot.buffer.getChannelData(0);
    const output = (await context.startRendering()).getChannelData(0);
    let maxDiff = 0;
    for (let i = 0; i < output.length; i += 1) maxDiff = Math.max(maxDiff, Math.abs(output[i] - input[i]));
    const settle = Math.round(0.1 * 44100);
    window.engine.lastSlot = slot;
    return { inRms: rms(input, settle), outRms: rms(output, settle), maxDiff };
  });
}

window.engine = {
  state,
  SoundSlot,
  fireCue,
  stopAllCues,
  startMeterLoop,
  updateFrame,
  setDialogHooks,
  starts,
  automation,
  withAudioContext,
  addSlots,
  positionRamp,
  sine,
  renderTone,
  el: (id) => document.getElementById(id),
};
