// The six band cards under the equalizer graph. Each card edits the very record it was built
// from, so a rebuild after a drag or an opening shows the record's current values.
import { EQ_FREQ_RANGE, EQ_GAIN_RANGE, EQ_Q_RANGE } from "../../engine/settings.js";
import { parseEqValue, shortestDecimal } from "../control-values.js";
import { dialogElements as els } from "../elements.js";
import { drawEqCurve } from "./renderer.js";

const FREQ = ["Freq", "freq", ...EQ_FREQ_RANGE, 10];
const Q = ["Q", "q", ...EQ_Q_RANGE, 0.1];
const GAIN = ["Gain", "gain", ...EQ_GAIN_RANGE, 1];
const SHELF_OPTIONS = { lowshelf: "LowShelf", highshelf: "HighShelf" };

// [title, switch id suffix or null, shelf type or null, fields], in card order.
function cardTable(eq) {
  return [
    ["HP", eq.hp, "hp", null, [FREQ, Q]],
    ["B1", eq.bands[0], null, "lowshelf", [FREQ, Q, GAIN]],
    ["B2", eq.bands[1], null, null, [FREQ, Q, GAIN]],
    ["B3", eq.bands[2], null, null, [FREQ, Q, GAIN]],
    ["B4", eq.bands[3], null, "highshelf", [FREQ, Q, GAIN]],
    ["LP", eq.lp, "lp", null, [FREQ, Q]],
  ];
}

function element(tag, className, props = {}) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  return Object.assign(node, props);
}

function spacer(style) {
  const node = element("div");
  node.style.cssText = style;
  return node;
}

function bandSwitch(name, record, onSwitch) {
  const wrapper = element("div", "form-check form-switch p-0 m-0");
  wrapper.style.minHeight = "0";
  const input = element("input", "form-check-input", { type: "checkbox", id: `eq-toggle-${name}`, checked: Boolean(record.enabled) });
  input.style.cssText = "margin-left: 0; width: 1.8em; height: 0.9em";
  input.addEventListener("change", () => onSwitch(input.checked));
  wrapper.append(input);
  return wrapper;
}

function typeSelect(record, shelf, onChange) {
  const select = element("select", "form-select eq-type-select");
  for (const [value, text] of [["peaking", "Peaking"], [shelf, SHELF_OPTIONS[shelf]]]) {
    // With no option matching the stored type, the first one shows.
    select.append(element("option", "", { value, textContent: text, selected: value === record.type }));
  }
  select.addEventListener("change", () => {
    record.type = select.value;
    onChange();
  });
  return select;
}

function field([label, key, min, max, step], record, onChange) {
  const row = element("div", "eq-param-row");
  const input = element("input", "form-control eq-param-input", { type: "number", min, max, step, value: shortestDecimal(record[key]) });
  // The limits bound only the step arrows; a typed value is stored as it is, and the filter node
  // holds it to its own range.
  input.addEventListener("input", () => {
    const value = parseEqValue(input.value);
    if (value === null) return;
    record[key] = value;
    onChange();
  });
  row.append(element("span", "eq-param-label", { textContent: label }), input);
  return row;
}

export function generateEqControls(slot) {
  const container = els.eqControls;
  if (!container) return;
  container.replaceChildren();
  container.className = "eq-grid";
  const changed = () => {
    slot.applySettings();
    drawEqCurve();
  };
  for (const [title, record, switchName, shelf, fields] of cardTable(slot.settings.eq)) {
    const card = element("div", "eq-band-card");
    const header = element("div", "eq-band-header");
    header.append(element("span", "eq-band-title", { textContent: title }));
    if (switchName) {
      header.append(bandSwitch(switchName, record, (on) => {
        record.enabled = on;
        // The high-pass and low-pass are in the chain only while enabled.
        slot.updateConnections();
        changed();
      }));
    } else {
      header.append(spacer("width: 1.8em"));
    }
    card.append(header);
    card.append(shelf ? typeSelect(record, shelf, changed) : spacer("height: 24px"));
    for (const row of fields) card.append(field(row, record, changed));
    // Keeps the two-field cards' lines level with the three-field ones.
    if (switchName) card.append(spacer("height: 31px"));
    container.append(card);
  }
}
