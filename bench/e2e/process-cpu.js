// CPU use of the real application: its process and everything below it (the web engine's
// processes), read from /proc.
import { processTable } from "../../tests/support/app-session.js";

const TICKS_PER_SECOND = 100;

// The app's process and everything below it, by pid.
function family(root) {
  const table = processTable();
  const members = new Map();
  for (const [pid, entry] of table) {
    for (let up = pid; up; up = table.get(up)?.ppid) {
      if (up === root) {
        members.set(pid, entry);
        break;
      }
    }
  }
  return members;
}

// Percent of one core over `seconds`: in all, and per process name.
export async function cpuOver(root, seconds) {
  const before = family(root);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = family(root);
  const percent = (ticks) => (ticks / (TICKS_PER_SECOND * seconds)) * 100;
  const byName = {};
  let total = 0;
  for (const [pid, { comm: name, ticks }] of after) {
    const spent = ticks - (before.get(pid)?.ticks ?? 0);
    byName[name] = (byName[name] ?? 0) + percent(spent);
    total += percent(spent);
  }
  return { total, byName };
}
