// What the page tells the user (a failure, a restore's report, a refusal): each notice is shown,
// and kept with its time, in the order told, for tools and tests that read what was said.
const told = [];

export function notify(text) {
  told.push({ at: Date.now(), text });
  alert(text);
}

// The notices told so far, oldest first.
export const notices = () => told.map((notice) => ({ ...notice }));
