#pragma once

// The user messages between the host and the clip reader, the web process extension that reads
// clip bytes straight into the page.
namespace trevalo::clip_messages {

// Web process to host: a command call, parameters "(ss)": the command name and its arguments as
// JSON text. Only `read_audio_file` travels this way.
inline constexpr const char* invoke = "trevalo.invoke";
// Host to web process, the answer: an open clip (parameters "t", its size; the descriptor in the
// message's fd list) or an error text (parameters "s").
inline constexpr const char* clip = "trevalo.clip";
inline constexpr const char* error = "trevalo.error";

// The file name of the extension, which WebKit loads from the host's extension folder.
inline constexpr const char* module_name = "libtrevalo-clip-reader.so";

} // namespace trevalo::clip_messages
