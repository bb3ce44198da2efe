// Runs the real application for end-to-end tests and benchmarks; the parts live in ./app/ by
// concern: processes, the display, the environment, windows, the driver and sessions.
export { appBinary, helperDir, repoRoot } from "./app/paths.js";
export { exitWithin, waitUntil } from "./app/wait.js";
export { descendantsNamed, processEnded, processTable, stopGroup } from "./app/processes.js";
export { startDisplay } from "./app/display.js";
export { startAppSession } from "./app/session.js";
export { keepPicture } from "./app/pictures.js";
export { closeSharedSession, sharedBoardSession } from "./app/shared-session.js";
export { launchApp, launchAttachableApp, startHelper } from "./app/launch.js";
export { activateAppAction, appObjectPath, appOnBus } from "./app/bus.js";
