#include "commands.hpp"

#include "clip_file.hpp"
#include "file_io.hpp"
#include "probe.hpp"
#include "startup_file.hpp"
#include "utf8.hpp"

#include <exception>
#include <memory>
#include <optional>

namespace trevalo {

const FileFilter audio_filter{"Audio", {"mp3", "wav", "ogg", "flac", "m4a"}};
const FileFilter project_filter{"Trevalo Project", {"trv"}};

namespace {

using nlohmann::json;

template <typename T> Reply reply_from(IoResult<T> result) {
  if (auto* error = std::get_if<IoError>(&result)) {
    return Reply::error(error->message);
  }
  if constexpr (std::is_same_v<T, ClipFile>) {
    return Reply::clip(std::move(std::get<T>(result)));
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return Reply::bytes(std::move(std::get<T>(result)));
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    return Reply::json(nullptr);
  } else {
    return Reply::json(std::move(std::get<T>(result)));
  }
}

// The string argument `name`, or the error text that names it and the command.
std::variant<std::string, std::string> string_argument(const json& args, const char* name,
                                                       std::string_view command) {
  const std::string where = std::string("`") + name + "` of command `" + std::string(command) + "`";
  if (!args.is_object() || !args.contains(name)) {
    return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                  "missing required argument " + where);
  }
  const auto& value = args.at(name);
  if (!value.is_string()) {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>,
        "invalid argument " + where + ": expected a string, got " + value.type_name());
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, value.get<std::string>());
}

// Guards the "exactly once" promise: a second call is dropped, a lost responder answers anyway.
class OnceResponder {
public:
  explicit OnceResponder(Responder respond) : respond_(std::move(respond)) {}
  void operator()(Reply reply) {
    if (respond_) {
      auto respond = std::move(respond_);
      respond_ = nullptr;
      respond(std::move(reply));
    }
  }

private:
  Responder respond_;
};

// Work runs on another thread, where an escaping exception would end the process.
void run_guarded(TaskRunner& tasks, std::function<Reply()> work, Responder done) {
  tasks.run(
      [work = std::move(work)]() {
        try {
          return work();
        } catch (const std::exception& e) {
          return Reply::error(std::string("command failed: ") + e.what());
        } catch (...) {
          return Reply::error("command failed");
        }
      },
      std::move(done));
}

} // namespace

CommandHandler::CommandHandler(DialogService& dialogs, TaskRunner& tasks,
                               std::vector<std::string> arguments)
    : dialogs_(dialogs), tasks_(tasks), arguments_(std::move(arguments)) {}

void CommandHandler::handle(std::string_view command, const json& args, Responder respond) {
  auto once = std::make_shared<OnceResponder>(std::move(respond));
  auto answer = [once](Reply reply) { (*once)(std::move(reply)); };

  const auto with_path = [&](auto&& work) {
    auto path = string_argument(args, "path", command);
    if (path.index() == 1) {
      answer(Reply::error(std::get<1>(path)));
      return;
    }
    run_guarded(
        tasks_, [path = std::get<0>(std::move(path)), work]() { return work(path); }, answer);
  };

  if (command == "get_startup_file") {
    const auto found = find_startup_file(arguments_);
    answer(Reply::json(found ? json(*found) : json(nullptr)));
  } else if (command == "read_audio_file") {
    with_path([](const std::string& path) { return reply_from(open_clip_file(path)); });
  } else if (command == "read_text_file") {
    with_path([](const std::string& path) { return reply_from(read_file_text(path)); });
  } else if (command == "get_audio_duration") {
    with_path([](const std::string& path) {
      auto result = probe_audio_duration(path);
      if (auto* error = std::get_if<ProbeError>(&result)) {
        return Reply::error(error->message);
      }
      return Reply::json(std::get<double>(result));
    });
  } else if (command == "pick_audio_file") {
    dialogs_.choose_file_to_open(audio_filter, [answer](std::optional<std::string> path) {
      answer(Reply::json(path ? json(to_utf8_lossy(*path)) : json(nullptr)));
    });
  } else if (command == "load_project") {
    dialogs_.choose_file_to_open(project_filter, [this, answer](std::optional<std::string> path) {
      if (!path) {
        answer(Reply::json(""));
        return;
      }
      run_guarded(
          tasks_, [path = *path]() { return reply_from(read_file_text(path)); }, answer);
    });
  } else if (command == "save_project") {
    auto content = string_argument(args, "content", command);
    if (content.index() == 1) {
      answer(Reply::error(std::get<1>(content)));
      return;
    }
    dialogs_.choose_file_to_save(project_filter, proposed_project_name,
                                 [this, answer, content = std::get<0>(std::move(content))](
                                     std::optional<std::string> path) mutable {
                                   if (!path) {
                                     answer(Reply::json(nullptr));
                                     return;
                                   }
                                   run_guarded(
                                       tasks_,
                                       [path = *path, content = std::move(content)]() {
                                         return reply_from(write_file_text(path, content));
                                       },
                                       answer);
                                 });
  } else {
    answer(Reply::error("unrecognised command `" + to_utf8_lossy(command) + "`"));
  }
}

void CommandHandler::handle_request(std::string_view body, Responder respond) {
  auto once = std::make_shared<OnceResponder>(std::move(respond));
  try {
    const json request = json::parse(body.begin(), body.end());
    if (!request.is_object() || !request.contains("cmd") || !request.at("cmd").is_string()) {
      (*once)(Reply::error("malformed command call: expected {\"cmd\": name, \"args\": {...}}"));
      return;
    }
    const json args = request.value("args", json(nullptr));
    handle(request.at("cmd").get<std::string>(), args,
           [once](Reply reply) { (*once)(std::move(reply)); });
  } catch (const std::exception& e) {
    (*once)(Reply::error(std::string("command call failed: ") + e.what()));
  } catch (...) {
    (*once)(Reply::error("command call failed"));
  }
}

} // namespace trevalo
