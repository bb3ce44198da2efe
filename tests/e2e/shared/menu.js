// The application menu: its structure as GTK publishes it on the session bus, and its items
// chosen with the keyboard and the mouse reaching a page listener as host events.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { appObjectPath, appOnBus, sharedBoardSession } from "../../support/app-session.js";

const menuEvents = ["request-new", "request-save-current", "request-save", "request-load", "request-locate-clips",
  "request-go", "request-stop-all", "request-fade-all", "toggle-show-mode", "open-about", "request-test-tone"];

// GtkApplication exports its menu bar under the application id's object path (org.gtk.Menus);
// the reply is a GVariant text of groups: (group, menu, [items]).
async function exportedMenuBar(pid) {
  const app = await appOnBus(pid);
  const reply = await app.call(`${appObjectPath}/menus/menubar`, "org.gtk.Menus.Start", "[0,1,2,3,4,5,6,7,8,9]");
  return menuTree(reply);
}

// Turns the groups into nested items: { label, action } or { label, submenu } or { section }.
function menuTree(reply) {
  const menus = new Map();
  for (const [, group, menu, body] of reply.matchAll(/\((?:uint32 )?(\d+), (?:uint32 )?(\d+), \[(.*?)\]\)/g)) {
    const items = [...body.matchAll(/\{(.*?)\}/g)].map(([, attributes]) => {
      const item = {};
      for (const [, key, text, linkGroup, linkMenu] of attributes.matchAll(
        /'([^']+)': <(?:'([^']*)'|\((?:uint32 )?(\d+), (?:uint32 )?(\d+)\))>/g)) {
        item[key] = text ?? `${linkGroup}/${linkMenu}`;
      }
      return item;
    });
    menus.set(`${group}/${menu}`, items);
  }
  const expand = (key) => menus.get(key).map((item) => {
    if (item[":section"]) return { section: expand(item[":section"]) };
    if (item[":submenu"]) return { label: item.label, submenu: expand(item[":submenu"]) };
    return { label: item.label, action: item.action };
  });
  return expand("0/0");
}

