// Real file drags: a GTK drag source holding file URIs, the X pointer moved by xdotool, and the
// host's drag events seen by a page listener.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedBoardSession, startHelper, waitUntil } from "../../support/app-session.js";
import { makeWav, tempFolder } from "../../support/clips.js";

const dragEvents = ["drag-enter", "drag-over", "drag-leave", "drag-drop"];
// A project of one empty slot.
const SHOW = JSON.stringify([{ id: 0, filePath: null, key: null, settings: {}, isMinimized: false, regionStart: null, regionEnd: null }]);
// The drag source sits right of the main window (1200 px wide, at the screen's left edge).
const sourceAt = { x: 1230, y: 60 };

describe("file drags", () => {
  let app;
  let files;
  // Where the web view's top-left corner is on the screen.
  let view;

  before(async () => {
    files = tempFolder("trevalo-e2e-drags-");
    app = await sharedBoardSession();
    await app.openHelpPage();
    await app.recordEvents([...dragEvents, "request-load", "show-mode-refused"]);
    // The host takes file drags over: the page's own drag and drop must not see them. Any such
    // event lands in the same record and breaks the expected sequences below.
    await app.session.execute(() => {
      for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
        document.addEventListener(type, () => window.__recorded.push({ name: `html ${type}`, payload: null }));
      }
    });
    view = await viewOrigin();
  });

  after(() => {
    files?.cleanup();
  });

  // Moves the pointer over the view and reads where the page saw it: the view's origin is the
  // screen position minus the page position.
  async function viewOrigin() {
    await app.session.execute(() => {
      window.__pointer = null;
      window.addEventListener("mousemove", (event) => {
        window.__pointer = { x: event.clientX, y: event.clientY };
      });
    });
    const screen = { x: 600, y: 400 };
    await app.xdotool("mousemove", screen.x, screen.y);
    const page = await app.session.waitFor(() => window.__pointer, { message: "a mousemove in the page" });
    return { x: screen.x - page.x, y: screen.y - page.y };
  }

  // A drag source window offering `paths`, ready to be pressed.
  async function dragSource(paths) {
    const source = startHelper("drag_source", [`--at=${sourceAt.x},${sourceAt.y}`, ...paths], app.display);
    const ready = await waitUntil(() => source.lines().find((line) => line.startsWith("ready ")) ||
      (source.exitCode !== null && Promise.reject(new Error(`drag_source ended: ${source.output}`))),
    { message: "the drag source window" });
    const geometry = await app.geometry(ready.split(" ")[1]);
    return { source, center: { x: geometry.x + geometry.width / 2, y: geometry.y + geometry.height / 2 } };
  }

  // Presses on the source and moves in small steps until GTK has started the drag.
  async function beginDrag({ source, center }) {
    await app.xdotool("mousemove", center.x, center.y, "mousedown", "1");
    let step = 0;
    await waitUntil(async () => {
      step += 3;
      await app.xdotool("mousemove", center.x - step, center.y);
      return source.lines().includes("drag-begin");
    }, { message: "the drag to begin" });
  }

  const eventsSince = async (start) => (await app.events()).slice(start);
  const pagePoint = (x, y) => ({ x, y });
  const screenPoint = ({ x, y }) => [view.x + x, view.y + y];

  // Moves the dragging pointer to a page point and waits for the host to report it.
  async function dragTo(start, point, name) {
    await app.xdotool("mousemove", ...screenPoint(point));
    await app.waitForEvents((list) => list.slice(start).some((event) => event.name === name &&
      event.payload.position.x === point.x && event.payload.position.y === point.y),
    `${name} at ${point.x},${point.y}`);
  }

  const expectOnlyOver = (events) => {
    for (const event of events) assert.deepEqual(Object.keys(event.payload ?? {}), ["position"], JSON.stringify(event));
    assert.deepEqual(events.map((event) => event.name), events.map(() => "drag-over"));
  };

  // [name, files in the drag]
  const dropCases = [
    ["one file whose name has blanks and accents", ["Tromba è città #1.wav"]],
    ["two files in one drop", ["first clip.wav", "second-clip.ogg"]],
  ];

  test("dropping files reports enter, moves and the drop at the pointer, and no leave", async (t) => {
    for (const [name, names] of dropCases) {
      await t.test(name, async () => {
        const paths = names.map((file) => join(files.dir, file));
        for (const path of paths) writeFileSync(path, makeWav({ seconds: 0.05 }));
        const drag = await dragSource(paths);
        try {
          const start = (await app.events()).length;
          const enterAt = pagePoint(900, 300);
          const dropAt = pagePoint(417, 263);
          await beginDrag(drag);
          await dragTo(start, enterAt, "drag-enter");
          await dragTo(start, dropAt, "drag-over");
          await app.xdotool("mouseup", "1");
          await app.waitForEvents((list) => list.slice(start).some((event) => event.name === "drag-drop"), "the drop");
          await waitUntil(() => drag.source.lines().includes("drag-end"), { message: "the end of the drag" });

          const events = await eventsSince(start);
          assert.deepEqual(events[0], { name: "drag-enter", payload: { paths, position: enterAt } });
          assert.deepEqual(events.at(-1), { name: "drag-drop", payload: { paths, position: dropAt } });
          const moves = events.slice(1, -1);
          expectOnlyOver(moves);
          assert.deepEqual(moves.at(-1).payload, { position: dropAt });
        } finally {
          await drag.source.stop();
        }
      });
    }
  });

  // [how the drag ends without a drop over the window, what the test does]
  const leaveCases = [
    // Below the main window: the bare screen, where nothing takes drops.
    ["moving out of the window", () => app.xdotool("mousemove", 1300, 950)],
    ["pressing Escape", () => app.xdotool("key", "Escape")],
  ];

  test("a drag that leaves or is cancelled reports a leave with a null payload", async (t) => {
    for (const [name, leave] of leaveCases) {
      await t.test(name, async () => {
        const path = join(files.dir, "passing by.wav");
        writeFileSync(path, makeWav({ seconds: 0.05 }));
        const drag = await dragSource([path]);
        try {
          const start = (await app.events()).length;
          const enterAt = pagePoint(700, 500);
          const overAt = pagePoint(650, 520);
          await beginDrag(drag);
          await dragTo(start, enterAt, "drag-enter");
          await dragTo(start, overAt, "drag-over");
          await leave();
          await app.waitForEvents((list) => list.slice(start).some((event) => event.name === "drag-leave"), "the leave");
          await app.xdotool("mouseup", "1");
          await waitUntil(() => drag.source.lines().includes("drag-end"), { message: "the end of the drag" });

          const events = await eventsSince(start);
          assert.deepEqual(events[0], { name: "drag-enter", payload: { paths: [path], position: enterAt } });
          assert.deepEqual(events.at(-1), { name: "drag-leave", payload: null });
          expectOnlyOver(events.slice(1, -1));
        } finally {
          await drag.source.stop();
        }
      });
    }
  });

  test("no drag-leave ever follows a drop", async () => {
    // The drops above ran first; a late leave of theirs would sit between a drop and the next
    // drag's enter.
    const events = await app.events();
    events.forEach((event, index) => {
      if (event.name === "drag-drop" && index + 1 < events.length) {
        assert.equal(events[index + 1].name, "drag-enter", JSON.stringify(events.slice(index, index + 3)));
      }
    });
    assert.ok(events.some((event) => event.name === "drag-drop"));
  });

  test("a web link dragged in is the web view's: no host drag events, no page change, and a file drag still loads", async () => {
    const start = (await app.events()).length;
    const drag = await dragSource(["https://example.com/not-a-file"]);
    try {
      await beginDrag(drag);
      // The page's own drag and drop sees the link: the drag reached the web view untouched.
      let wiggle = 0;
      await waitUntil(async () => {
        wiggle += 1;
        await app.xdotool("mousemove", ...screenPoint(pagePoint(500 + (wiggle % 2) * 4, 300)));
        return (await eventsSince(start)).some((event) => event.name === "html dragover");
      }, { message: "the page's own dragover" });
      await app.xdotool("mouseup", "1");
      await waitUntil(() => drag.source.lines().includes("drag-end"), { message: "the end of the drag" });
    } finally {
      await drag.source.stop();
    }
    const events = await eventsSince(start);
    assert.deepEqual(events.filter((event) => dragEvents.includes(event.name)), [], JSON.stringify(events));
    assert.equal(await app.session.execute(() => location.href), "app://localhost/help.html");

    // The next file drag is the host's again.
    const path = join(files.dir, "after the link.wav");
    writeFileSync(path, makeWav({ seconds: 0.05 }));
    const fileDrag = await dragSource([path]);
    try {
      const next = (await app.events()).length;
      await beginDrag(fileDrag);
      await dragTo(next, pagePoint(600, 300), "drag-enter");
      await app.xdotool("mouseup", "1");
      await app.waitForEvents((list) => list.slice(next).some((event) => event.name === "drag-drop" &&
        event.payload.paths[0] === path), "the file drop");
    } finally {
      await fileDrag.source.stop();
    }
  });

  // Drops `path` at a page point once the drag has entered, and answers the events since `start`
  // once the drag has left the page.
  async function dropProject(path, start) {
    const drag = await dragSource([path]);
    try {
      await beginDrag(drag);
      await dragTo(start, pagePoint(600, 300), "drag-enter");
      await app.xdotool("mouseup", "1");
      await app.waitForEvents((list) => list.slice(start).some((event) => event.name === "drag-leave"), "the leave");
      await waitUntil(() => drag.source.lines().includes("drag-end"), { message: "the end of the drag" });
    } finally {
      await drag.source.stop();
    }
    return eventsSince(start);
  }

  // The app's question titled like it, answered with `keys`.
  async function answerQuestion(...keys) {
    const question = await waitUntil(async () => (await app.dialogs({ titled: /^Trevalo$/ }))[0], { message: "the question" });
    await app.focus(question.id);
    await app.xdotool("key", ...keys);
    await waitUntil(async () => !(await app.dialogs()).some((dialog) => dialog.id === question.id),
      { message: "the question to close" });
  }

  const invoke = (command, args) => app.session.executeAsync((c, a) => window.trevalo.core.invoke(c, a), command, args);
  const title = async () => (await app.xdotool("getwindowname", await app.mainWindow())).trim();

  test("a dropped project opens as the show once the user says so, after the unsaved-changes question", async () => {
    const path = join(files.dir, "Spring Show.TRV");
    writeFileSync(path, SHOW);
    const loads = async () => (await app.events()).filter((event) => event.name === "request-load").length;
    await invoke("project_changed", { changed: false });

    // Cancelled: the drag only left the page, and nothing is loaded.
    let start = (await app.events()).length;
    const events = await dropProject(path, start);
    assert.deepEqual(events[0], { name: "drag-enter", payload: { paths: [path], position: pagePoint(600, 300) } });
    assert.deepEqual(events.at(-1), { name: "drag-leave", payload: null });
    assert.ok(!events.some((event) => event.name === "drag-drop"), JSON.stringify(events));
    await answerQuestion("Escape");

    // Opened over a changed board: the unsaved-changes question comes next, and its Cancel
    // loads nothing either.
    await invoke("project_changed", { changed: true });
    start = (await app.events()).length;
    await dropProject(path, start);
    await answerQuestion("alt+o");
    await answerQuestion("Escape");
    assert.deepEqual(await app.dialogs(), [], "no question is left");
    await invoke("project_changed", { changed: false });

    // Opened: the page is asked to load, and its load reads the dropped file without a dialog.
    start = (await app.events()).length;
    await dropProject(path, start);
    await answerQuestion("alt+o");
    await app.waitForEvents((list) => list.slice(start).some((event) => event.name === "request-load"), "the request to load");
    assert.equal(await loads(), 1, "only the last drop asked for a load");
    assert.equal(await invoke("load_project"), SHOW);
    assert.deepEqual(await app.dialogs(), [], "a dialog opened");
    assert.equal(await invoke("project_offer"), path);
    await invoke("project_opened", { opened: true });
    await waitUntil(async () => (await title()) === "Spring Show.TRV - Trevalo", { message: "the title naming the project" });

    // New Project leaves the file again.
    await invoke("new_project");
    await waitUntil(async () => (await title()) === "Trevalo", { message: "the title naming no project" });

    // In show mode, a drop over a changed board asks nothing and loads nothing: the page says why.
    await invoke("project_changed", { changed: true });
    await invoke("set_show_mode", { on: true });
    try {
      start = (await app.events()).length;
      await dropProject(path, start);
      await app.waitForEvents((list) => list.slice(start).some((event) => event.name === "show-mode-refused"), "the refusal");
      const after = (await app.events()).slice(start).map((event) => event.name);
      assert.ok(!after.includes("request-load"), JSON.stringify(after));
      assert.deepEqual(await app.dialogs(), [], "a question over the show");
    } finally {
      await invoke("set_show_mode", { on: false });
      await invoke("project_changed", { changed: false });
    }
  });
});
