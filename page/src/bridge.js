// The only module that touches the host: command calls and host events.
const host = window.trevalo;

if (!host || !host.core || !host.event) {
  throw new Error("Trevalo's host bridge is missing: the page must run inside the application");
}

export const invoke = (cmd, args) => host.core.invoke(cmd, args);
export const listen = (name, handler) => host.event.listen(name, handler);
