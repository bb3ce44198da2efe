// The page's only way to the host, injected into the top frame before any page script runs.
// Commands travel as POST requests to the app scheme; `read_audio_file` goes to the clip reader
// extension instead, which reads the clip's bytes straight into the page. The bridge takes the
// reader off the global object, so only the bridge calls it. Events arrive through
// window.__trevaloDispatch, called by the host.
(() => {
  "use strict";
  if (window.trevalo) return;

  // The host writes its route for bridge calls over this name as it installs the script, so the
  // route is spelt in one place only.
  const invokePath = "__TREVALO_INVOKE_PATH__";
  const clipReader = window.__trevaloClipReader;
  delete window.__trevaloClipReader;
  const listeners = new Map();

  // The clip kept open as { size, read(at, into), close(), prepare(array), decode(sampleRate) },
  // where read fills the Uint8Array `into` from byte `at` and answers it, prepare readies a large
  // typed array the page is about to fill from the clip, and decode answers the clip decoded at
  // `sampleRate` as { channels, frames, sampleRate, fill(arrays), release() }: fill moves the
  // samples into one Float32Array per channel, release lets them go unused. A clip is never
  // answered whole: the page reads what it needs of it, into arrays of its own.
  async function openClip(args, options) {
    if (!clipReader || typeof clipReader.open !== "function") {
      throw "the clip reader is not loaded in this page";
    }
    if (!(options && options.piecewise)) {
      throw "read_audio_file answers the clip open, to be read piece by piece: pass { piecewise: true }";
    }
    const clip = await clipReader.open(JSON.stringify(args === undefined ? null : args));
    let open = true;
    return Object.freeze({
      size: clip.size,
      read: (at, into) => (open ? clipReader.range(clip.id, at, into) : Promise.reject("the clip is closed")),
      prepare: (array) => clipReader.prepare(array),
      async decode(sampleRate) {
        if (!open) throw "the clip is closed";
        const decoded = await clipReader.decode(clip.id, sampleRate);
        return Object.freeze({
          channels: decoded.channels,
          frames: decoded.frames,
          sampleRate: decoded.sampleRate,
          fill: (arrays) => clipReader.fill(decoded.id, arrays),
          release: () => clipReader.release(decoded.id),
        });
      },
      close() {
        if (open) clipReader.close(clip.id);
        open = false;
      },
    });
  }

  // Answers the command's JSON value; rejects with the host's error value, or with a text when
  // the call never reached the host or its answer is not JSON.
  async function invoke(cmd, args, options) {
    if (cmd === "read_audio_file") return openClip(args, options);
    let response;
    try {
      response = await fetch(invokePath, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ cmd, args: args === undefined ? null : args }),
        cache: "no-store",
      });
    } catch (error) {
      throw String((error && error.message) || error);
    }
    let value;
    try {
      value = await response.json();
    } catch {
      throw "malformed answer to " + cmd + " (HTTP " + response.status + ")";
    }
    if (!response.ok) throw value;
    return value;
  }

  function listen(name, handler) {
    if (typeof handler !== "function") {
      return Promise.reject("listen needs a handler function");
    }
    const entry = { handler };
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(entry);
    const unlisten = () => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    };
    return Promise.resolve(unlisten);
  }

  // An event that comes before the page ever listened for it is offered again every 20 ms for
  // a second. The host's word that the page has loaded can arrive while the page's module is
  // still waiting to run; the timers carry the host's user gesture along, so the page can still
  // start its audio in it.
  function dispatch(name, payload, attempt = 0) {
    const set = listeners.get(name);
    if (!set) {
      if (attempt < 50) setTimeout(() => dispatch(name, payload, attempt + 1), 20);
      return;
    }
    for (const { handler } of [...set]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error("listener of " + name + " failed:", error);
      }
    }
  }

  Object.defineProperty(window, "__trevaloDispatch", { value: dispatch });
  Object.defineProperty(window, "trevalo", {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({ listen }),
    }),
    enumerable: true,
  });
})();
