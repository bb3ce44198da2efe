// A soak of the settings dialog in the real application at 800 x 600, for crashes of the web
// engine: each cycle opens slot 1's settings, scrolls the dialog with the mouse wheel, switches
// the compressor and the equalizer on, drags on both graphs and the waveform, plays the slot and
// closes the dialog. Counts the web process ends the host reports. Not part of the tests (it
// runs for minutes). Run: node bench/e2e/dialog-soak-app.js [cycles] (after the build); the
// rendering is the host's own choice unless TREVALO_GL_COMPOSITING is set.
import { launchAttachableApp, waitUntil } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";

const CYCLES = Number(process.argv[2] || 300);
const env = process.env.TREVALO_GL_COMPOSITING ? { TREVALO_GL_COMPOSITING: process.env.TREVALO_GL_COMPOSITING } : {};

const files = tempFolder("trevalo-soak-");
const app = await launchAttachableApp({ env });
const ends = () => (app.stderr().match(/the page's web process ended/g) || []).length;
try {
  const clip = makeClipFile(files.dir, "loud.wav", { seconds: 6, amplitude: 0.9 });
  const main = await app.mainWindow();
  await app.xdotool("windowsize", main, 800, 625);
  const session = () => app.session();
  const ready = async () => {
    await waitUntil(async () => {
      try {
        return await session().execute(() => window.innerWidth === 800 && Boolean(window.trevaloPage?.state));
      } catch {
        await app.attach().catch(() => {});
        return false;
      }
    }, { timeoutMs: 30_000, message: "the board page at 800 px" });
    await session().executeAsync(async (path) => {
      const slot = window.trevaloPage.state.slots[0];
      if (!slot.buffer) await slot.loadFile(path);
    }, clip);
  };
  await ready();
  console.log(`${CYCLES} dialog cycles at 800 x 600; ${app.stderr().match(/trevalo: rendering.*/)?.[0] ?? ""}`);
  const started = Date.now();
  for (let cycle = 1; cycle <= CYCLES; cycle += 1) {
    const before = ends();
    try {
      await session().executeAsync(async () => {
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        const modal = document.getElementById("settingsModal");
        const shown = new Promise((resolve) => modal.addEventListener("shown.bs.modal", resolve, { once: true }));
        document.querySelector("#slot-card-0 .btn-settings-full").click();
        await shown;
        for (const id of ["modal-comp-toggle", "modal-eq-toggle"]) {
          const toggle = document.getElementById(id);
          if (!toggle.checked) toggle.click();
        }
        window.trevaloPage.state.slots[0].play();
        const drag = async (id) => {
          const canvas = document.getElementById(id);
          canvas.scrollIntoView({ block: "center" });
          const box = canvas.getBoundingClientRect();
          const at = (fx) => ({ clientX: box.left + box.width * fx, clientY: box.top + box.height / 2, bubbles: true, buttons: 1 });
          canvas.dispatchEvent(new MouseEvent("mousedown", at(0.3)));
          for (let i = 0; i < 6; i += 1) {
            window.dispatchEvent(new MouseEvent("mousemove", at(0.3 + i * 0.08)));
            await frame();
          }
          window.dispatchEvent(new MouseEvent("mouseup", at(0.8)));
        };
        for (const id of ["waveform-canvas", "compressor-canvas", "eq-canvas"]) await drag(id);
      });
      // The wheel over the dialog, as a hand scrolls it.
      await app.xdotool("mousemove", "--window", main, 400, 400);
      for (const button of ["5", "5", "5", "5", "4", "4", "5", "4", "4", "4"]) await app.xdotool("click", button);
      await session().executeAsync(async () => {
        const modal = document.getElementById("settingsModal");
        const hidden = new Promise((resolve) => modal.addEventListener("hidden.bs.modal", resolve, { once: true }));
        window.bootstrap.Modal.getInstance(modal).hide();
        await hidden;
        window.trevaloPage.state.slots[0].stop();
      });
    } catch (error) {
      if (ends() === before) throw error;
    }
    if (ends() > before) {
      console.log(`cycle ${cycle}: the web process ended`);
      await ready();
    }
    if (cycle % 50 === 0) console.log(`  ${cycle} cycles, ${ends()} web process ends, ${((Date.now() - started) / 1000).toFixed(0)} s`);
  }
  console.log(`${CYCLES} cycles: ${ends()} web process ends`);
} finally {
  await app.close();
  files.cleanup();
}
