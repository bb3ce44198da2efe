// Audio > Output of the real application, driven with the keyboard as a user would: F10 opens the
// first menu, Left twice goes round to Audio (just before Help, the last), Right opens Output.
import { waitUntil } from "./app-session.js";

// Chooses the `index`th item of Audio > Output (0 is "System default", then the devices in the
// sound server's order) in the app's main window.
export async function chooseOutput(app, index) {
  await app.focus(await app.mainWindow());
  await app.xdotool("key", "F10");
  await app.waitForMenu();
  await app.xdotool("key", "Left", "Left", "Down", "Right");
  await waitUntil(async () => (await app.otherWindows()).filter((w) => w.width < 400).length >= 2,
    { message: "Audio > Output open" });
  await app.xdotool("key", ...Array(index).fill("Down"), "Return");
  await app.waitForNoMenu();
}
