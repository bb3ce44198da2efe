// OSC packets as a sender writes them, and a sender that floods a port from a process of its own.
import { fork } from "node:child_process";
import dgram from "node:dgram";
import { fileURLToPath } from "node:url";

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

// Sends `packets` in turn to 127.0.0.1:`port` at `perSecond` for `seconds`, from a child process
// (so that this process stays free to drive the test), after connecting with `passcode` when one
// is given. Answers how many were sent.
export function floodOsc({ port, packets, perSecond, seconds, passcode = null }) {
  const child = fork(fileURLToPath(import.meta.url), ["--flood"], { stdio: ["ignore", "inherit", "inherit", "ipc"] });
  child.send({ port, packets: packets.map((packet) => packet.toString("base64")), perSecond, seconds, passcode });
  return new Promise((done, fail) => {
    child.once("message", done);
    child.once("error", fail);
    child.once("exit", (code) => code !== 0 && fail(new Error(`the OSC flood ended with ${code}`)));
  });
}

// The flooding process: sends on a paced clock, as many as the time passed asks for.
async function flood({ port, packets, perSecond, seconds, passcode }) {
  const socket = dgram.createSocket("udp4");
  const bytes = packets.map((packet) => Buffer.from(packet, "base64"));
  if (passcode !== null) {
    const replied = new Promise((resolve) => socket.once("message", resolve));
    socket.send(oscMessage("/trevalo/connect", [["s", passcode]]), port, "127.0.0.1");
    await replied;
  }
  const start = performance.now();
  let sent = 0;
  let pending = 0;
  for (;;) {
    const elapsed = (performance.now() - start) / 1000;
    if (elapsed >= seconds) break;
    const due = Math.floor(elapsed * perSecond);
    // A send that has not left yet is waited for: the socket's queue stays short.
    while (sent < due && pending < 256) {
      pending += 1;
      socket.send(bytes[sent % bytes.length], port, "127.0.0.1", () => (pending -= 1));
      sent += 1;
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
  while (pending > 0) await new Promise((resolve) => setImmediate(resolve));
  socket.close();
  return sent;
}

if (process.argv[2] === "--flood") {
  process.once("message", async (order) => {
    process.send({ sent: await flood(order) }, () => process.exit(0));
  });
}
