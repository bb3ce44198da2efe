// A flood of valid OSC at the real application: 10 s of 10,000 messages a second (one run of
// /trevalo/master, one of /trevalo/cue/1/go), while a cue's key is pressed once a second. Prints
// first how long OSC messages sent one at a time take to reach the page, quiet; then, for each: how long a key took to reach the page, quiet and during the flood; the page's
// longest stall (a 4 ms timer's longest wait); the web process's memory before and after; and
// what the app told of the messages it dropped.
// Prints figures; asserts nothing. Run: node bench/e2e/osc-flood-app.bench.js [seconds] (after
// the build).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startAppSession } from "../../tests/support/app-session.js";
import { makeClipFile, tempFolder } from "../../tests/support/clips.js";
import { floodOsc, freeUdpPort, oscMessage, oscToPage, oscToPageFigure } from "../../tests/support/osc.js";
import dgram from "node:dgram";
import { installPageProbe, keyToPage, pageStall, webProcessMiB } from "../../tests/support/page-probe.js";

const seconds = Number(process.argv[2] ?? 10);
const perSecond = 10_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const folder = tempFolder("trevalo-bench-osc-flood-");
try {
  const port = await freeUdpPort();
  const home = join(folder.dir, "home");
  mkdirSync(join(home, "config", "trevalo"), { recursive: true });
  writeFileSync(join(home, "config", "trevalo", "preferences.json"), JSON.stringify({ osc: { enabled: true, port } }));
  const clip = makeClipFile(folder.dir, "tone.wav", { seconds: 30 });
  const app = await startAppSession({ home });
  try {
    await app.session.executeAsync(async (path) => {
      const { state } = window.trevaloPage;
      await window.trevaloPage.boardStarted;
      await state.slots[1].loadFile(path);
      state.slots[1].setKey("KeyB");
    }, clip);
    await installPageProbe(app);
    await app.focus(await app.mainWindow());
    const quiet = [];
    for (let i = 0; i < 5; i += 1) quiet.push(await keyToPage(app, "b", 1));
    console.log(`key to page, quiet: median ${median(quiet)} ms, longest ${Math.max(...quiet)} ms (${quiet.join(", ")})`);
    // A message meets the app at rest: it crosses at once, with no timer or frame between.
    const sender = dgram.createSocket("udp4");
    const send = (packet) => new Promise((done, fail) => sender.send(packet, port, "127.0.0.1", (error) => (error ? fail(error) : done())));
    console.log(`quiet: ${oscToPageFigure(await oscToPage(app, send, oscMessage("/trevalo/stop"), 40))}`);
    sender.close();

    for (const [label, packet] of [["/trevalo/master -12", oscMessage("/trevalo/master", [["f", -12]])],
      ["/trevalo/cue/1/go", oscMessage("/trevalo/cue/1/go")]]) {
      const told = await app.session.execute(() => window.trevaloPage.notices().length);
      const before = webProcessMiB(app);
      await pageStall(app);
      const begin = Date.now();
      const flood = floodOsc({ port, packet, perSecond, seconds });
      const keys = [];
      while (Date.now() - begin < (seconds - 1) * 1000) {
        const pressed = Date.now();
        keys.push(await keyToPage(app, "b", 1));
        const rest = 1000 - (Date.now() - pressed);
        if (rest > 0) await new Promise((done) => setTimeout(done, rest));
      }
      const { sent } = await flood;
      const stall = await pageStall(app);
      const after = webProcessMiB(app);
      const notices = await app.session.execute((from) => window.trevaloPage.notices().slice(from).map((n) => n.text)
        .filter((text) => text.startsWith("OSC: ")), told);
      console.log(`${label} at ${perSecond}/s for ${seconds} s (${sent} sent): key to page median ${median(keys)} ms, ` +
        `longest ${Math.max(...keys)} ms over ${keys.length} presses; page's longest stall ${stall.toFixed(0)} ms; ` +
        `web process ${before.toFixed(0)} -> ${after.toFixed(0)} MiB (${(after - before).toFixed(1)}); ` +
        `${notices.length} notices, e.g. "${notices[0] ?? ""}"`);
      await app.session.execute(() => window.trevaloPage.board.stopAllCues());
    }
  } finally {
    await app.close();
  }
} finally {
  folder.cleanup();
}
