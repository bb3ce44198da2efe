// The project format on its own: the text a board is saved as, and the checks a restore puts
// every entry through. The module has no DOM, so it runs here directly.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { completeSettings, parseProject, projectText, readEntry } from "../../page/src/project/format.js";
import { createDefaultSettings } from "../../page/src/engine/settings.js";

const emptySlot = (id) => ({
  id,
  filePath: null,
  fileName: "Empty",
  key: null,
  settings: createDefaultSettings(),
  isMinimized: false,
  regionStart: null,
  regionEnd: null,
  buffer: null,
});

describe("project text", () => {
  test("a fresh board of eight slots is 522 lines of two-space JSON without a final newline", () => {
    const text = projectText([...Array(8).keys()].map(emptySlot));
    const lines = text.split("\n");
    assert.equal(lines.length, 522);
    assert.equal(lines.slice(0, 66).join("\n"), [
      "[",
      "  {",
      '    "id": 0,',
      '    "filePath": null,',
      '    "key": null,',
      '    "settings": {',
      '      "loop": false,',
      '      "volume": 1,',
      '      "compressorEnabled": false,',
      '      "eqEnabled": false,',
      '      "fadeInEnabled": false,',
      '      "fadeOutEnabled": false,',
      '      "fadeInMs": 100,',
      '      "fadeOutMs": 100,',
      '      "waveformZoom": 1,',
      '      "waveformZoomCenter": 0.5,',
      '      "compressor": {',
      '        "threshold": -24,',
      '        "ratio": 4,',
      '        "attack": 0.003,',
      '        "release": 0.25,',
      '        "outGain": 0',
      "      },",
      '      "eq": {',
      '        "hp": {',
      '          "freq": 100,',
      '          "q": 0.7,',
      '          "enabled": false',
      "        },",
      '        "lp": {',
      '          "freq": 10000,',
      '          "q": 0.7,',
      '          "enabled": false',
      "        },",
      '        "bands": [',
      ...[200, 800, 2000, 5000].flatMap((freq, i) => [
        "          {",
        `            "freq": ${freq},`,
        '            "q": 1,',
        '            "gain": 0,',
        '            "type": "peaking"',
        i < 3 ? "          }," : "          }",
      ]),
      "        ]",
      "      }",
      "    },",
      '    "isMinimized": false,',
      '    "regionStart": null,',
      '    "regionEnd": null',
      "  },",
    ].join("\n"));
    assert.equal(lines.at(-1), "]");
    assert.deepEqual(JSON.parse(text).map((entry) => entry.id), [0, 1, 2, 3, 4, 5, 6, 7]);
  });

  test("numbers are shortest round-trip, non-finite numbers null, strings escaped only where JSON must", () => {
    const slot = emptySlot(0);
    Object.assign(slot, { filePath: '/show/Ünïcödé "cues"\\\u0001/ä.wav', key: "KeyA", isMinimized: true, regionStart: 1e-7, regionEnd: 2.5 });
    Object.assign(slot.settings, { volume: 0.1 + 0.2, fadeInMs: NaN, fadeOutMs: Infinity, waveformZoom: 1e21 });
    const text = projectText([slot]);
    for (const expected of [
      '"filePath": "/show/Ünïcödé \\"cues\\"\\\\\\u0001/ä.wav",',
      '"key": "KeyA",',
      '"volume": 0.30000000000000004,',
      '"fadeInMs": null,',
      '"fadeOutMs": null,',
      '"waveformZoom": 1e+21,',
      '"isMinimized": true,',
      '"regionStart": 1e-7,',
      '"regionEnd": 2.5',
    ]) assert.ok(text.includes(expected), expected);
  });

  test("entries carry exactly seven members in order; settings keep their own member order and unknown members", () => {
    const slot = emptySlot(3);
    slot.settings = { extra: { kept: [1, 2] }, ...createDefaultSettings() };
    slot.fileName = "dropped.wav";
    const [entry] = JSON.parse(projectText([slot]));
    assert.deepEqual(Object.keys(entry), ["id", "filePath", "key", "settings", "isMinimized", "regionStart", "regionEnd"]);
    assert.deepEqual(Object.keys(entry.settings)[0], "extra");
    assert.deepEqual(entry.settings.extra, { kept: [1, 2] });
  });

  test("parsing answers the entries of an array, null for other JSON, and throws for text that is not JSON", () => {
    assert.deepEqual(parseProject('[{"id": 0}]'), [{ id: 0 }]);
    for (const other of ["{}", '{"0": {"id": 0}}', "null", "3", '"x"']) assert.equal(parseProject(other), null, other);
    assert.throws(() => parseProject("not json"), SyntaxError);
    assert.throws(() => parseProject(""), SyntaxError);
  });
});

