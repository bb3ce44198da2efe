#pragma once

#include "core/commands.hpp"
#include "core/result.hpp"

#include <string>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// The folder holding the clip reader extension: beside the executable in the build tree, or the
// installed extension folder. When it is in none, the error names the folders looked in.
[[nodiscard]] Result<std::string> find_clip_reader_folder();

// Makes the context's web processes load the extensions of `folder`. Before the first page load.
void load_clip_reader(WebKitWebContext* context, const std::string& folder);

// Answers the clip reader's `read_audio_file` calls from the pages of `view` (the only view that
// may call the host): the command opens the clip, and the descriptor goes to the web process,
// which reads the bytes itself. Pages of another origin are refused.
void serve_clip_reader(WebKitWebView* view, CommandHandler& commands);

} // namespace trevalo::gtk
