// One min/max summary per decoded clip, built in slices between other work after the clip is
// decoded, so a new clip is playable at once and a key press never waits for a build.
import { startSummary } from "./summary.js";

const builds = new WeakMap();

// Runs `step` as a task of its own. Unlike a zero-delay timer, a message is not held back by the
// browser's 4 ms clamp on nested timers, so a build takes the time of its work and no more, while
// input and drawing still come between two slices.
const channel = new MessageChannel();
const pending = [];
channel.port1.onmessage = () => pending.shift()?.();
function nextTask(step) {
  pending.push(step);
  channel.port2.postMessage(null);
}

// Starts building the summary of `buffer`'s first channel, unless it is built or under way.
export function prepareSummary(buffer) {
  if (!buffer || builds.has(buffer)) return;
  const entry = { summary: null };
  builds.set(buffer, entry);
  const build = startSummary(buffer.getChannelData(0));
  const step = () => {
    entry.summary = build.step();
    if (!entry.summary) nextTask(step);
  };
  nextTask(step);
}

// The finished summary of `buffer`, or null while it is being built (a build is started if there
// is none).
export function summaryOf(buffer) {
  prepareSummary(buffer);
  return builds.get(buffer).summary;
}