describe("settings completed on restore", () => {
  const withSettings = (patch) => Object.assign(createDefaultSettings(), patch);
  const cases = [
    {
      name: "a file from before fades and waveform zoom",
      raw: () => {
        const old = createDefaultSettings();
        for (const name of ["fadeInEnabled", "fadeOutEnabled", "fadeInMs", "fadeOutMs", "waveformZoom", "waveformZoomCenter"]) delete old[name];
        return old;
      },
      expect: { fadeInEnabled: false, fadeOutEnabled: false, fadeInMs: 100, fadeOutMs: 100, waveformZoom: 1, waveformZoomCenter: 0.5 },
      repaired: [],
    },
    { name: "zoom below 1", raw: () => withSettings({ waveformZoom: 0.5 }), expect: { waveformZoom: 1 }, repaired: [] },
    { name: "a large zoom stays", raw: () => withSettings({ waveformZoom: 1024 }), expect: { waveformZoom: 1024 }, repaired: [] },
    { name: "fade length null", raw: () => withSettings({ fadeInMs: null }), expect: { fadeInMs: 100 }, repaired: [] },
    { name: "fade switch as text", raw: () => withSettings({ fadeOutEnabled: "yes" }), expect: { fadeOutEnabled: false }, repaired: [] },
    {
      name: "a volume out of JSON's range",
      raw: () => Object.assign(createDefaultSettings(), JSON.parse('{"volume": 1e999}')),
      expect: { volume: 1 },
      repaired: ["volume"],
    },
    {
      name: "a compressor of the wrong kind and a missing threshold",
      raw: () => withSettings({ compressor: [1, 2], eq: { ...createDefaultSettings().eq, hp: { freq: 50, q: "x" } } }),
      expect: { compressor: createDefaultSettings().compressor },
      repaired: ["compressor", "eq.hp.q", "eq.hp.enabled"],
    },
    {
      name: "too few bands, a band that is null and a band type that is no filter",
      raw: () => {
        const settings = createDefaultSettings();
        settings.eq.bands = [null, { freq: 300, q: 2, gain: 3, type: "lowshelf" }, { freq: 1000, q: 1, gain: 0, type: "warp" }];
        return settings;
      },
      expect: {},
      repaired: ["eq.bands.0", "eq.bands.2.type", "eq.bands.3"],
    },
  ];
  for (const { name, raw, expect, repaired } of cases) {
    test(name, () => {
      const input = raw();
      const result = completeSettings(input);
      assert.equal(result.settings, input, "the entry's own record is kept");
      for (const [member, value] of Object.entries(expect)) assert.deepEqual(result.settings[member], value, member);
      assert.deepEqual(result.repaired.sort(), repaired.sort());
      assertComplete(result.settings);
    });
  }

  test("what is missing is appended in the defaults' order, after the members the file had", () => {
    const { settings } = completeSettings(JSON.parse('{"eq": {"bands": []}, "custom": 1, "volume": 0.5}'));
    const keys = Object.keys(settings);
    assert.deepEqual(keys.slice(0, 3), ["eq", "custom", "volume"]);
    assert.deepEqual(keys.slice(3), ["fadeInEnabled", "fadeOutEnabled", "fadeInMs", "fadeOutMs", "waveformZoom", "waveformZoomCenter", "loop", "compressorEnabled", "eqEnabled", "compressor"]);
    assert.equal(settings.volume, 0.5);
    assert.equal(settings.custom, 1);
    assert.deepEqual(settings.eq, createDefaultSettings().eq);
  });

  test("playing over other cues is kept only while on: older files and anything but true read as off", () => {
    const cases = [
      // what the file holds, what the record keeps
      ["no playOver, as every older file", undefined, undefined],
      ["true", true, true],
      ["false", false, undefined],
      ["a text", "yes", undefined],
    ];
    for (const [what, value, kept] of cases) {
      const raw = createDefaultSettings();
      if (value !== undefined) raw.playOver = value;
      const { settings, repaired } = completeSettings(raw);
      assert.equal(settings.playOver, kept, what);
      assert.equal("playOver" in settings, kept !== undefined, what);
      assert.deepEqual(repaired, [], what);
    }
    // A board that never plays over saves as before; switched on, the member follows the record's own.
    const slot = emptySlot(0);
    const before = projectText([slot]);
    assert.ok(!before.includes("playOver"));
    slot.settings.playOver = true;
    assert.equal(JSON.parse(projectText([slot]))[0].settings.playOver, true);
    delete slot.settings.playOver;
    assert.equal(projectText([slot]), before);
  });

  for (const [label, raw] of [["missing", undefined], ["null", null], ["a number", 7], ["a text", "settings"], ["an array", [createDefaultSettings()]]]) {
    test(`settings given as ${label} become a fresh record`, () => {
      const { settings, repaired } = completeSettings(raw);
      assert.deepEqual(settings, createDefaultSettings());
      assert.deepEqual(repaired, ["settings"]);
    });
  }
});

test("an entry's slot members are read as the board can use them", () => {
  const cases = [
    [{ id: 2, filePath: "/a.wav", key: "KeyA", isMinimized: true, regionStart: 1.5, regionEnd: 3 },
      { id: 2, filePath: "/a.wav", key: "KeyA", isMinimized: true, regionStart: 1.5, regionEnd: 3 }],
    [{ id: 0 }, { id: 0, filePath: null, key: null, isMinimized: false, regionStart: null, regionEnd: null }],
    [{ id: "1", filePath: "", key: null, isMinimized: null, regionStart: "1", regionEnd: Infinity },
      { id: "1", filePath: null, key: null, isMinimized: false, regionStart: null, regionEnd: null }],
    [{ id: 1, filePath: 5, key: 65, isMinimized: 1 }, { id: 1, filePath: null, key: null, isMinimized: true, regionStart: null, regionEnd: null }],
  ];
  for (const [entry, expected] of cases) assert.deepEqual(readEntry(entry), expected, JSON.stringify(entry));
  assert.throws(() => readEntry(null), TypeError);
});

// Every member of a fresh record is there, of the same kind, and numbers are finite.
export function assertComplete(settings, defaults = createDefaultSettings(), where = "settings") {
  for (const [name, fallback] of Object.entries(defaults)) {
    const value = settings[name];
    if (Array.isArray(fallback)) {
      assert.ok(Array.isArray(value), `${where}.${name}`);
      fallback.forEach((item, i) => assertComplete(value[i], item, `${where}.${name}.${i}`));
    } else if (fallback && typeof fallback === "object") assertComplete(value, fallback, `${where}.${name}`);
    else if (typeof fallback === "number") assert.ok(Number.isFinite(value), `${where}.${name}: ${value}`);
    else assert.equal(typeof value, typeof fallback, `${where}.${name}`);
  }
}
