// Control from outside the window, in the real app: OSC packets sent over UDP to the port the
// preferences name fire cues and stop them, each reach the page, and malformed ones change
// nothing; Audio > OSC... moves the port at once, and a port another program holds is told and
// leaves OSC off; Audio > MIDI Bindings... clears a binding. Where the
// machine has an ALSA sequencer, a MIDI device's note fires the slot that learnt it and the
// controller bound to the master level sets it.
import dgram from "node:dgram";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { activateAppAction, helperDir, startAppSession, waitUntil } from "../support/app-session.js";
import { makeClipFile, tempFolder } from "../support/clips.js";
import { floodOsc, freeUdpPort, oscMessage, oscToPage, oscToPageFigure } from "../support/osc.js";
import { installPageProbe, keyToPage, pageStall, webProcessMiB } from "../support/page-probe.js";

const run = promisify(execFile);

// A UDP socket bound to a free port of the loopback (the app's port, or one to hold).
async function boundSocket(family = "udp4") {
  const socket = dgram.createSocket(family);
  await new Promise((done, fail) => {
    socket.once("error", fail);
    socket.bind(0, family === "udp4" ? "127.0.0.1" : "::1", done);
  });
  return socket;
}

// Sends /trevalo/connect with `passcode` from `socket` and answers the reply's bytes, or null
// when none came within 10 s.
async function connectFrom(socket, port, passcode) {
  const host = socket.address().family === "IPv6" ? "::1" : "127.0.0.1";
  return new Promise((done, fail) => {
    const timer = setTimeout(() => {
      socket.off("message", take);
      done(null);
    }, 10_000);
    function take(message) {
      clearTimeout(timer);
      done(message);
    }
    socket.once("message", take);
    socket.send(oscMessage("/trevalo/connect", [["s", passcode]]), port, host, (error) => error && fail(error));
  });
}


const sequencer = existsSync("/dev/snd/seq");
const goBinding = { type: "note", channel: 1, number: 61 };
const masterBinding = { type: "cc", channel: 1, number: 7 };

