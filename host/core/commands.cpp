#include "commands.hpp"

#include "clip_file.hpp"
#include "clip_search.hpp"
#include "file_read.hpp"
#include "file_save.hpp"
#include "json_depth.hpp"
#include "page_preferences.hpp"
#include "probe.hpp"
#include "startup_file.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>

namespace trevalo {

const FileFilter project_filter{"Trevalo Project", {"trv"}};

std::optional<std::string> BoardKeeper::take() {
  if (!offered_ || !text_) {
    return std::nullopt;
  }
  offered_ = false;
  restoring_ = true;
  return text_;
}

namespace {

using nlohmann::json;

template <typename T> Reply reply_from(Result<T> result) {
  if (auto* error = std::get_if<Error>(&result)) {
    return Reply::error(error->text);
  }
  if constexpr (std::is_same_v<T, ClipFile>) {
    return Reply::clip(std::move(std::get<T>(result)));
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    return Reply::json(nullptr);
  } else {
    return Reply::json(std::move(std::get<T>(result)));
  }
}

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

using Kind = contract::ArgumentKind;

// What is wrong with a text or path argument (`value`, null when not given), if anything.
std::optional<std::string> text_problem(const json* value, Kind kind, const std::string& where) {
  if (value == nullptr) {
    return "missing required argument " + where;
  }
  if (!value->is_string()) {
    return "invalid argument " + where + ": expected a string, got " + value->type_name();
  }
  if (kind == Kind::path) {
    const auto checked = check_path(value->get_ref<const std::string&>());
    if (const auto* error = failure_of(checked)) {
      return "invalid argument " + where + ": " + error->text;
    }
  }
  return std::nullopt;
}

// What is wrong with a list-of-texts argument, if anything.
std::optional<std::string> texts_problem(const json* value, const std::string& where) {
  if (value == nullptr) {
    return "missing required argument " + where;
  }
  if (!value->is_array() || value->size() > max_listed_clips) {
    return "invalid argument " + where + ": expected an array of at most " +
           std::to_string(max_listed_clips) + " texts";
  }
  if (!std::all_of(value->begin(), value->end(),
                   [](const json& item) { return item.is_string(); })) {
    return "invalid argument " + where + ": expected texts only";
  }
  return std::nullopt;
}

// What is wrong with one argument of `command`, if anything.
std::optional<std::string> argument_problem(const json& args, const contract::Argument& argument,
                                            std::string_view command) {
  const auto key = std::string(argument.name);
  const std::string where = "`" + key + "` of command `" + std::string(command) + "`";
  const auto found = args.is_object() ? args.find(key) : args.end();
  const json* value = found == args.end() ? nullptr : &*found;
  switch (argument.kind) {
  case Kind::text:
  case Kind::path:
    return text_problem(value, argument.kind, where);
  case Kind::flag:
    if (value == nullptr || !value->is_boolean()) {
      return std::string(command) + " needs the argument `" + key + "` (true or false)";
    }
    return std::nullopt;
  case Kind::texts:
    return texts_problem(value, where);
  case Kind::token:
    if (value != nullptr && !value->is_null() &&
        (!value->is_number_integer() || value->get<std::int64_t>() < 0)) {
      return std::string(command) + " takes a whole number as its argument `" + key + "`";
    }
    return std::nullopt;
  case Kind::value:
    if (value == nullptr) {
      return "missing required argument " + where;
    }
    return std::nullopt;
  case Kind::object:
    if (value != nullptr && !value->is_null() && !value->is_object()) {
      return "invalid argument " + where + ": expected an object, got " + value->type_name();
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The first problem with the call's arguments, in the order the row names them.
Result<std::monostate> check_arguments(const json& args,
                                       std::span<const contract::Argument> arguments,
                                       std::string_view command) {
  for (const auto& argument : arguments) {
    if (auto problem = argument_problem(args, argument, command)) {
      return Error{std::move(*problem)};
    }
  }
  return std::monostate{};
}

} // namespace

std::string request_too_large_text() {
  return "command call failed: the call is larger than " + std::to_string(max_request_bytes >> 20) +
         " MiB";
}

// A call whose arguments the table's row has checked, read as their kinds.
struct CommandHandler::Call {
  std::string_view name;
  const json& args;
  Responder answer;
  [[nodiscard]] const std::string& string(const char* argument) const {
    return args.at(argument).get_ref<const std::string&>();
  }
  [[nodiscard]] bool flag(const char* argument) const { return args.at(argument).get<bool>(); }
  [[nodiscard]] std::vector<std::string> texts(const char* argument) const {
    return args.at(argument).get<std::vector<std::string>>();
  }
  [[nodiscard]] std::optional<std::uint64_t> token(const char* argument = "token") const {
    const auto found = args.is_object() ? args.find(argument) : args.end();
    if (found == args.end() || found->is_null()) {
      return std::nullopt;
    }
    return found->get<std::uint64_t>();
  }
};

// One row per command of the contract (contract/bridge.js), which gives its name and the
// arguments checked before it runs.
const std::vector<CommandHandler::Row>& CommandHandler::table() {
  namespace command = contract::command;
  static const std::vector<Row> rows = {
      {command::get_startup_file, &CommandHandler::get_startup_file},
      {command::read_audio_file, &CommandHandler::read_audio_file},
      {command::read_text_file, &CommandHandler::read_text_file},
      {command::get_audio_duration, &CommandHandler::get_audio_duration},
      {command::pick_audio_file, &CommandHandler::pick_audio_file},
      {command::load_project, &CommandHandler::load_project},
      {command::new_project, &CommandHandler::new_project},
      {command::save_project, &CommandHandler::save_project},
      {command::save_current_project, &CommandHandler::save_current_project},
      {command::project_changed, &CommandHandler::project_changed},
      {command::set_show_mode, &CommandHandler::set_show_mode},
      {command::project_opened, &CommandHandler::project_opened},
      {command::project_offer, &CommandHandler::project_offer},
      {command::take_interrupted_opening, &CommandHandler::take_interrupted_opening},
      {command::keep_board_snapshot, &CommandHandler::keep_board_snapshot},
      {command::take_board_snapshot, &CommandHandler::take_board_snapshot},
      {command::find_moved_clips, &CommandHandler::find_moved_clips},
      {command::locate_clips, &CommandHandler::locate_clips},
      {command::read_preferences, &CommandHandler::read_preferences},
      {command::write_preference, &CommandHandler::write_preference},
      {command::output_device, &CommandHandler::output_device},
      {command::cues_playing, &CommandHandler::cues_playing},
  };
  return rows;
}

std::vector<std::string_view> CommandHandler::command_names() {
  std::vector<std::string_view> names;
  for (const auto& row : table()) {
    names.push_back(row.command.name);
  }
  return names;
}

CommandHandler::CommandHandler(DialogService& dialogs, TaskRunner& tasks, Preferences& preferences,
                               std::vector<std::string> arguments, ClipFilterSource clip_filters)
    : dialogs_(dialogs), tasks_(tasks), preferences_(preferences), arguments_(std::move(arguments)),
      clip_filter_source_(std::move(clip_filters)) {
  if (const auto startup = find_startup_file(arguments_)) {
    chosen_.add(*startup);
  }
}

const std::vector<FileFilter>& CommandHandler::clip_filters() {
  if (!clip_filters_) {
    clip_filters_ = clip_filter_source_();
  }
  return *clip_filters_;
}

void CommandHandler::handle(std::string_view command, const json& args, Responder respond) {
  auto answer = answer_once(std::move(respond));
  const auto& rows = table();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const Row& r) { return r.command.name == command; });
  if (row == rows.end()) {
    answer(Reply::error("unrecognised command `" + to_utf8_lossy(command) + "`"));
    return;
  }
  const auto checked = check_arguments(args, row->command.arguments, command);
  if (const auto* error = failure_of(checked)) {
    answer(Reply::error(error->text));
    return;
  }
  Call call{command, args, answer};
  (this->*(row->handler))(call);
}

void CommandHandler::get_startup_file(Call& call) {
  const auto found = find_startup_file(arguments_);
  // A file whose opening ended the page before is not handed to a new page again: the page
  // says so instead (`take_interrupted_opening`).
  if (!found || project_.interrupted(*found)) {
    call.answer(Reply::json(nullptr));
    return;
  }
  // The project once the page has opened it (see ProjectSession::offer).
  project_.offer(*found);
  call.answer(Reply::json(shown_paths_.show(*found)));
}

void CommandHandler::read_audio_file(Call& call) {
  run_guarded(
      tasks_,
      [path = shown_paths_.file(call.string("path"))]() {
        return reply_from(open_clip_file(path));
      },
      call.answer);
}

void CommandHandler::read_text_file(Call& call) {
  const auto& path = shown_paths_.file(call.string("path"));
  if (!chosen_.contains(path)) {
    call.answer(Reply::error(not_chosen_text));
    return;
  }
  run_guarded(
      tasks_, [path]() { return reply_from(read_file_text(path)); }, call.answer);
}

void CommandHandler::get_audio_duration(Call& call) {
  run_guarded(
      tasks_,
      [path = shown_paths_.file(call.string("path"))]() {
        auto result = probe_audio_duration(path);
        if (auto* error = std::get_if<Error>(&result)) {
          return Reply::error(error->text);
        }
        return Reply::json(std::get<double>(result));
      },
      call.answer);
}

void CommandHandler::with_dialog(Responder& answer,
                                 const std::function<void(DialogService::PathCallback)>& show,
                                 DialogService::PathCallback done) {
  if (dialog_open_) {
    answer(Reply::error("another file dialog is already open"));
    return;
  }
  if (project_.show_mode()) {
    answer(Reply::error(show_mode_dialog_refusal));
    return;
  }
  // The turn ends when the dialog answers, or when its callback is dropped unanswered.
  struct Turn {
    bool& open;
    explicit Turn(bool& flag) : open(flag) { open = true; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn(Turn&&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() { open = false; }
  };
  show([turn = std::make_shared<Turn>(dialog_open_),
        done = std::move(done)](std::optional<std::string> path) {
    turn->open = false;
    done(std::move(path));
  });
}

void CommandHandler::pick_audio_file(Call& call) {
  with_dialog(
      call.answer, [this](auto done) { dialogs_.choose_file_to_open(clip_filters(), done); },
      [this, answer = call.answer](std::optional<std::string> path) {
        if (path) {
          chosen_.add(*path);
        }
        answer(Reply::json(path ? json(shown_paths_.show(*path)) : json(nullptr)));
      });
}

// The project dropped on the window, when the user chose to open it; otherwise the one the user
// picks in the dialog.
void CommandHandler::load_project(Call& call) {
  if (auto dropped = project_.take_dropped()) {
    read_project(*dropped, call.answer);
    return;
  }
  with_dialog(
      call.answer, [this](auto done) { dialogs_.choose_file_to_open({project_filter}, done); },
      [this, answer = call.answer](std::optional<std::string> path) {
        if (!path) {
          answer(Reply::json(""));
          return;
        }
        read_project(*path, answer);
      });
}

void CommandHandler::read_project(const std::string& path, const Responder& answer) {
  chosen_.add(path);
  run_guarded(
      tasks_, [path]() { return reply_from(read_file_text(path)); },
      [this, path, answer](Reply reply) {
        // Offered even when it could not be read, so that the page can name it in what it says;
        // the page's refusal then leaves the project as it was.
        project_.offer(path);
        answer(std::move(reply));
      });
}

// The page has emptied the board for a new show.
void CommandHandler::new_project(Call& call) {
  project_.start_new();
  call.answer(Reply::json(nullptr));
}

void CommandHandler::save_project(Call& call) {
  with_dialog(
      call.answer,
      [this](auto done) {
        dialogs_.choose_file_to_save({project_filter}, proposed_project_name, done);
      },
      [this, answer = call.answer, content = call.string("content"), token = call.token(),
       revision = call.token("revision")](std::optional<std::string> path) {
        if (!path) {
          project_.not_saved(token);
          answer(Reply::json(nullptr));
          return;
        }
        write_project(*path, content, {token, revision}, answer);
      });
}

// Without a dialog to the project's own file; as a first save, through the dialog.
void CommandHandler::save_current_project(Call& call) {
  if (!project_.path()) {
    save_project(call);
    return;
  }
  write_project(*project_.path(), call.string("content"), {call.token(), call.token("revision")},
                call.answer);
}

void CommandHandler::write_project(const std::string& path, const std::string& content,
                                   SaveMarks marks, const Responder& answer) {
  run_guarded(
      tasks_, [path, content]() { return reply_from(write_file_text(path, content)); },
      [this, path, marks, answer](Reply reply) {
        if (reply.is_error()) {
          project_.not_saved(marks.token);
          answer(std::move(reply));
          return;
        }
        chosen_.add(path);
        project_.saved(path, marks.token, marks.revision);
        answer(Reply::json(shown_paths_.show(path)));
      });
}

void CommandHandler::project_changed(Call& call) {
  project_.set_changed(call.flag("changed"), call.token("revision"));
  call.answer(Reply::json(nullptr));
}

void CommandHandler::set_show_mode(Call& call) {
  project_.set_show_mode(call.flag("on"));
  call.answer(Reply::json(nullptr));
}

void CommandHandler::project_opened(Call& call) {
  project_.settle_offer(call.flag("opened"));
  call.answer(Reply::json(nullptr));
}

void CommandHandler::project_offer(Call& call) {
  const auto& offered = project_.offered();
  call.answer(Reply::json(offered ? json(shown_paths_.show(*offered)) : json(nullptr)));
}

void CommandHandler::take_interrupted_opening(Call& call) {
  const auto interrupted = project_.take_interrupted();
  call.answer(Reply::json(interrupted ? json(shown_paths_.show(*interrupted)) : json(nullptr)));
}

// Each stored clip path that no longer exists, looked for beside the project the host opened:
// the answer holds, at each path's place, where it was found, or null (there, or not found).
void CommandHandler::find_moved_clips(Call& call) {
  run_guarded(
      tasks_,
      [paths = call.texts("paths"), project_path = project_.opening_path().value_or("")]() {
        json found = json::array();
        for (const auto& stored : paths) {
          const auto moved = find_moved_clip(stored, project_path);
          found.push_back(moved ? json(to_utf8_lossy(*moved)) : json(nullptr));
        }
        return Reply::json(std::move(found));
      },
      call.answer);
}

// Asks for a folder and looks in it, and up to two levels below it, for files of the given
// names: the answer maps each name found to its path; null when the user cancelled.
void CommandHandler::locate_clips(Call& call) {
  with_dialog(
      call.answer, [this](auto done) { dialogs_.choose_folder(done); },
      [this, answer = call.answer, paths = call.texts("paths")](std::optional<std::string> folder) {
        if (!folder) {
          answer(Reply::json(nullptr));
          return;
        }
        run_guarded(
            tasks_,
            [folder = *folder, paths]() {
              json found = json::array();
              for (const auto& path : locate_clip_files(folder, paths, 2)) {
                found.push_back(path ? json(to_utf8_lossy(*path)) : json(nullptr));
              }
              return Reply::json(std::move(found));
            },
            answer);
      });
}

void CommandHandler::read_preferences(Call& call) {
  call.answer(Reply::json(page_preferences(preferences_)));
}

// On the main thread, as every other use of the preferences: the file is small, and the page
// writes it once the master fader has rested.
void CommandHandler::write_preference(Call& call) {
  const auto set = set_page_preference(preferences_, call.string("name"), call.args.at("value"));
  if (const auto* error = failure_of(set)) {
    call.answer(Reply::error(error->text));
    return;
  }
  preferences_.save_soon([answer = call.answer](const Result<std::monostate>& saved) {
    const auto* error = failure_of(saved);
    answer(error != nullptr ? Reply::error(error->text) : Reply::json(nullptr));
  });
}

// What the "output-device" events say, for a page that missed them (one that just loaded): a
// problem that stands now comes with its notice.
void CommandHandler::output_device(Call& call) {
  const auto report = output_.report();
  call.answer(Reply::json(output_payload(report, standing_notice(report))));
}

void CommandHandler::keep_board_snapshot(Call& call) {
  const auto& content = call.string("content");
  if (content.size() > max_text_bytes) {
    call.answer(Reply::error("the board is too large to keep (" + std::to_string(content.size()) +
                             " bytes)"));
    return;
  }
  const auto state = call.args.is_object() ? call.args.find("state") : call.args.end();
  board_.keep(content, state != call.args.end() ? *state : json(nullptr));
  call.answer(Reply::json(nullptr));
}

// Asked by every board page as it starts: a page after a crash gets the kept board, what it kept
// beside it and whether the board held unsaved changes, so the show goes on where it was.
void CommandHandler::take_board_snapshot(Call& call) {
  const bool changed = project_.changed();
  project_.page_started();
  const auto kept = board_.take();
  if (!kept) {
    call.answer(Reply::json(nullptr));
    return;
  }
  call.answer(Reply::json({{"content", *kept}, {"state", board_.state()}, {"changed", changed}}));
}

void CommandHandler::handle_request(std::string_view body, Responder respond) {
  auto answer = answer_once(std::move(respond));
  // Checked before parsing: the parser's own messages echo the bytes it stopped at, and a deep
  // nesting would recurse in every copy of the parsed value.
  if (body.size() > max_request_bytes) {
    answer(Reply::error(request_too_large_text()));
    return;
  }
  if (!is_valid_utf8(body)) {
    answer(Reply::error("command call failed: the call is not valid UTF-8 text"));
    return;
  }
  if (json_nesting_depth(body) > max_request_depth) {
    answer(Reply::error("command call failed: the call nests deeper than " +
                        std::to_string(max_request_depth) + " levels"));
    return;
  }
  // The answer is built outside the handlers, so that nothing it does can throw into them.
  std::optional<std::string> failure;
  json request;
  try {
    request = json::parse(body.begin(), body.end());
  } catch (const std::exception& e) {
    failure = std::string("command call failed: ") + e.what();
  }
  if (failure) {
    answer(Reply::error(*failure));
    return;
  }
  if (!request.is_object() || !request.contains("cmd") || !request.at("cmd").is_string()) {
    answer(Reply::error(R"(malformed command call: expected {"cmd": name, "args": {...}})"));
    return;
  }
  static const json no_arguments = nullptr;
  const auto found = request.find("args");
  const json& args = found != request.end() ? *found : no_arguments;
  try {
    handle(request.at("cmd").get_ref<const std::string&>(), args, answer);
  } catch (const std::exception& e) {
    failure = std::string("command call failed: ") + e.what();
  } catch (...) {
    failure = "command call failed";
  }
  if (failure) {
    answer(Reply::error(*failure));
  }
}

void CommandHandler::cues_playing(Call& call) {
  playing_ = call.texts("names");
  call.answer(Reply::json(nullptr));
}

} // namespace trevalo
