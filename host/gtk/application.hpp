#pragma once

namespace trevalo::gtk {

// Builds and runs the application; answers the process exit status (0, or 101 after a fatal
// start-up report).
int run(int argc, char** argv);

} // namespace trevalo::gtk
