// What the board tells the user (a failure, a restore's report, a refusal) shows in the notice
// strip above the board: never modal, never over a card and never taking the focus, so cue keys
// and Escape go on working while a notice is up. Each notice carries its time; at most three
// show, the oldest information leaving first, then the oldest failure. A failure stays until its
// close button dismisses it; information leaves by itself after INFO_SECONDS. Every notice stays
// in the notice list, which the header's bell opens and counts.
import { listen } from "../bridge.js";
import { byId } from "./dom.js";

// How many notices the list keeps, newest first.
const KEPT_IN_LIST = 50;
// How many notices the strip shows.
export const SHOWN_AT_ONCE = 3;
// How long information shows.
export const INFO_SECONDS = 8;

const clock = (at) => new Date(at).toTimeString().slice(0, 8);

// One notice's markup, with its text set as text: a notice quotes paths and project contents.
function noticeElement(notice, { dismissible }) {
  const element = document.createElement(dismissible ? "div" : "li");
  element.className = `${dismissible ? "notice" : "notice-log-entry"} notice-${notice.kind}`;
  if (dismissible) element.setAttribute("role", notice.kind === "error" ? "alert" : "status");
  const head = document.createElement("div");
  head.className = "notice-head";
  const kind = document.createElement("span");
  const time = document.createElement("time");
  time.dateTime = new Date(notice.at).toISOString();
  time.textContent = clock(notice.at);
  // Told apart by a sign and a word as well as by colour.
  const sign = document.createElement("i");
  sign.className = `bi ${notice.kind === "error" ? "bi-exclamation-triangle-fill" : "bi-info-circle-fill"} notice-kind`;
  sign.setAttribute("aria-hidden", "true");
  kind.append(sign, notice.kind === "error" ? "Problem · " : "Note · ", time);
  head.append(kind);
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
    const notice = { at: detail.at ?? Date.now(), text: detail.text, kind: detail.kind === "info" ? "info" : "error" };
    if (area) {
      const element = noticeElement(notice, { dismissible: true });
      area.append(element);
      while (area.children.length > SHOWN_AT_ONCE) (area.querySelector(".notice-info") ?? area.firstElementChild).remove();
      if (notice.kind === "info") setTimeout(() => element.remove(), INFO_SECONDS * 1000);
    }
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
