// The waveform editor's view: one for the dialog, not per slot. Zoom and centre are loaded from
// the edited slot when the dialog opens and written back when they change.
import { DEFAULT_ZOOM, DEFAULT_ZOOM_CENTER } from "../../engine/settings.js";

export function createWaveformView() {
  return {
    zoom: DEFAULT_ZOOM,
    center: DEFAULT_ZOOM_CENTER,
    isDragging: false,
    // null, "create", "resizeStart" or "resizeEnd".
    dragMode: null,
    dragStartX: 0,
    dragEndX: 0,
    // The region edge within the pointer's reach, drawn highlighted: null, "start" or "end".
    hoverEdge: null,
  };
}
