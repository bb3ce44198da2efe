// The only module that touches the host: command calls and host events.
const host = window.trevalo;

if (!host || !host.core || !host.event) {
  throw new Error("Trevalo's host bridge is missing: the page must run inside the application");
}

// `options` reach only the commands that take them: `{ piecewise: true }` asks read_audio_file for
// the clip open, as { size, read(at, into), close(), ... } (host/gtk/bridge-script.js tells all).
export const invoke = (cmd, args, options) => host.core.invoke(cmd, args, options);
export const listen = (name, handler) => host.event.listen(name, handler);