describe("remote control", () => {
  let files;
  let app;
  let sender;
  let oscPort;

  const send = (packet, port = oscPort) => new Promise((done, fail) => {
    sender.send(packet, port, "127.0.0.1", (error) => (error ? fail(error) : done()));
  });
  const playing = () => app.session.execute(() =>
    window.trevaloPage.state.slots.filter((slot) => slot.activeSource).map((slot) => slot.id));
  const waitForPlaying = (ids, message) => app.session.waitFor((wanted) => {
    const now = window.trevaloPage.state.slots.filter((slot) => slot.activeSource).map((slot) => slot.id);
    return JSON.stringify(now) === JSON.stringify(wanted);
  }, { timeoutMs: 5000, message }, ids);

  before(async () => {
    files = tempFolder("trevalo-e2e-remote-");
    oscPort = await freeUdpPort();
    // The app reads its preferences once, at start: OSC is on from the first moment.
    const home = join(files.dir, "home");
    mkdirSync(join(home, "config", "trevalo"), { recursive: true });
    writeFileSync(join(home, "config", "trevalo", "preferences.json"), JSON.stringify({
      osc: { enabled: true, port: oscPort, allowOthers: false },
      midiBindings: { go: goBinding, master: masterBinding },
    }));
    const clip = makeClipFile(files.dir, "two.wav", { seconds: 20 });
    sender = dgram.createSocket("udp4");
    // On a session bus: Audio > OSC... is reached through the app's published actions.
    app = await startAppSession({ home, dbus: true });
    await app.session.executeAsync(async (path) => {
      await window.trevaloPage.boardStarted;
      await window.trevaloPage.state.slots[1].loadFile(path);
    }, clip);
    await app.recordEvents(["remote", "remote-status"]);
  });

  after(async () => {
    sender?.close();
    await app?.close();
    files?.cleanup();
  });

  test("/trevalo/cue/2/go sent over UDP makes slot 2 play, and /trevalo/stop stops it", async () => {
    assert.deepEqual(await playing(), []);
    await send(oscMessage("/trevalo/cue/2/go"));
    await waitForPlaying([1], "slot 2 to play");
    await send(oscMessage("/trevalo/stop"));
    await waitForPlaying([], "every cue to stop");
    const events = (await app.events()).map(({ payload }) => payload);
    assert.deepEqual(events, [{ action: "cue", cue: 2, verb: "go" }, { action: "stop" }]);
  });

  test("the master level follows /trevalo/master with a float or an int", async () => {
    await send(oscMessage("/trevalo/master", [["f", -6.5]]));
    await app.session.waitFor(() => window.trevaloPage.board.masterLevelDb === -6.5, { message: "master at -6.5 dB" });
    await send(oscMessage("/trevalo/master", [["i", 0]]));
    await app.session.waitFor(() => window.trevaloPage.board.masterLevelDb === 0, { message: "master at 0 dB" });
  });

  test("malformed packets and unknown addresses change nothing, and are told on stderr once", async () => {
    await app.clearEvents();
    const truncated = oscMessage("/trevalo/cue/2/go").subarray(0, 8);
    for (const packet of [truncated, Buffer.from("garbage!"), oscMessage("/trevalo/cue/0/go"),
      oscMessage("/trevalo/cue/x/go"), oscMessage("/trevalo/play"), Buffer.alloc(0)]) {
      await send(packet);
    }
    // A stop, not a GO: the first test's GO of the same cue may be within the GO guard.
    await send(oscMessage("/trevalo/cue/2/stop"));
    const remote = (events) => events.filter(({ name }) => name === "remote").map(({ payload }) => payload);
    await app.waitForEvents((events) => remote(events).length > 0, "the good packet's action");
    assert.deepEqual(remote(await app.events()), [{ action: "cue", cue: 2, verb: "stop" }]);
    const told = app.log().split("\n").filter((line) => line.includes("OSC from 127.0.0.1:"));
    assert.equal(told.length, 1, app.log());
    assert.match(told[0], /the packet is malformed: its address is not ended and padded within the packet/);
  });

  // How fast is a benchmark's to tell (bench/e2e/osc-flood-app.bench.js prints it, quiet and
  // under a flood); here each message must reach the page's listener, one after another.
  test("OSC messages sent one at a time each reach the page's listener", async () => {
    const upper = await oscToPage(app, send, oscMessage("/trevalo/stop"), 10);
    assert.equal(upper.length, 10);
    console.log(oscToPageFigure(upper));
  });

  describe("Audio > OSC...", () => {
    // Opens the dialog through the app's action, as its menu item does, sets the port and
    // presses OK (Return, the dialog's default).
    async function choosePort(port) {
      await activateAppAction(app.pid, "osc-settings");
      const dialog = await waitUntil(async () => (await app.dialogs({ titled: /^OSC$/ }))[0],
        { message: "the OSC dialog" });
      await app.focus(dialog.id);
      await app.xdotool("key", "alt+p", "ctrl+a");
      await app.xdotool("type", String(port));
      await app.xdotool("key", "Return");
      await app.waitForClosed(dialog.id, "the OSC dialog");
    }
    const preferences = () => JSON.parse(readFileSync(join(app.home, "config", "trevalo", "preferences.json"), "utf8"));

    test("a port another program holds is told, on stderr and to the page, and OSC stays off", async () => {
      const holder = await boundSocket();
      const held = holder.address().port;
      try {
        await app.clearEvents();
        await choosePort(held);
        const events = await app.waitForEvents((list) => list.some(({ name }) => name === "remote-status"),
          "the page to be told");
        assert.deepEqual(events, [{ name: "remote-status", payload: { text: `OSC is off: port ${held} is in use by another program` } }]);
        assert.match(app.log(), new RegExp(`trevalo: OSC is off: port ${held} is in use by another program\\n`));
        assert.deepEqual(preferences().osc, { enabled: true, port: held, allowOthers: false });
        // The old port is closed: what is sent there fires nothing.
        await send(oscMessage("/trevalo/cue/2/go"));
        await new Promise((done) => setTimeout(done, 300));
        assert.deepEqual(await playing(), []);
      } finally {
        await new Promise((done) => holder.close(done));
      }
    });

    test("a free port is listened on at once and kept for the next start", async () => {
      const port = await freeUdpPort();
      await choosePort(port);
      await waitUntil(() => preferences().osc.port === port, { message: "the port in the preferences" });
      assert.deepEqual(preferences().osc, { enabled: true, port, allowOthers: false });
      await send(oscMessage("/trevalo/cue/2/go"), port);
      await waitForPlaying([1], "slot 2 to play from the new port");
      await send(oscMessage("/trevalo/stop"), port);
      await waitForPlaying([], "every cue to stop");
      oscPort = port;
    });

    test("with a passcode only senders that gave it are heard, over IPv4 and IPv6", async () => {
      await activateAppAction(app.pid, "osc-settings");
      const dialog = await waitUntil(async () => (await app.dialogs({ titled: /^OSC$/ }))[0],
        { message: "the OSC dialog" });
      await app.focus(dialog.id);
      await app.xdotool("key", "alt+d");
      await app.xdotool("type", "stage door");
      await app.xdotool("key", "Return");
      await app.waitForClosed(dialog.id, "the OSC dialog");
      // Kept as a salted hash: the file never holds the passcode as typed.
      const kept = await waitUntil(() => preferences().osc.passcode, { message: "the passcode in the preferences" });
      assert.match(kept, /^pbkdf2-sha256\$10000\$[0-9a-f]{32}\$[0-9a-f]{64}$/);
      assert.doesNotMatch(readFileSync(join(app.home, "config", "trevalo", "preferences.json"), "utf8"), /stage/);

      await app.clearEvents();
      const replies = [];
      const collect = (message) => replies.push(message);
      sender.on("message", collect);
      // Not connected, then a wrong passcode: nothing fires, and nothing answers.
      await send(oscMessage("/trevalo/cue/2/go"));
      await send(oscMessage("/trevalo/connect", [["s", "stage"]]));
      // A sender on IPv6 that gives the passcode is answered and heard.
      const six = await boundSocket("udp6");
      try {
        const reply = await connectFrom(six, oscPort, "stage door");
        assert.deepEqual(reply, oscMessage("/trevalo/reply/connect", [["s", "ok"]]));
        await new Promise((done, fail) => six.send(oscMessage("/trevalo/cue/2/go"), oscPort, "::1",
          (error) => (error ? fail(error) : done())));
        await waitForPlaying([1], "slot 2 to play from the IPv6 sender");
      } finally {
        six.close();
      }
      assert.deepEqual((await app.events()).map(({ payload }) => payload), [{ action: "cue", cue: 2, verb: "go" }]);
      // The IPv4 sender connects too (the tests after this one send from it): the one reply it
      // ever had is to the right passcode.
      assert.ok(await connectFrom(sender, oscPort, "stage door"), "the reply to the IPv4 sender");
      sender.off("message", collect);
      assert.equal(replies.length, 1);
      await send(oscMessage("/trevalo/stop"));
      await waitForPlaying([], "every cue to stop");
    });
  });

  describe("Audio > MIDI Bindings...", () => {
    test("Clear takes a binding away, and OK keeps what is left in the preferences", async () => {
      await activateAppAction(app.pid, "midi-bindings");
      const dialog = await waitUntil(async () => (await app.dialogs({ titled: /^MIDI Bindings$/ }))[0],
        { message: "the MIDI Bindings dialog" });
      await app.focus(dialog.id);
      // The dialog opens on GO's Clear (Learn waits for a MIDI message, none can come here when
      // the machine has no sequencer, and comes after it otherwise).
      if (!sequencer) await app.xdotool("key", "space");
      else await app.xdotool("key", "Tab", "space");
      await app.xdotool("key", "alt+o");
      await app.waitForClosed(dialog.id, "the MIDI Bindings dialog");
      const preferences = JSON.parse(readFileSync(join(app.home, "config", "trevalo", "preferences.json"), "utf8"));
      assert.deepEqual(preferences.midiBindings, { master: masterBinding });
    });
  });

  describe("MIDI", { skip: !sequencer && "this machine has no ALSA sequencer (/dev/snd/seq)" }, () => {
    const midiSend = (...args) => run(join(helperDir, "midi_send"), ["Trevalo", ...args.map(String)]);

    test("a note learnt in slot 2's settings fires it from a MIDI device", async () => {
      await app.session.execute(() => {
        const { board } = window.trevaloPage;
        board.learnMidiFor(board.slots[1]);
      });
      await midiSend("note", 1, 60, 100);
      const trigger = await app.session.waitFor(() => window.trevaloPage.state.slots[1].settings.midi,
        { message: "the learnt trigger" });
      assert.deepEqual(trigger, { type: "note", channel: 1, number: 60 });
      await midiSend("note", 1, 60, 0);
      await midiSend("note", 1, 60, 90);
      await waitForPlaying([1], "slot 2 to play from the note");
      await send(oscMessage("/trevalo/stop"));
      await waitForPlaying([], "every cue to stop");
    });

    test("the controller bound to the master level sets it, and never reaches the page", async () => {
      await app.clearEvents();
      await app.session.executeAsync(async () => {
        window.__midi = [];
        await window.trevalo.event.listen("midi", ({ payload }) => window.__midi.push(payload));
      });
      await midiSend("cc", masterBinding.channel, masterBinding.number, 64);
      await app.session.waitFor(() => window.trevaloPage.board.masterLevelDb === -30, { message: "master at -30 dB" });
      await midiSend("cc", masterBinding.channel, masterBinding.number, 127);
      await app.session.waitFor(() => window.trevaloPage.board.masterLevelDb === 0, { message: "master at 0 dB" });
      assert.deepEqual(await app.session.execute(() => window.__midi), []);
      assert.deepEqual((await app.events()).map(({ payload }) => payload),
        [{ action: "master", db: -30 }, { action: "master", db: 0 }]);
    });
  });

  test("a flood of 10,000 messages a second leaves cue keys working, and what was dropped is told", async () => {
    await app.session.execute(() => window.trevaloPage.state.slots[1].setKey("KeyB"));
    await installPageProbe(app);
    await app.focus(await app.mainWindow());
    const quiet = await keyToPage(app, "b", 1);
    const memoryBefore = webProcessMiB(app);
    const told = await app.session.execute(() => window.trevaloPage.notices().length);
    await pageStall(app);
    const flood = floodOsc({ port: oscPort, passcode: "stage door", packet: oscMessage("/trevalo/master", [["f", -12]]),
      perSecond: 10_000, seconds: 3 });
    await app.session.waitFor(() => window.trevaloPage.board.masterLevelDb === -12, { timeoutMs: 20_000, message: "the flood's level" });
    const flooded = await keyToPage(app, "b", 1);
    const { sent } = await flood;
    const stall = await pageStall(app);
    const memoryAfter = webProcessMiB(app);
    const dropped = await app.session.waitFor((from) => {
      const texts = window.trevaloPage.notices().slice(from).map((notice) => notice.text).filter((text) => text.startsWith("OSC: "));
      return texts.length > 0 && texts;
    }, { timeoutMs: 10_000, message: "the notice of what was dropped" }, told);
    console.log(`OSC flood of ${sent} messages in 3 s: a key reached the page in ${quiet} ms quiet and ` +
      `${flooded} ms during the flood; the page's longest stall ${stall.toFixed(0)} ms; the web process ` +
      `${memoryBefore.toFixed(0)} -> ${memoryAfter.toFixed(0)} MiB; told: ${dropped.join(" | ")}`);
    for (const text of dropped) assert.match(text, /^OSC: \d{1,3}(,\d{3})* messages? dropped in the last second$/);
    await app.session.execute(() => window.trevaloPage.board.setMasterLevel(0));
  });
});
