// The application menu: its structure as GTK publishes it on the session bus, and its items
// chosen with the keyboard and the mouse reaching a page listener as host events.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { appObjectPath, appOnBus, sharedBoardSession } from "../../support/app-session.js";

const menuEvents = ["request-save-current", "request-save", "request-load", "request-locate-clips", "open-about"];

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
    mainWindow = await app.mainWindow();
  });


  test("File holds save, save as, load, locate, a separator and Quit; Audio holds MIDI Input, MIDI Bindings... and OSC...; Help holds About", async () => {
    const menuBar = await exportedMenuBar(app.pid);
    // GTK's own Quit label carries a mnemonic underscore.
    const quit = menuBar[0].submenu[1]?.section[0];
    if (quit) quit.label = quit.label.replace(/^_/, "");
    // The MIDI sources are the machine's: each a check item of its own, or one disabled line
    // saying why there is none.
    const midi = menuBar[1]?.submenu?.[0]?.section?.[0];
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
        label: "Audio",
        submenu: [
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
    ["Save", ["Down"], "request-save-current"],
    ["Save Project As (.trv)...", ["Down", "Down"], "request-save"],
    ["Load Project (.trv)", ["Down", "Down", "Down"], "request-load"],
    ["Locate Missing Clips...", ["Down", "Down", "Down", "Down"], "request-locate-clips"],
    ["About Trevalo", ["Right", "Right", "Down"], "open-about"],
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
    ["Load Project (.trv)", [18, 12], 0.49, "request-load"],
    ["Locate Missing Clips...", [18, 12], 0.69, "request-locate-clips"],
    ["Save Project As (.trv)...", [18, 12], 0.3, "request-save"],
    ["Save", [18, 12], 0.11, "request-save-current"],
    ["About Trevalo", [115, 12], 0.5, "open-about"],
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
});
