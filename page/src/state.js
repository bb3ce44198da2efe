// Page-global state that the engine and the views share. One object, so every module reads and
// writes the same fields through its import.
export const state = {
  // The single audio context every slot's nodes belong to; made once at start-up.
  audioContext: null,
  // SoundSlot objects in id order: slot N is element N. Only ever appended to.
  slots: [],
  // Id of the slot whose settings dialog was opened last; stays set after the dialog closes.
  currentSlotId: null,
  // Id of the slot whose card waits for a key press to bind, or null.
  recordingKeySlotId: null,
};

// Creates the page's audio context on the first call and returns that same context afterwards,
// so every slot mixes into one destination.
export function createAudioContext() {
  if (!state.audioContext) {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    state.audioContext = new AudioContextClass();
  }
  return state.audioContext;
}
