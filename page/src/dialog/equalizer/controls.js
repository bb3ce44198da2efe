// The six band cards under the equalizer graph. Each card edits its filter of the edited slot's
// record through the slot, so a rebuild after a drag or an opening shows the current values.
import { EQ_FREQ_RANGE, EQ_GAIN_RANGE, EQ_Q_RANGE } from "../../engine/settings.js";
import { parseEqValue, shortestDecimal } from "../control-values.js";

const FREQ = ["Freq", "freq", ...EQ_FREQ_RANGE, 10];
const Q = ["Q", "q", ...EQ_Q_RANGE, 0.1];
const GAIN = ["Gain", "gain", ...EQ_GAIN_RANGE, 1];
const SHELF_OPTIONS = { lowshelf: "LowShelf", highshelf: "HighShelf" };

// The settings patch that writes `values` into band `index`, or into the "hp" or "lp" filter.
function filterPatch(filter, values) {
  if (typeof filter === "string") return { eq: { [filter]: values } };
  const bands = [];
  bands[filter] = values;
  return { eq: { bands } };
}

// [title, filter (a band's index, or "hp" or "lp"), switch id suffix or null, shelf type or null,
// fields], in card order.
const CARDS = [
  ["HP", "hp", "hp", null, [FREQ, Q]],
  ["B1", 0, null, "lowshelf", [FREQ, Q, GAIN]],
  ["B2", 1, null, null, [FREQ, Q, GAIN]],
  ["B3", 2, null, null, [FREQ, Q, GAIN]],
  ["B4", 3, null, "highshelf", [FREQ, Q, GAIN]],
  ["LP", "lp", "lp", null, [FREQ, Q]],
];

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

function bandSwitch(name, record, change) {
  const wrapper = element("div", "form-check form-switch p-0 m-0");
  wrapper.style.minHeight = "0";
  const input = element("input", "form-check-input", { type: "checkbox", id: `eq-toggle-${name}`, checked: Boolean(record.enabled) });
  input.style.cssText = "margin-left: 0; width: 1.8em; height: 0.9em";
  input.addEventListener("change", () => change({ enabled: input.checked }));
  wrapper.append(input);
  return wrapper;
}

function typeSelect(record, shelf, change) {
  const select = element("select", "form-select eq-type-select");
  for (const [value, text] of [["peaking", "Peaking"], [shelf, SHELF_OPTIONS[shelf]]]) {
    // With no option matching the stored type, the first one shows.
    select.append(element("option", "", { value, textContent: text, selected: value === record.type }));
  }
  select.addEventListener("change", () => change({ type: select.value }));
  return select;
}

function field([label, key, min, max, step], record, change) {
  const row = element("div", "eq-param-row");
  const input = element("input", "form-control eq-param-input", { type: "number", min, max, step, value: shortestDecimal(record[key]) });
  // The limits bound only the step arrows; a typed value is stored as it is, and the filter node
  // holds it to its own range.
  input.addEventListener("input", () => {
    const value = parseEqValue(input.value);
    if (value !== null) change({ [key]: value });
  });
  row.append(element("span", "eq-param-label", { textContent: label }), input);
  return row;
}

export function generateEqControls(dialog) {
  const container = dialog.els.eqControls;
  const { slot } = dialog;
  if (!container || !slot) return;
  container.replaceChildren();
  container.className = "eq-grid";
  const { eq } = slot.settings;
  for (const [title, filter, switchName, shelf, fields] of CARDS) {
    const record = typeof filter === "string" ? eq[filter] : eq.bands[filter];
    const change = (values) => slot.update(filterPatch(filter, values));
    const card = element("div", "eq-band-card");
    const header = element("div", "eq-band-header");
    header.append(element("span", "eq-band-title", { textContent: title }));
    if (switchName) {
      // The high-pass and low-pass are in the chain only while enabled.
      header.append(bandSwitch(switchName, record, change));
    } else {
      header.append(spacer("width: 1.8em"));
    }
    card.append(header);
    card.append(shelf ? typeSelect(record, shelf, change) : spacer("height: 24px"));
    for (const row of fields) card.append(field(row, record, change));
    // Keeps the two-field cards' lines level with the three-field ones.
    if (switchName) card.append(spacer("height: 31px"));
    container.append(card);
  }
}
