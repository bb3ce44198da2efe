// The seven host commands called from the page through the real bridge, with the native file
// dialogs answered through the X server the way a user would.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedBoardSession } from "../../support/app-session.js";
import { makeWav, tempFolder } from "../../support/clips.js";

// Calls the commands in the page and reports each outcome in a form that survives WebDriver:
// rejections with their type. read_audio_file, which answers an open clip, has its own tests in
// clip-reader.test.js.
function invokeAll(calls) {
  return Promise.all(calls.map(async ([cmd, args]) => {
    try {
      const value = args === undefined
        ? await window.trevalo.core.invoke(cmd)
        : await window.trevalo.core.invoke(cmd, args);
      return { value };
    } catch (reason) {
      return { rejected: reason, type: typeof reason };
    }
  }));
}

// Starts `cmd` and answers once it is under way; its outcome lands in window.__pending[cmd].
function startCall(cmd, args) {
  window.__pending = window.__pending || {};
  const record = (window.__pending[cmd] = {});
  window.trevalo.core.invoke(cmd, args).then((value) => {
    record.value = value;
  }, (reason) => {
    record.rejected = reason;
  });
}

const outcomeOf = (app, cmd) => app.session.waitFor((name) => {
  const record = window.__pending[name];
  return record && ("value" in record || "rejected" in record) && record;
}, { message: `the answer to ${cmd}` }, cmd);

describe("host commands through the real bridge", () => {
  let app;
  let files;
  // The app's working directory, where a save dialog opens.
  let cwd;

  before(async () => {
    files = tempFolder("trevalo-e2e-files-");
    const dir = files.dir;
    writeFileSync(join(dir, "notes.txt"), "Caffè ☕\nline two\n");
    writeFileSync(join(dir, "clip.wav"), makeWav({ seconds: 2.5, channels: 1 }));
    app = await sharedBoardSession();
    cwd = app.cwd;
    await app.openHelpPage();
  });

  after(() => {
    files?.cleanup();
  });

  test("each command answers its value or its error text", async (t) => {
    const path = (name) => join(files.dir, name);
    const cases = [
      // The page reads text only from files the operator named or chose (the start-up project is
      // read in unsaved-changes.test.js).
      ["read_text_file of a file the operator never chose", ["read_text_file", { path: path("notes.txt") }],
        { rejected: "it is not a file you opened or chose", type: "string" }],
      ["get_audio_duration of a 2.5 s clip", ["get_audio_duration", { path: path("clip.wav") }], { value: 2.5 }],
      ["get_startup_file without a project argument", ["get_startup_file"], { value: null }],
    ];
    const outcomes = await app.session.executeAsync(invokeAll, cases.map(([, call]) => call));
    for (const [index, [name, , expected]] of cases.entries()) {
      await t.test(name, () => assert.deepEqual(outcomes[index], expected));
    }
  });

  test("a later call is answered while an earlier one still waits on its dialog", async () => {
    await app.session.execute(startCall, "pick_audio_file", undefined);
    await app.waitForDialog();
    const seconds = await app.session.executeAsync((path) => window.trevalo.core.invoke("get_audio_duration", { path }),
      join(files.dir, "clip.wav"));
    assert.equal(seconds, 2.5);
    assert.deepEqual(await app.session.execute(() => window.__pending.pick_audio_file), {});
    await app.pressInDialog("Escape");
    assert.deepEqual(await outcomeOf(app, "pick_audio_file"), { value: null });
  });

  describe("file dialogs", () => {
    // Dialog answers, chosen or cancelled: [name, command, args, drive the dialog, expected answer].
    const cases = () => {
      // Typed paths stay ASCII: xdotool types other characters by remapping a key on the fly,
      // which races with the application reading the keymap.
      const clip = join(files.dir, "Clip number 01.wav");
      const project = join(files.dir, "show one.trv");
      writeFileSync(clip, makeWav({ seconds: 0.1 }));
      writeFileSync(project, '[\n  {"filePath": "/tmp/café.wav"}\n]');
      return [
        ["pick_audio_file, chosen", "pick_audio_file", {}, () => app.chooseInDialog(clip), { value: clip }],
        ["pick_audio_file, cancelled", "pick_audio_file", {}, () => app.pressInDialog("Escape"), { value: null }],
        ["load_project, chosen", "load_project", {}, () => app.chooseInDialog(project),
          { value: '[\n  {"filePath": "/tmp/café.wav"}\n]' }],
        ["load_project, cancelled", "load_project", {}, () => app.pressInDialog("Escape"), { value: "" }],
      ];
    };

    test("open dialogs answer the chosen file, or their cancel value", async (t) => {
      for (const [name, cmd, args, drive, expected] of cases()) {
        await t.test(name, async () => {
          await app.session.execute(startCall, cmd, args);
          await drive();
          assert.deepEqual(await outcomeOf(app, cmd), expected);
        });
      }
    });

    test("save_project writes nothing when cancelled", async () => {
      const listing = readdirSync(cwd);
      await app.session.execute(startCall, "save_project", { content: "[]" });
      await app.pressInDialog("Escape");
      assert.deepEqual(await outcomeOf(app, "save_project"), { value: null });
      assert.deepEqual(readdirSync(cwd), listing);
    });

    test("save_project proposes show.trv and writes the content byte for byte", async () => {
      // Accepting the proposal unchanged saves into the dialog's folder, the working directory.
      const content = '[\n  {\n    "filePath": "/home/ana/Canción «uno».mp3",\n    "key": "KeyQ"\n  }\n]';
      await app.session.execute(startCall, "save_project", { content });
      await app.pressInDialog("Return");
      assert.deepEqual(await outcomeOf(app, "save_project"), { value: join(cwd, "show.trv") });
      assert.deepEqual(readFileSync(join(cwd, "show.trv")), Buffer.from(content, "utf8"));
    });

    test("save_project writes to the path typed into the dialog", async () => {
      const target = join(files.dir, "typed name.trv");
      const content = "ünïcödé ✓ without a final line end";
      await app.session.execute(startCall, "save_project", { content });
      // The name field has the focus in a save dialog and takes a whole path.
      await app.chooseInDialog(target, { location: "ctrl+a" });
      assert.deepEqual(await outcomeOf(app, "save_project"), { value: target });
      assert.deepEqual(readFileSync(target), Buffer.from(content, "utf8"));
    });
  });
});
