// Key to sound at the sound server, the product's headline figure: the real application with a
// project whose slot 1 holds a short click bound to the A key, pressed 20 times by the latency
// tool (../shared/tools/latency, or LATENCY_TOOL), which runs its own PulseAudio server, X
// server and recording. Prints the median, the first press and the tool's warm native stream.
// Alternates the audio priority the host chooses with normal priority (TREVALO_REALTIME_AUDIO=off),
// then measures once more after the app's stream went to a second device and came back, as an
// output switch moves it (`pactl move-sink-input`, what the host asks of the server), and once
// under a flood of 10,000 OSC messages a second (tests/e2e/helpers/osc_flood). With the argument
// "flood", only the first round and the flood's.
// Needs pulseaudio and pulseaudio-utils; says so and skips without them.
// Run: node bench/e2e/key-to-sound-app.bench.js [flood] (after the build).
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { appBinary, helperDir, repoRoot } from "../../tests/support/app-session.js";
import { tempFolder } from "../../tests/support/clips.js";
import { freeUdpPort, oscMessage } from "../../tests/support/osc.js";

const PRESSES = 20;
const tool = process.env.LATENCY_TOOL ?? resolve(repoRoot, "../shared/tools/latency/latency.py");
const has = (command) => spawnSync("sh", ["-c", `command -v ${command}`]).status === 0;

if (!existsSync(tool) || !has("pulseaudio") || !has("parec")) {
  console.log(`key to sound: skipped (needs ${tool}, pulseaudio and pulseaudio-utils)`);
  process.exit(0);
}

// Run by the tool as its ready command: once the app's stream is there, it moves to a second null
// sink and back to the recorded one; until then it fails, and the tool asks again.
if (process.argv[2] === "--switch-away-and-back") {
  const pactl = (...args) => execFileSync("pactl", args, { encoding: "utf8" });
  const streams = JSON.parse(pactl("-f", "json", "list", "sink-inputs"))
    .filter((input) => input.properties["application.process.binary"] === "WebKitWebProcess");
  if (streams.length === 0) process.exit(1);
  const sinks = JSON.parse(pactl("-f", "json", "list", "sinks"));
  const home = sinks.find((sink) => sink.index === streams[0].sink).name;
  if (!sinks.some((sink) => sink.name === "trevalo_other")) pactl("load-module", "module-null-sink", "sink_name=trevalo_other");
  for (const target of ["trevalo_other", home]) {
    for (const stream of streams) pactl("move-sink-input", String(stream.index), target);
    execFileSync("sleep", ["0.5"]);
  }
  process.exit(0);
}

const files = tempFolder("trevalo-bench-latency-");
try {
  const click = join(files.dir, "click.wav");
  execFileSync("python3", [tool, "--write-click", click]);
  const project = join(files.dir, "click.trv");
  writeFileSync(project, JSON.stringify([{ id: 0, filePath: click, key: "KeyA" }]));
  // The audio priority the host chooses, alternated with normal priority in one sitting.
  const switchAway = ["--ready-cmd", `node ${JSON.stringify(resolve(repoRoot, "bench/e2e/key-to-sound-app.bench.js"))} --switch-away-and-back`];
  // OSC on at a port of its own, and a flood of master levels at 0 dB (the click stays as loud)
  // started once the window is there, for longer than the presses take.
  const config = join(files.dir, "config");
  const port = await freeUdpPort();
  execFileSync("mkdir", ["-p", join(config, "trevalo")]);
  writeFileSync(join(config, "trevalo", "preferences.json"), JSON.stringify({ osc: { enabled: true, port } }));
  const flooder = `${JSON.stringify(join(helperDir, "osc_flood"))} ${port} 10000 90 ${oscMessage("/trevalo/master", [["f", 0]]).toString("hex")}`;
  const flood = ["--ready-cmd", `setsid ${flooder} >/dev/null 2>&1 </dev/null & exit 0`];
  const rounds = [["as chosen", []], ["normal priority", ["TREVALO_REALTIME_AUDIO=off"]],
    ["as chosen", []], ["normal priority", ["TREVALO_REALTIME_AUDIO=off"]],
    ["as chosen, after a device switch and back", [], switchAway],
    ["as chosen, under an OSC flood of 10,000 messages a second", [`XDG_CONFIG_HOME=${config}`], flood]];
  const chosen = process.argv[2] === "flood" ? [rounds[0], rounds.at(-1)] : rounds;
  for (const [round, [label, env, ready = []]] of chosen.entries()) {
    const out = join(files.dir, `run-${round}`);
    const run = spawnSync("python3", [tool, "--key", "a", "-n", String(PRESSES), "--ready-wait", "3", "--out", out, ...ready,
      ...env.flatMap((value) => ["--env", value]), "--", appBinary, project], { encoding: "utf8", timeout: 300_000 });
    const resultsFile = join(out, "results.json");
    if (!existsSync(resultsFile)) {
      console.log(`key to sound: the tool found no result\n${run.stdout}\n${run.stderr}`);
      process.exit(0);
    }
    const { summary, events } = JSON.parse(readFileSync(resultsFile, "utf8"));
    const first = events.find((e) => e.kind === "key" && e.i === 0);
    const ms = (value) => (typeof value === "number" ? `${value.toFixed(1)} ms` : "n/a");
    console.log(`key to sound, audio ${label}, ${PRESSES} presses of A on a slot holding a click (${summary.presses - summary.missed} heard)`);
    console.log(`  median:                    ${ms(summary.key_to_sound_ms?.median)}`);
    console.log(`  first press:               ${ms(first?.status === "ok" ? first.latency_ms : null)}`);
    console.log(`  warm native stream (tool): ${ms(summary.warm_stream_ms)}`);
    console.log(`  native paplay (tool):      ${ms(summary.native_reference_paplay_ms)}`);
  }
} finally {
  files.cleanup();
}
