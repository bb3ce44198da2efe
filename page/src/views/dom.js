// DOM helpers shared by the board's views and the settings dialog.

export const byId = (id) => document.getElementById(id);

// Writes a text only when it differs from the one shown, so an unchanged value costs no layout;
// answers whether it wrote. A missing element is skipped.
export function setText(element, text) {
  if (!element || element.textContent === text) return false;
  element.textContent = text;
  return true;
}

// Widths in pixels of elements whose size matters to a drawing (sliders, meter tracks), kept by an
// observer rather than read while drawing: a read after the drawing's own writes would force a
// layout in every frame. 0 until known.
const widths = new WeakMap();
const resizes = typeof ResizeObserver === "function"
  ? new ResizeObserver((entries) => {
    for (const entry of entries) widths.set(entry.target, entry.contentRect.width);
  })
  : null;

export function observedWidth(element) {
  if (!widths.has(element)) {
    widths.set(element, 0);
    resizes?.observe(element);
  }
  return widths.get(element);
}
