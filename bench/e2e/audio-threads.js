// What the web engine's audio threads wait on while the app plays: each thread's time runnable but
// not running (the kernel's run delay, /proc/<pid>/task/<tid>/schedstat) and its state, sampled
// every few milliseconds. A long run delay is a thread starved of a core; a long stretch asleep
// while the sound breaks is a thread waiting on something else (a lock, another thread).
import { readdirSync, readFileSync } from "node:fs";

const AUDIO_THREAD = /^(webaudioSrc|threaded-ml)/;

const read = (path) => {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return null;
  }
};

// The audio threads of `pid`, by thread id, with their names.
export function audioThreads(pid) {
  const threads = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    const name = read(`/proc/${pid}/task/${tid}/comm`)?.trim();
    if (name && AUDIO_THREAD.test(name)) threads.set(Number(tid), name);
  }
  return threads;
}

// Every thread of `pid`, by thread id, with its name.
function allThreads(pid) {
  return new Map(readdirSync(`/proc/${pid}/task`).map((tid) => [Number(tid), read(`/proc/${pid}/task/${tid}/comm`)?.trim()]));
}

// The scheduling class and priority of each audio thread (or of every thread, with `all`), as
// "name policy/priority".
export function describePolicies(pid, { all = false } = {}) {
  return [...(all ? allThreads(pid) : audioThreads(pid))].map(([tid, name]) => {
    const fields = read(`/proc/${pid}/task/${tid}/stat`)?.split(") ")[1]?.split(" ") ?? [];
    // Fields after the name: priority is the 16th, policy the 39th (counting the state as 1st).
    const policy = ["other", "fifo", "rr", "batch", "iso", "idle", "deadline"][Number(fields[38])] ?? "?";
    return `${name} ${policy}/${fields[37] ?? "?"}`;
  });
}

// Samples the audio threads of `pid` every `everyMs` until stop() is called, which answers per
// thread: the longest run delay within one sample, the total run delay, and how many samples
// found it runnable (R), asleep (S) or in uninterruptible sleep (D).
export function sampleAudioThreads(pid, everyMs = 5) {
  const threads = audioThreads(pid);
  const stats = new Map([...threads].map(([tid, name]) => [tid, { name, last: null, longestMs: 0, totalMs: 0, states: {} }]));
  const timer = setInterval(() => {
    for (const [tid, entry] of stats) {
      const schedstat = read(`/proc/${pid}/task/${tid}/schedstat`);
      const stat = read(`/proc/${pid}/task/${tid}/stat`);
      if (!schedstat || !stat) continue;
      const delayNs = Number(schedstat.split(" ")[1]);
      if (entry.last !== null) {
        const ms = (delayNs - entry.last) / 1e6;
        entry.longestMs = Math.max(entry.longestMs, ms);
        entry.totalMs += ms;
      }
      entry.last = delayNs;
      const state = stat.split(") ")[1]?.[0] ?? "?";
      entry.states[state] = (entry.states[state] ?? 0) + 1;
    }
  }, everyMs);
  return () => {
    clearInterval(timer);
    return [...stats.values()].map(({ name, longestMs, totalMs, states }) => ({ name, longestMs, totalMs, states }));
  };
}
