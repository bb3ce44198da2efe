// The board view: a grid of slot cards ending in the add-slot card. A card appears for every slot
// the board adds, whether from the add-slot card, a drop on it or a restored project.
import { CardView, createCardElement } from "./card.js";
import { pickClip } from "./clip-picker.js";
import { askToConfirm } from "./confirm.js";
import { watchCardMoves } from "./card-moves.js";
import { byId } from "./dom.js";

const INITIAL_SLOT_COUNT = 8;
const ADD_SLOT_COLUMN_ID = "add-slot-col";
// A restore that adds more slots than this builds them out of sight.
const BUILT_IN_SIGHT = 64;
const CARDS_PER_TURN = 32;

// A button or switch clicked with the mouse keeps no keyboard focus: Space or Enter, keys an
// operator presses often, would otherwise press it again (a file dialog opening mid-show). A
// click from the keyboard (detail 0) leaves the focus where Tab put it.
function dropMouseFocus(event) {
  if (event.detail === 0) return;
  const control = event.target.closest?.('button, input[type="checkbox"]');
  if (control && control === document.activeElement) control.blur();
}

// While a restore builds many slots, the grid is out of the layout (each turn would lay out
// thousands of cards again) and a line says how far the restore has come; cue keys work on.
function outOfSight(grid) {
  const line = document.createElement("p");
  line.id = "board-progress";
  line.className = "text-secondary";
  line.setAttribute("role", "status");
  grid.before(line);
  grid.hidden = true;
  return {
    progress(done, total) {
      line.textContent = `Opening the project: ${done} of ${total} slots`;
    },
    // The cards come into the layout a few at a time, so that no turn lays out thousands.
    async end() {
      const columns = [...grid.children];
      for (const column of columns) column.hidden = true;
      grid.hidden = false;
      for (let shown = 0; shown < columns.length; shown += CARDS_PER_TURN) {
        line.textContent = `Showing the slots: ${shown} of ${columns.length}`;
        for (const column of columns.slice(shown, shown + CARDS_PER_TURN)) column.hidden = false;
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      line.remove();
    },
  };
}

// Shows `board` in the page's grid and fills it with the first slots. `openSettings` opens the
// settings dialog on a slot; `locateMissingClips` looks for the board's missing clips.
export function showBoard(board, { openSettings, locateMissingClips }) {
  const grid = byId("slots-container");
  grid.replaceChildren();
  watchCardMoves(board, grid);
  const cards = new Map();
  // What every card's time label shows: the time played, or the time left. A click on a card's
  // times switches all cards; the choice lasts as long as the page.
  const times = {
    shown: "elapsed",
    switch() {
      this.shown = this.shown === "elapsed" ? "remaining" : "elapsed";
      for (const view of cards.values()) view.redrawTime();
      // The labels of playing cards now change at other moments.
      board.meterLoop.wake();
    },
  };

  function addCard(slot) {
    const card = createCardElement(slot.id);
    cards.set(slot.id, new CardView(board, slot, card, times));
    // In show mode the board takes no edits: these do nothing (and show as unavailable).
    const unlocked = (action) => () => board.showMode || action();
    for (const button of card.querySelectorAll(".btn-settings")) {
      button.addEventListener("click", unlocked(() => openSettings(slot)));
    }
    card.querySelector(".btn-load-quick").addEventListener("click", unlocked(() => pickClip(() => slot)));
    card.querySelector(".btn-locate-missing").addEventListener("click", unlocked(() => locateMissingClips()));
    for (const badge of card.querySelectorAll(".key-badge")) {
      badge.addEventListener("click", () => board.recordKeyFor(slot));
    }
    const slotActions = {
      left: () => board.moveSlot(slot, -1),
      right: () => board.moveSlot(slot, 1),
      // A slot holding a clip is removed only once the operator says so.
      remove: async () => {
        if (slot.filePath === null || await askToConfirm(`Remove slot ${slot.id + 1} (${slot.fileName})?`, "Remove")) board.removeSlot(slot);
      },
    };
    for (const item of card.querySelectorAll("[data-slot-action]")) {
      item.addEventListener("click", unlocked(() => slotActions[item.dataset.slotAction]()));
    }
    const column = document.createElement("div");
    column.className = "col";
    column.append(card);
    grid.insertBefore(column, byId(ADD_SLOT_COLUMN_ID));
  }

  // The add-slot card stands at the end of the board, except while a restore appends its own
  // slots.
  function showAddSlot() {
    byId(ADD_SLOT_COLUMN_ID)?.remove();
    const column = document.createElement("div");
    column.className = "col";
    column.id = ADD_SLOT_COLUMN_ID;
    // It carries `slot-card` so a file drag highlights it like any other card.
    const card = document.createElement("div");
    card.className = "card slot-card add-slot-card";
    card.title = "Add New Slot";
    card.innerHTML = '<i class="bi bi-plus add-slot-icon"></i>';
    column.append(card);
    card.addEventListener("click", () => board.showMode || board.addSlot());
    grid.append(column);
  }

  let building = null;
  board.addEventListener("slot-added", ({ detail }) => addCard(detail.slot));
  board.addEventListener("slots-removed", ({ detail: { count } }) => {
    for (const [id, view] of cards) {
      if (id < count) continue;
      view.destroy();
      cards.delete(id);
      byId(`slot-card-${id}`)?.parentElement.remove();
    }
  });
  board.addEventListener("restore-started", () => byId(ADD_SLOT_COLUMN_ID)?.remove());
  board.addEventListener("restore-progress", ({ detail: { done, total, added } }) => {
    if (building === null && added > BUILT_IN_SIGHT) building = outOfSight(grid);
    building?.progress(done, total);
  });
  board.addEventListener("restore-ended", async () => {
    const ended = building;
    building = null;
    await ended?.end();
    if (!board.restoring) showAddSlot();
  });

  for (let i = 0; i < INITIAL_SLOT_COUNT; i += 1) board.addSlot();
  showAddSlot();
  grid.addEventListener("click", dropMouseFocus);
}
