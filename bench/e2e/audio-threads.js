// The web engine's audio threads: found by name, their scheduling, and their state sampled every
// few milliseconds while the app plays (a thread asleep while the sound breaks waits on something
// else than a core: a lock, another thread).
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
export function allThreads(pid) {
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
// thread how many samples found it runnable (R), asleep (S) or in uninterruptible sleep (D). How
// long each waited for a core is measured exactly by build/bench/stall_probe.
export function sampleAudioThreads(pid, everyMs = 5) {
  const stats = new Map([...audioThreads(pid)].map(([tid, name]) => [tid, { name, states: {} }]));
  const timer = setInterval(() => {
    for (const [tid, entry] of stats) {
      const state = read(`/proc/${pid}/task/${tid}/stat`)?.split(") ")[1]?.[0];
      if (state) entry.states[state] = (entry.states[state] ?? 0) + 1;
    }
  }, everyMs);
  return () => {
    clearInterval(timer);
    return [...stats.values()];
  };
}
