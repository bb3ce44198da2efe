// Children in process groups of their own, ended whole, and the process table as /proc shows it.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { sleep } from "./wait.js";

// Process groups started here and not yet ended. Should the test process itself be stopped or
// crash, they are killed on the way out rather than left running.
const liveGroups = new Set();
function killLiveGroups() {
  for (const pid of liveGroups) signalGroup(pid, "SIGKILL");
}
process.on("exit", killLiveGroups);
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => {
    killLiveGroups();
    process.kill(process.pid, signal);
  });
}

// A child in its own process group, so that stopping it also ends whatever it started. `exited`
// settles with { code, signal }; `output` collects what it writes.
export function spawnGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  liveGroups.add(child.pid);
  child.exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
  child.output = "";
  for (const stream of [child.stdout, child.stderr]) {
    stream?.setEncoding("utf8");
    stream?.on("data", (chunk) => {
      child.output += chunk;
    });
  }
  return child;
}

// Signals the group only while it still has members: process ids wrap around quickly on a busy
// machine, and the number of a group that is gone may already lead someone else's.
function signalGroup(pgid, signal) {
  const members = [...processTable().values()].some((entry) => entry.pgrp === pgid);
  if (!members) return;
  try {
    process.kill(-pgid, signal);
  } catch {
    // ended in the meantime
  }
}

// Ends a process group politely, then firmly.
export async function stopGroup(child, { graceMs = 3000 } = {}) {
  if (!child?.pid) return;
  if (child.exitCode === null && child.signalCode === null) signalGroup(child.pid, "SIGTERM");
  const ended = await Promise.race([child.exited.then(() => true), sleep(graceMs).then(() => false)]);
  // Members of the group may outlive its leader; they go as well.
  signalGroup(child.pid, "SIGKILL");
  if (!ended) await child.exited;
  liveGroups.delete(child.pid);
}

// Every process as /proc shows it: command name, parent, process group, start time and the CPU
// ticks (user + system) it has spent.
export function processTable() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The command name sits in parentheses and may hold blanks; the other fields follow it.
      const close = stat.lastIndexOf(")");
      const fields = stat.slice(close + 2).split(" ");
      table.set(Number(entry), {
        comm: stat.slice(stat.indexOf("(") + 1, close),
        ppid: Number(fields[1]),
        pgrp: Number(fields[2]),
        started: fields[19],
        ticks: Number(fields[11]) + Number(fields[12]),
      });
    } catch {
      // ended while we looked
    }
  }
  return table;
}

// Whether process `pid` has ended: gone, or a zombie its parent has not yet waited for.
export function processEnded(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

// Processes below `root` whose command name is `name`.
export function descendantsNamed(root, name) {
  const table = processTable();
  const found = [];
  for (const [pid, { comm }] of table) {
    if (comm !== name) continue;
    for (let up = table.get(pid)?.ppid; up; up = table.get(up)?.ppid) {
      if (up === root) {
        found.push(pid);
        break;
      }
    }
  }
  return found;
}

// A step that kills `pid` if it is still the process that had that id at the time of this call:
// the start time tells it from a later process that got the same id.
export function killerOf(pid) {
  const started = processTable().get(pid)?.started;
  return () => {
    if (!pid || !started || processTable().get(pid)?.started !== started) return;
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended in the meantime
    }
  };
}
