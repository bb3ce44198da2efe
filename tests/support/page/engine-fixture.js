// Loads the slot engine from source into a bare document and gives engine tests what they need:
// slots with cards, a choice of audio context, and records of what the engine asked the audio
// graph to do.
import { createAudioContext, state } from "/src/state.js";
import { SoundSlot } from "/src/engine/sound-slot.js";
import { startMeterLoop, updateFrame, updateSlotDurationUi } from "/src/engine/meter-loop.js";
import { setDialogHooks } from "/src/engine/hooks.js";

// A card holding only the elements the engine writes, with the board's ids and initial state.
function cardMarkup(i) {
  return `
    <span id="slot-name-mini-${i}">Empty</span>
    <div id="slot-name-${i}">Empty</div>
    <span id="slot-time-elapsed-${i}">0:00</span>
    <span id="slot-time-total-${i}">0:00</span>
    <input type="range" id="slot-seek-${i}" min="0" value="0" step="0.1" disabled />
    <span id="slot-gr-val-${i}">0.0 dB</span>
    <input type="checkbox" id="slot-comp-toggle-${i}" />
    <div id="slot-meter-${i}" style="width: 0%"></div>`;
}

function createSlot(i) {
  const slot = new SoundSlot(i);
  state.slots.push(slot);
  const card = document.createElement("div");
  card.className = "card slot-card";
  card.id = `slot-card-${i}`;
  card.innerHTML = cardMarkup(i);
  document.getElementById("slots-container").append(card);
  return slot;
}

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

// Renders a tone through a fresh slot set up by `patch` (merged into its settings, then rewired
// and applied) and the switches, offline. Levels are measured after the first 0.1 s, once
// filters and compressor have settled.
async function renderTone({ frequency = 1000, seconds = 0.6, amplitude = 0.5, patch = {}, compressor, eq }) {
  const context = new OfflineAudioContext(1, Math.round(seconds * 44100), 44100);
  state.audioContext = context;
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
}

window.engine = {
  state,
  SoundSlot,
  startMeterLoop,
  updateFrame,
  updateSlotDurationUi,
  setDialogHooks,
  starts,
  automation,
  positionRamp,
  sine,
  renderTone,
  deepAssign,
  // Slots 0 .. n-1 with cards, on the page's realtime context unless one is given.
  addSlots(n, context = createAudioContext()) {
    state.audioContext = context;
    const added = [];
    for (let i = 0; i < n; i += 1) added.push(createSlot(state.slots.length));
    return added;
  },
  el: (id) => document.getElementById(id),
};
