// Debian's Chromium, headless, driven by playwright-core.
import { chromium } from "playwright-core";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pageServer } from "./page-server.js";

const flags = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--autoplay-policy=no-user-gesture-required",
  // The browser, its renderer and its services in one process: a test's new page then starts no
  // process, and nothing crosses between processes (a fifth less time for the page suite).
  "--single-process",
];

// A browser with its own profile folder, reaching the test origin through this process's page
// server; `close` ends it and removes the folder. `extraFlags` go after the common ones.
export async function launchChromium({ extraFlags = [] } = {}) {
  const profile = await mkdtemp(join(tmpdir(), "trevalo-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [...flags, ...extraFlags],
    viewport: { width: 1200, height: 800 },
    // Bootstrap then shows and hides its dialogs without transitions: nothing waits them out.
    reducedMotion: "reduce",
    // The test origin is this process's page server.
    proxy: { server: await pageServer() },
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