describe("application menu", () => {
  let app;
  let mainWindow;

  before(async () => {
    // The shared session runs on a session bus, so that the menu bar is published there.
    app = await sharedBoardSession();
    await app.openHelpPage();
    await app.recordEvents(menuEvents);
    // New Project and Load Project ask first about a changed board; this one has none.
    await app.session.executeAsync(() => window.trevalo.core.invoke("project_changed", { changed: false }));
    mainWindow = await app.mainWindow();
  });


  test("File holds new, save, save as, load, locate, a separator and Quit; Show holds GO, Stop All and Fade All; View holds Show Mode; Audio holds Output, Test tone, MIDI Input, MIDI Bindings... and OSC...; Help holds About", async () => {
    const menuBar = await exportedMenuBar(app.pid);
    // GTK's own Quit label carries a mnemonic underscore.
    const quit = menuBar[0].submenu[1]?.section[0];
    if (quit) quit.label = quit.label.replace(/^_/, "");
    // The MIDI sources are the machine's: each a check item of its own, or one disabled line
    // saying why there is none.
    const midi = menuBar.find((menu) => menu.label === "Audio")?.submenu?.find((item) => item.section)?.section?.[0];
    assert.ok(midi?.submenu?.length > 0, JSON.stringify(menuBar));
    for (const item of midi.submenu) assert.match(item.action, /^app\.midi-(source-\d+-\d+|no-source)$/);
    midi.submenu = "(the machine's sources)";
    assert.deepEqual(menuBar, [
      {
        label: "File",
        submenu: [
          // Two sections: GTK draws the separator between them.
          {
            section: [
              { label: "New Project", action: "app.new_project" },
              { label: "Save", action: "app.save" },
              { label: "Save Project As (.trv)...", action: "app.save_project" },
              { label: "Load Project (.trv)", action: "app.load_project" },
              { label: "Locate Missing Clips...", action: "app.locate_clips" },
            ],
          },
          { section: [{ label: "Quit", action: "app.quit" }] },
        ],
      },
      {
        label: "Show",
        submenu: [
          { label: "GO", action: "app.go" },
          { label: "Stop All (Escape)", action: "app.stop_all" },
          { label: "Fade All (Shift+Escape)", action: "app.fade_all" },
        ],
      },
      { label: "View", submenu: [{ label: "Show Mode", action: "app.show_mode" }] },
      // Without a sound server (as here) Output lists only the system default.
      {
        label: "Audio",
        submenu: [
          { label: "Output", submenu: [{ label: "System default", action: "app.output_device" }] },
          { label: "Test tone", action: "app.test_tone" },
          {
            section: [
              { label: "MIDI Input", submenu: "(the machine's sources)" },
              { label: "MIDI Bindings...", action: "app.midi-bindings" },
              { label: "OSC...", action: "app.osc-settings" },
            ],
          },
        ],
      },
      { label: "Help", submenu: [{ label: "About Trevalo", action: "app.about" }] },
    ]);
  });

  // [item, keys after F10 has opened the File menu, event]
  const keyboardCases = [
    ["New Project", ["Down"], "request-new"],
    ["Save", ["Down", "Down"], "request-save-current"],
    ["Save Project As (.trv)...", ["Down", "Down", "Down"], "request-save"],
    ["Load Project (.trv)", ["Down", "Down", "Down", "Down"], "request-load"],
    ["Locate Missing Clips...", ["Down", "Down", "Down", "Down", "Down"], "request-locate-clips"],
    ["GO", ["Right", "Down"], "request-go"],
    ["Stop All", ["Right", "Down", "Down"], "request-stop-all"],
    ["Fade All", ["Right", "Down", "Down", "Down"], "request-fade-all"],
    ["Show Mode", ["Right", "Right", "Down"], "toggle-show-mode"],
    // Left from File goes round to the last menu, Help, and on to Audio before it.
    ["About Trevalo", ["Left", "Down"], "open-about"],
    ["Test tone", ["Left", "Left", "Down", "Down"], "request-test-tone"],
  ];

  test("items chosen with the keyboard emit their event with a null payload", async (t) => {
    for (const [item, keys, event] of keyboardCases) {
      await t.test(item, async () => {
        await app.clearEvents();
        await app.focus(mainWindow);
        await app.xdotool("key", "F10");
        await app.waitForMenu();
        await app.xdotool("key", ...keys, "Return");
        const events = await app.waitForEvents((list) => list.length > 0, `the event of ${item}`);
        assert.deepEqual(events, [{ name: event, payload: null }]);
        await app.waitForNoMenu();
      });
    }
  });

  // [item, menu-bar title position in the window, where the item sits in the open menu as a
  // fraction of its height, event]. The positions follow GTK's default theme.
  const mouseCases = [
    ["Load Project (.trv)", [18, 12], 0.58, "request-load"],
    ["Locate Missing Clips...", [18, 12], 0.74, "request-locate-clips"],
    ["Save Project As (.trv)...", [18, 12], 0.41, "request-save"],
    ["Save", [18, 12], 0.25, "request-save-current"],
    ["New Project", [18, 12], 0.08, "request-new"],
    ["GO", [62, 12], 0.17, "request-go"],
    ["Fade All", [62, 12], 0.83, "request-fade-all"],
    ["Show Mode", [110, 12], 0.5, "toggle-show-mode"],
    ["Test tone", [160, 12], 0.27, "request-test-tone"],
    ["About Trevalo", [212, 12], 0.5, "open-about"],
  ];

  test("items clicked with the mouse emit their event with a null payload", async (t) => {
    for (const [item, [x, y], fraction, event] of mouseCases) {
      await t.test(item, async () => {
        await app.clearEvents();
        await app.xdotool("mousemove", "--window", mainWindow, x, y, "click", "1");
        const menu = await app.waitForMenu();
        await app.xdotool("mousemove", menu.x + 40, menu.y + Math.round(menu.height * fraction), "click", "1");
        const events = await app.waitForEvents((list) => list.length > 0, `the event of ${item}`);
        assert.deepEqual(events, [{ name: event, payload: null }]);
        await app.waitForNoMenu();
      });
    }
  });

  // [keys, event]. GO has none: Space is the page's own key for it.
  const acceleratorCases = [
    ["ctrl+n", "request-new"],
    ["ctrl+shift+l", "toggle-show-mode"],
  ];

  test("accelerators emit their item's event once per press", async (t) => {
    for (const [keys, event] of acceleratorCases) {
      await t.test(keys, async () => {
        await app.clearEvents();
        await app.focus(mainWindow);
        await app.xdotool("key", keys, keys);
        const events = await app.waitForEvents((list) => list.length >= 2, `the events of ${keys}`);
        assert.deepEqual(events, [{ name: event, payload: null }, { name: event, payload: null }]);
      });
    }
  });

  test("a held Ctrl+Shift+L switches show mode once, however long the key repeats", async () => {
    await app.clearEvents();
    await app.focus(mainWindow);
    await app.xdotool("keydown", "ctrl+shift+l");
    // Well past the display's repeat delay (660 ms): the key repeats meanwhile.
    await new Promise((done) => setTimeout(done, 1500));
    await app.xdotool("keyup", "ctrl+shift+l");
    // The next item's event closes what the held key brought.
    await app.xdotool("key", "ctrl+n");
    const events = await app.waitForEvents((list) => list.some((event) => event.name === "request-new"),
      "the event of Ctrl+N");
    assert.deepEqual(events.map((event) => event.name), ["toggle-show-mode", "request-new"]);
  });
});
