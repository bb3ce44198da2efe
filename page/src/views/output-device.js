// Where the sound goes, as the host tells it: the device in use shows under the master level
// ("No sound output" while nothing can play the sound), a change the operator must know of (the
// chosen device gone, back again, no sound server) becomes a notice, and Audio > Test tone plays a
// short quiet tone through the board's output.
import { invoke, listen } from "../bridge.js";
import { byId, setText } from "./dom.js";

const TEST_TONE = { hz: 440, seconds: 0.5, gain: 0.1 };

function playTestTone(board) {
  const context = board.audioContext;
  if (context.state === "suspended") context.resume().catch(() => {});
  const tone = context.createOscillator();
  const gain = context.createGain();
  const now = context.currentTime;
  tone.frequency.value = TEST_TONE.hz;
  gain.gain.setValueAtTime(0, now);
  gain.gain.linearRampToValueAtTime(TEST_TONE.gain, now + 0.02);
  gain.gain.setValueAtTime(TEST_TONE.gain, now + TEST_TONE.seconds - 0.05);
  gain.gain.linearRampToValueAtTime(0, now + TEST_TONE.seconds);
  tone.connect(gain);
  gain.connect(board.output);
  tone.addEventListener("ended", () => gain.disconnect());
  tone.start(now);
  tone.stop(now + TEST_TONE.seconds);
}

export function showOutputDevice(board) {
  const shown = byId("output-device");
  const draw = (device) => {
    if (!device || typeof device !== "object") return;
    // No device playing: no sound server answers (or it has no device), and the board is silent.
    const silent = device.name === null;
    let text = "System default";
    if (silent) text = "No sound output";
    else if (typeof device.description === "string" && device.description !== "") text = device.description;
    setText(shown, text);
    if (shown) shown.title = silent ? "No sound server or device: the board plays silently" : `Output: ${text}`;
    shown?.classList.toggle("text-danger", silent);
    // A notice of a device playing (back again) is news; of none playing, a failure.
    if (typeof device.notice === "string" && device.notice !== "") board.notify(device.notice, { kind: !silent && device.available !== false ? "info" : "error" });
  };
  listen("output-device", ({ payload }) => draw(payload)).catch((error) => console.warn("Output device events are not available:", error));
  listen("request-test-tone", () => playTestTone(board)).catch((error) => console.warn("The test tone is not available:", error));
  invoke("output_device")
    .then((device) => draw(device && { ...device, notice: undefined }))
    .catch((error) => console.warn("The output device is not known:", error));
}
