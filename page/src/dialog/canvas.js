// Helpers shared by the dialog's canvas editors.

// Matches the bitmap to the element's displayed size before a drawing, one bitmap pixel per CSS
// pixel. The height is taken only together with a width change; `fallbackHeight` stands in when
// the element reports none (a canvas whose dialog is not laid out yet).
function fitCanvas(canvas, fallbackHeight = 0) {
  const width = canvas.clientWidth;
  if (canvas.width !== width) {
    canvas.width = width;
    canvas.height = canvas.clientHeight || fallbackHeight;
  }
  return canvas.getContext("2d");
}

// Starts a drawing on `canvas`: fitted (see fitCanvas), cleared and, given a `background`, filled
// with it; answers the context and the bitmap's size.
export function startDrawing(canvas, { fallbackHeight = 0, background = null } = {}) {
  const ctx = fitCanvas(canvas, fallbackHeight);
  const { width: w, height: h } = canvas;
  ctx.clearRect(0, 0, w, h);
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, w, h);
  }
  return { ctx, w, h };
}

// A pointer position relative to the top-left of the element's box.
export function pointerIn(element, event) {
  const box = element.getBoundingClientRect();
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}
