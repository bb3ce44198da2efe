// What a running app's page and web process show under load: when a key reached the page, the
// page's longest stall, and the web process's resident memory.
import { readFileSync } from "node:fs";
import { descendantsNamed } from "./app/processes.js";

// Runs in the page: notes each key's arrival on the wall clock, and keeps the longest wait
// between ticks of a 4 ms timer since the last reset.
export async function installPageProbe(app) {
  await app.session.execute(() => {
    window.__keys = [];
    document.addEventListener("keydown", () => window.__keys.push(Date.now()), true);
    window.__stall = { last: performance.now(), longest: 0 };
    setInterval(() => {
      const now = performance.now();
      window.__stall.longest = Math.max(window.__stall.longest, now - window.__stall.last);
      window.__stall.last = now;
    }, 4);
  });
}

// Presses `key` (an xdotool key name) and waits until slot `index` plays from it; answers the
// milliseconds from the key's sending here to its arrival in the page (the same wall clock), and
// stops what plays.
export async function keyToPage(app, key, index) {
  const before = await app.session.execute(() => window.__keys.length);
  const sent = Date.now();
  await app.xdotool("key", key);
  await app.session.waitFor(([count, slot]) => window.__keys.length > count && Boolean(window.trevaloPage.state.slots[slot].activeSource),
    { timeoutMs: 20_000, message: `slot ${index + 1} to play from its key` }, [before, index]);
  const arrived = await app.session.execute(() => window.__keys.at(-1));
  await app.session.execute(() => window.trevaloPage.board.stopAllCues());
  return arrived - sent;
}

// The page's longest stall since the last call, in milliseconds; starts the next count.
export function pageStall(app) {
  return app.session.execute(() => {
    const { longest } = window.__stall;
    window.__stall = { last: performance.now(), longest: 0 };
    return longest;
  });
}

// The resident memory of the app's web process, in MiB.
export function webProcessMiB(app) {
  const sizes = descendantsNamed(app.pid, "WebKitWebProces").map((pid) =>
    Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024);
  return Math.max(...sizes);
}
