// What the board tells the user (a failure, a restore's report, a refusal) shows in the notice
// area beside the board: never modal and never taking the focus, so cue keys and Escape go on
// working while a notice is up. Each notice carries its time and stays until its close button
// dismisses it; the last ones stay in the notice list, which the header's bell opens again.
import { listen } from "../bridge.js";
import { byId } from "./dom.js";

// How many notices the list keeps, newest first.
const KEPT_IN_LIST = 50;

const clock = (at) => new Date(at).toTimeString().slice(0, 8);

// One notice's markup, with its text set as text: a notice quotes paths and project contents.
function noticeElement(notice, { dismissible }) {
  const element = document.createElement(dismissible ? "div" : "li");
  element.className = dismissible ? "notice" : "notice-log-entry";
  if (dismissible) element.setAttribute("role", "status");
  const head = document.createElement("div");
  head.className = "notice-head";
  const time = document.createElement("time");
  time.dateTime = new Date(notice.at).toISOString();
  time.textContent = clock(notice.at);
  head.append(time);
  if (dismissible) {
    const close = document.createElement("button");
    close.type = "button";
    close.className = "btn-close notice-close";
    close.title = "Dismiss";
    close.setAttribute("aria-label", "Dismiss");
    // A click must leave no focus on the board's controls behind, or Space would press them.
    close.addEventListener("mousedown", (event) => event.preventDefault());
    close.addEventListener("click", () => element.remove());
    head.append(close);
  }
  const text = document.createElement("div");
  text.className = "notice-text";
  text.textContent = notice.text;
  element.append(head, text);
  return element;
}

export function showNotices(board) {
  const area = byId("notice-area");
  const list = byId("notice-log-list");
  const empty = byId("notice-log-empty");
  const count = byId("notice-count");
  let told = 0;
  board.addEventListener("notice", ({ detail }) => {
    const notice = { at: detail.at ?? Date.now(), text: detail.text };
    area?.append(noticeElement(notice, { dismissible: true }));
    area?.lastElementChild.scrollIntoView({ block: "nearest" });
    if (list) {
      list.prepend(noticeElement(notice, { dismissible: false }));
      while (list.children.length > KEPT_IN_LIST) list.lastElementChild.remove();
    }
    if (empty) empty.hidden = true;
    told += 1;
    if (count) {
      count.textContent = String(told);
      count.hidden = false;
    }
  });
}

// What the host must tell the operator (its preferences could not be read or kept, say).
export function watchHostNotices(board) {
  listen("host-notice", ({ payload }) => {
    if (typeof payload?.text === "string" && payload.text !== "") board.notify(payload.text);
  }).catch((error) => console.warn("The host's notices are not available:", error));
}
