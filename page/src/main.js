// Page start-up, in the order the board depends on.
import { invoke, listen } from "./bridge.js";

// Handles for tests and tools that drive the page from outside.
window.trevaloPage = { invoke, listen };
