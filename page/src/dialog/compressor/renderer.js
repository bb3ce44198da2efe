// Draws the edited slot's compressor curve, threshold handle and its label.
import { startDrawing } from "../canvas.js";
import { handleLabel, mapDbToX, mapDbToY, mapXToDb, outputLevel } from "./mapping.js";

const GRID = "#dee2e6";
const CURVE_ON = "#212529";
const CURVE_OFF = "#ced4da";
const HANDLE = "#ffc107";
const LABEL = "#212529";
const GRID_LEVELS = [0, -20, -40, -60, -80, -100];
const HANDLE_RADIUS = 6;

export function drawCompressionCurve(dialog) {
  const canvas = dialog.els.compressor;
  if (!canvas) return;
  // No fill: the element's own background shows through.
  const { ctx, w, h } = startDrawing(canvas);
  const { slot } = dialog;
  if (!slot) return;
  const { compressor, compressorEnabled } = slot.settings;

  ctx.beginPath();
  for (const db of GRID_LEVELS) {
    const x = mapDbToX(db, w);
    const y = mapDbToY(db, h);
    ctx.moveTo(x, 0);
    ctx.lineTo(x, h);
    ctx.moveTo(0, y);
    ctx.lineTo(w, y);
  }
  ctx.strokeStyle = GRID;
  ctx.lineWidth = 1;
  ctx.stroke();

  ctx.beginPath();
  for (let x = 0; x < w; x += 1) {
    const y = mapDbToY(outputLevel(mapXToDb(x, w), compressor), h);
    if (x === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  }
  ctx.strokeStyle = compressorEnabled ? CURVE_ON : CURVE_OFF;
  ctx.lineWidth = 2;
  ctx.stroke();

  const hx = mapDbToX(compressor.threshold, w);
  const hy = mapDbToY(compressor.threshold + compressor.outGain, h);
  ctx.beginPath();
  ctx.arc(hx, hy, HANDLE_RADIUS, 0, 2 * Math.PI);
  ctx.fillStyle = HANDLE;
  ctx.fill();

  ctx.fillStyle = LABEL;
  ctx.font = "10px JetBrains Mono";
  ctx.fillText(handleLabel(slot.getReduction(), compressor.threshold), hx + 8, hy);
}
