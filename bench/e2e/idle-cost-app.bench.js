// CPU use of the real application (host process and the web engine's processes below it) with
// the settings dialog closed, measured from /proc over 20 s: an empty board of 8 slots, a board
// of 64 loaded slots with none playing, with 1 and with 8 playing; with the rendering the host
// chooses, then with GL compositing forced on.
// Prints figures; asserts nothing. Run: node bench/e2e/idle-cost-app.bench.js (after the build).
import { startAppSession } from "../../tests/support/app-session.js";
import { cpuOver } from "./process-cpu.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";

const SECONDS = Number(process.env.IDLE_SECONDS || 20);
// Percent of one core over `seconds`, in all and per process name.
async function cpuText(root, seconds) {
  const { total, byName } = await cpuOver(root, seconds);
  const names = Object.entries(byName).map(([name, percent]) => `${name} ${percent.toFixed(2)}%`).join(", ");
  return `${total.toFixed(2)}% of a core (${names})`;
}

// Plays the first `count` slots at once: firing a cue stops every other one, playing a slot
// stops none.
function playTogether(count) {
  const { state } = window.trevaloPage;
  for (const slot of state.slots) slot.stop();
  for (const slot of state.slots.slice(0, count)) slot.play();
}

// The rendering the host chooses for this machine, and GL compositing forced on beside it.
const MODES = [
  ["rendering as chosen for this machine", {}],
  ["GL compositing forced on (TREVALO_GL_COMPOSITING=on)", { TREVALO_GL_COMPOSITING: "on" }],
];

const files = tempFolder("trevalo-bench-idle-");
try {
  const clip = makeClipFile(files.dir, "cue.wav", { seconds: 3, amplitude: 0.9 });
  for (const [label, env] of MODES) {
    const app = await startAppSession({ env });
    try {
      const { session } = app;
      // Settle after start-up.
      await new Promise((resolve) => setTimeout(resolve, 3000));
      console.log(`CPU over ${SECONDS} s, host and web engine processes, dialog closed; ${label}`);
      console.log(`  8 empty slots:              ${await cpuText(app.pid, SECONDS)}`);

      await session.executeAsync(async (path) => {
        const { state } = window.trevaloPage;
        while (state.slots.length < 64) document.querySelector(".add-slot-card").click();
        for (const slot of state.slots) {
          await slot.loadFile(path);
          slot.update({ compressorEnabled: true });
          slot.settings.loop = true;
        }
      }, clip);
      await new Promise((resolve) => setTimeout(resolve, 2000));
      console.log(`  64 loaded slots, stopped:   ${await cpuText(app.pid, SECONDS)}`);
      await session.execute(playTogether, 1);
      console.log(`  64 loaded slots, 1 playing: ${await cpuText(app.pid, SECONDS)}`);
      await session.execute(playTogether, 8);
      console.log(`  64 loaded slots, 8 playing: ${await cpuText(app.pid, SECONDS)}`);
    } finally {
      await app.close();
    }
  }
} finally {
  files.cleanup();
}
