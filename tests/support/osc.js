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
