// The only module that touches the host: command calls and host events, each one the bridge's
// contract names (contract/bridge.js). A name it does not know is refused here, before it could
// drift from the host's.
import { COMMANDS, EVENTS } from "../../contract/bridge.js";

const host = window.trevalo;

if (!host || !host.core || !host.event) {
  throw new Error("Trevalo's host bridge is missing: the page must run inside the application");
}

// The events the page listens to, for tests that hold them against the contract.
const listened = new Set();
export const listenedEvents = () => [...listened].sort();

// `options` reach only the commands that take them: `{ piecewise: true }` asks read_audio_file for
// the clip open, as { size, read(at, into), close(), ... } (host/gtk/bridge-script.js tells all).
export function invoke(cmd, args, options) {
  if (!Object.hasOwn(COMMANDS, cmd)) return Promise.reject(`the bridge has no command \`${cmd}\``);
  return host.core.invoke(cmd, args, options);
}

export function listen(name, handler) {
  if (!Object.hasOwn(EVENTS, name)) return Promise.reject(`the bridge has no event \`${name}\``);
  listened.add(name);
  return host.event.listen(name, handler);
}
