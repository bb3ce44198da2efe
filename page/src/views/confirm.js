// A question the operator must answer before a step that loses something (a slot's clip): a
// dialog of the page, never a script dialog, so the board and its keys go on while it is open.
// Escape or Cancel answers no.
import { byId } from "./dom.js";

export function askToConfirm(question, yes) {
  const modal = byId("confirmModal");
  if (!modal || !window.bootstrap) return Promise.resolve(false);
  byId("confirm-text").textContent = question;
  const button = byId("confirm-yes");
  button.textContent = yes;
  return new Promise((resolve) => {
    let answer = false;
    const onYes = () => {
      answer = true;
      window.bootstrap.Modal.getInstance(modal)?.hide();
    };
    button.addEventListener("click", onYes, { once: true });
    modal.addEventListener("hidden.bs.modal", () => {
      button.removeEventListener("click", onYes);
      resolve(answer);
    }, { once: true });
    window.bootstrap.Modal.getOrCreateInstance(modal).show();
  });
}
