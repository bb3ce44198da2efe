// Draws the equalizer graph: grid, frequency labels, the live spectrum of the slot's processed
// signal, the combined response of the filters in the chain, and their handles.
import { startDrawing } from "../canvas.js";
import { eqHandles, mapEqDbToY, mapFreqToX, mapXToFreq, MAX_FREQ, MIN_FREQ } from "./mapping.js";

const GRID = "#dee2e6";
const LABEL = "#6c757d";
const SPECTRUM = "rgba(65, 1, 139, 0.16)";
const CURVE_ON = "#212529";
const CURVE_OFF = "#ced4da";
const HANDLE = "#ffc107";
const HANDLE_LABEL = "#212529";
const FONT = "10px JetBrains Mono";
const GRID_DB = [-20, -10, 0, 10, 20];
const GRID_FREQS = [
  [100, "100"],
  [1000, "1k"],
  [10000, "10k"],
];
const HANDLE_RADIUS = 5;

// Arrays reused from frame to frame: the graph is redrawn on every animation frame while the
// equalizer is on.
const buffers = { width: -1, probes: null, magnitude: null, filter: null, phase: null, spectrum: new Uint8Array(0) };

function probesFor(w) {
  if (buffers.width !== w) {
    buffers.width = w;
    buffers.probes = new Float32Array(w);
    for (let i = 0; i < w; i += 1) buffers.probes[i] = mapXToFreq(i, w);
    buffers.magnitude = new Float32Array(w);
    buffers.filter = new Float32Array(w);
    buffers.phase = new Float32Array(w);
  }
  return buffers;
}

// The filters that are in the chain while the equalizer is on.
function activeFilters(slot) {
  const { eq } = slot.settings;
  const { hp, lp, bands } = slot.eqNodes;
  return [...(eq.hp.enabled ? [hp] : []), ...(eq.lp.enabled ? [lp] : []), ...bands];
}

function drawSpectrum(ctx, analyser, w, h) {
  if (buffers.spectrum.length !== analyser.frequencyBinCount) {
    buffers.spectrum = new Uint8Array(analyser.frequencyBinCount);
  }
  const bins = buffers.spectrum;
  analyser.getByteFrequencyData(bins);
  const binWidth = analyser.context.sampleRate / analyser.fftSize;
  ctx.beginPath();
  ctx.moveTo(0, h);
  for (let i = 0; i < bins.length; i += 1) {
    const freq = i * binWidth;
    if (freq < MIN_FREQ) continue;
    if (freq > MAX_FREQ) break;
    ctx.lineTo(mapFreqToX(freq, w), h - (bins[i] / 255) * h);
  }
  ctx.lineTo(w, h);
  ctx.closePath();
  ctx.fillStyle = SPECTRUM;
  ctx.fill();
}

function drawResponse(ctx, slot, enabled, w, h) {
  const { probes, magnitude, filter, phase } = probesFor(w);
  magnitude.fill(1);
  if (enabled) {
    for (const node of activeFilters(slot)) {
      node.getFrequencyResponse(probes, filter, phase);
      for (let i = 0; i < w; i += 1) magnitude[i] *= filter[i];
    }
  }
  ctx.beginPath();
  for (let i = 0; i < w; i += 1) {
    const y = mapEqDbToY(20 * Math.log10(magnitude[i]), h);
    if (i === 0) ctx.moveTo(i, y);
    else ctx.lineTo(i, y);
  }
  ctx.strokeStyle = enabled ? CURVE_ON : CURVE_OFF;
  ctx.lineWidth = 2;
  ctx.stroke();
}

export function drawEqCurve(dialog) {
  const canvas = dialog.els.eq;
  if (!canvas) return;
  const { ctx, w, h } = startDrawing(canvas);
  const { slot } = dialog;
  if (!slot) return;
  const { eqEnabled, eq } = slot.settings;

  ctx.beginPath();
  for (const db of GRID_DB) {
    const y = mapEqDbToY(db, h);
    ctx.moveTo(0, y);
    ctx.lineTo(w, y);
  }
  for (const [freq] of GRID_FREQS) {
    const x = mapFreqToX(freq, w);
    ctx.moveTo(x, 0);
    ctx.lineTo(x, h);
  }
  ctx.strokeStyle = GRID;
  ctx.lineWidth = 1;
  ctx.stroke();

  ctx.fillStyle = LABEL;
  ctx.font = FONT;
  for (const [freq, text] of GRID_FREQS) ctx.fillText(text, mapFreqToX(freq, w), h - 2);

  if (eqEnabled) drawSpectrum(ctx, slot.analyser, w, h);
  drawResponse(ctx, slot, eqEnabled, w, h);
  if (!eqEnabled) return;

  for (const { freq, gain, label } of eqHandles(eq)) {
    const x = mapFreqToX(freq, w);
    const y = mapEqDbToY(gain, h);
    ctx.beginPath();
    ctx.arc(x, y, HANDLE_RADIUS, 0, 2 * Math.PI);
    ctx.fillStyle = HANDLE;
    ctx.fill();
    ctx.fillStyle = HANDLE_LABEL;
    ctx.fillText(label, x + 8, y);
  }
}
