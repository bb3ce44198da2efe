#pragma once

#include "platform.hpp"
#include "reply.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace trevalo {

extern const FileFilter audio_filter;
extern const FileFilter project_filter;
inline constexpr const char* proposed_project_name = "progetto.trv";

// Answers the seven host commands. Lives on the main thread; file work goes to the task runner.
class CommandHandler {
public:
  CommandHandler(DialogService& dialogs, TaskRunner& tasks, std::vector<std::string> arguments);

  // Dispatches one call. `args` may be null for commands that take no argument.
  void handle(std::string_view command, const nlohmann::json& args, Responder respond);

  // A call as the bridge sends it: {"cmd": name, "args": {...}} as JSON text. Anything
  // malformed, and any unexpected exception, becomes an error answer rather than a crash.
  void handle_request(std::string_view body, Responder respond);

private:
  DialogService& dialogs_;
  TaskRunner& tasks_;
  std::vector<std::string> arguments_;
};

} // namespace trevalo
