#pragma once

#include "core/commands.hpp"

#include <string>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// A termination that follows the previous one this closely is taken for a crash that would
// only repeat: the board page is not started again.
inline constexpr gint64 repeated_termination_us = gint64{30} * G_USEC_PER_SEC;

// When the view's web process ends (a crash in the engine, memory exhausted, killed), the board
// page is loaded again and offered the board the page last handed over, so that the show goes
// on with its clips, keys and settings. A project the page was opening then is not opened again
// on its own (the new page says so). A line on the standard error stream says what happened; a
// second termination within `repeated_termination_us`, or one while the new page was still
// restoring the kept board, shows an error page instead: those would only repeat.
void recover_from_web_process_ends(WebKitWebView* view, BoardKeeper& board,
                                   ProjectSession& project);

// Ends the view's web process on purpose and starts the board page in a new one, which brings
// back the kept board as after a crash; `why` goes to the standard error stream. Such a restart
// never counts as a crash that would repeat. The view must have been given to
// `recover_from_web_process_ends`.
void restart_web_process(WebKitWebView* view, const std::string& why);

} // namespace trevalo::gtk
