// OSC packets as a sender writes them, and a flood of them.
import { execFile } from "node:child_process";
import dgram from "node:dgram";
import { join } from "node:path";
import { promisify } from "node:util";
import { helperDir } from "./app/paths.js";

const run = promisify(execFile);

// A UDP port of the loopback that was free a moment ago, for the app to listen on.
export async function freeUdpPort() {
  const socket = dgram.createSocket("udp4");
  await new Promise((done, fail) => {
    socket.once("error", fail);
    socket.bind(0, "127.0.0.1", done);
  });
  const { port } = socket.address();
  await new Promise((done) => socket.close(done));
  return port;
}

// An OSC string: its bytes, a NUL, and NULs to a multiple of 4.
export function oscString(text) {
  const bytes = Buffer.from(text, "utf8");
  return Buffer.concat([bytes, Buffer.alloc(4 - (bytes.length % 4))]);
}

// An OSC message with int ("i"), float ("f") and string ("s") arguments: [["f", -6]].
export function oscMessage(address, args = []) {
  const values = args.map(([type, value]) => {
    if (type === "s") return oscString(value);
    const word = Buffer.alloc(4);
    if (type === "i") word.writeInt32BE(value);
    else word.writeFloatBE(value);
    return word;
  });
  return Buffer.concat([oscString(address), oscString(`,${args.map(([type]) => type).join("")}`), ...values]);
}

// Sends `packet` to 127.0.0.1:`port` at `perSecond` for `seconds` from a small native sender
// (tests/e2e/helpers/osc_flood.c, which takes little of the machine itself), after connecting
// with `passcode` when one is given. Answers how many were sent.
export async function floodOsc({ port, packet, perSecond, seconds, passcode = null }) {
  const args = [port, perSecond, seconds, packet.toString("hex")];
  if (passcode !== null) args.push(oscMessage("/trevalo/connect", [["s", passcode]]).toString("hex"));
  const { stdout } = await run(join(helperDir, "osc_flood"), args.map(String));
  return { sent: Number(stdout.trim()) };
}

// The wall clock (milliseconds since the epoch, as Date.now() counts) read to a fraction of a
// millisecond: the monotonic clock set against the moment Date.now() ticks.
function fineWallClock() {
  const tick = Date.now();
  let now;
  while ((now = Date.now()) === tick);
  const offset = now - performance.now();
  return () => performance.now() + offset;
}

// Sends `packet` with `send()` `rounds` times, one at a time (each meets an idle app, as a cue
// from a desk does), and answers how long each took to reach the page's listener of "remote", as
// upper bounds in ms, sorted. The page's clocks tick in whole milliseconds (WebKit coarsens
// them), so each delay is known between bounds: the page's Date.now() at arrival, against the
// sending time on the same wall clock read finely here. A message is sent just after the wall
// clock's millisecond ticks, so its upper bound is nearly a whole number.
export async function oscToPage(app, send, packet, rounds) {
  await app.session.executeAsync(async () => {
    window.__arrivals = [];
    await window.trevalo.event.listen("remote", () => window.__arrivals.push(Date.now()));
  });
  const wallClock = fineWallClock();
  const sent = [];
  for (let i = 0; i < rounds; i += 1) {
    const tick = Date.now();
    while (Date.now() === tick);
    sent.push(wallClock());
    await send(packet);
    await app.session.waitFor((count) => window.__arrivals.length > count, { message: `arrival ${i + 1}` }, i);
  }
  const arrivals = await app.session.execute(() => window.__arrivals);
  return arrivals.map((at, i) => at + 1 - sent[i]).sort((a, b) => a - b);
}

// The figure of oscToPage's bounds.
export function oscToPageFigure(upper) {
  const at = (fraction) => upper[Math.min(upper.length - 1, Math.floor(fraction * upper.length))];
  const within = (ms) => upper.filter((bound) => bound <= ms).length;
  return `UDP send to the page's listener, ${upper.length} messages: upper bounds median ` +
    `${at(0.5).toFixed(2)} ms, 90th percentile ${at(0.9).toFixed(2)} ms, longest ` +
    `${upper.at(-1).toFixed(2)} ms; ${within(1.1)} within 1 ms, ${within(2.1)} within 2 ms`;
}
