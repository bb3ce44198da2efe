// The suites that need no process of their own, run one after another in one app session: each
// takes it with a fresh board page (tests/support/app/shared-session.js). The app's start-up
// arguments, its exit, its crashes and its install are tested in files of their own.
import { after } from "node:test";
import { closeSharedSession } from "../support/app-session.js";
// The board's suite runs first, while no input has reached the app yet. Tooltips run before the
// menu is used from the keyboard: after that, GTK has been seen to show the view's tooltips no
// more.
import "./shared/board.js";
import "./shared/dialog.js";
import "./shared/clip-reader.js";
import "./shared/commands.js";
import "./shared/drags.js";
import "./shared/show-safe.js";
import "./shared/gate.js";
import "./shared/web-view.js";
import "./shared/menu.js";
import "./shared/projects.js";
import "./shared/show-look.js";

after(() => closeSharedSession());
