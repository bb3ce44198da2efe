#pragma once

#include "bridge_contract.hpp"
#include "chosen_files.hpp"
#include "output_device.hpp"
#include "platform.hpp"
#include "preferences.hpp"
#include "project_session.hpp"
#include "reply.hpp"
#include "shown_paths.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevalo {

extern const FileFilter project_filter;
// The filters of the clip dialog. Asked for the first time the dialog opens, not at start-up:
// making them reads the decoder's formats and the system's content types.
using ClipFilterSource = std::function<std::vector<FileFilter>()>;
inline constexpr const char* proposed_project_name = "show.trv";

// Bounds of one bridge call. A save carries at most a project text (16 MiB) with its JSON
// escapes; a project nests a handful of levels.
inline constexpr std::size_t max_request_bytes = std::size_t{64} << 20;
inline constexpr int max_request_depth = 64;
// The most clip paths or names one call may list.
inline constexpr std::size_t max_listed_clips = 4096;
std::string request_too_large_text();

// What a file dialog asked for in show mode answers: no dialog opens over a show.
inline constexpr const char* show_mode_dialog_refusal =
    "show mode keeps file dialogs closed: leave show mode to choose a file";

// The latest board the page handed over, so that a board page started after a crash of the
// web process can be brought back as it was. The host looks nothing up in it.
class BoardKeeper {
public:
  // A page hands over its board; one that took the kept board has restored it by then.
  void keep(std::string text, nlohmann::json state = nullptr) {
    text_ = std::move(text);
    state_ = std::make_unique<nlohmann::json>(std::move(state));
    if (std::exchange(restoring_, false) && on_restored) {
      on_restored();
    }
  }
  // Told when a page that took the kept board hands a board back: it has brought it back.
  std::function<void()> on_restored;
  // What the page kept beside the board that no project holds (show mode, the standby cue), or
  // null.
  [[nodiscard]] nlohmann::json state() const { return state_ ? *state_ : nlohmann::json(nullptr); }
  // From now on the next board page that asks gets the kept board.
  void offer() { offered_ = true; }
  // The kept board when it is on offer, once; otherwise nothing.
  std::optional<std::string> take();
  // Whether a page took the kept board and has not handed a board back since: a page that ends
  // then ended while restoring it, and would only end again on the same board.
  [[nodiscard]] bool restoring() const { return restoring_; }

private:
  std::optional<std::string> text_;
  std::unique_ptr<nlohmann::json> state_;
  bool offered_ = false;
  bool restoring_ = false;
};

// Answers the page's host commands. Lives on the main thread; file work goes to the task runner.
class CommandHandler {
public:
  // `preferences` are the app's own, which the page reads and writes in part (page_preferences).
  CommandHandler(DialogService& dialogs, TaskRunner& tasks, Preferences& preferences,
                 std::vector<std::string> arguments, ClipFilterSource clip_filters);

  // Dispatches one call. `args` may be null for commands that take no argument.
  void handle(std::string_view command, const nlohmann::json& args, Responder respond);

  // A call as the bridge sends it: {"cmd": name, "args": {...}} as JSON text. Anything
  // malformed, too large or too deep, and any unexpected exception, becomes an error answer
  // rather than a crash.
  void handle_request(std::string_view body, Responder respond);

  BoardKeeper& board() { return board_; }
  ProjectSession& project() { return project_; }
  OutputDevices& output() { return output_; }
  // The cues the page last said were playing, as it names them.
  [[nodiscard]] const std::vector<std::string>& playing() const { return playing_; }

  // The commands the table answers, in its order: each one the contract names, and no other.
  static std::vector<std::string_view> command_names();

private:
  struct Call;
  using Handler = void (CommandHandler::*)(Call& call);
  // A command of the contract (its name and its arguments, checked before it runs) and its handler.
  struct Row {
    contract::Command command;
    Handler handler;
  };
  static const std::vector<Row>& table();

  void get_startup_file(Call& call);
  void read_audio_file(Call& call);
  void read_text_file(Call& call);
  void get_audio_duration(Call& call);
  void pick_audio_file(Call& call);
  void load_project(Call& call);
  // Reads the project at `path` for the page, which then opens it or refuses it.
  void read_project(const std::string& path, const Responder& answer);
  void new_project(Call& call);
  void save_project(Call& call);
  void save_current_project(Call& call);
  void project_changed(Call& call);
  void set_show_mode(Call& call);
  void project_opened(Call& call);
  void project_offer(Call& call);
  void take_interrupted_opening(Call& call);
  // What a save carries besides the text: the host's token for its end (see SaveWait), and the
  // revision of the page's document it wrote.
  struct SaveMarks {
    std::optional<std::uint64_t> token;
    std::optional<std::uint64_t> revision;
  };
  // Writes the board to `path` and answers the path, or the failure.
  void write_project(const std::string& path, const std::string& content, SaveMarks marks,
                     const Responder& answer);

  void keep_board_snapshot(Call& call);
  void take_board_snapshot(Call& call);
  void find_moved_clips(Call& call);
  void output_device(Call& call);
  void locate_clips(Call& call);
  void read_preferences(Call& call);
  void write_preference(Call& call);
  void cues_playing(Call& call);

  // One file dialog at a time: a second request while one is open is refused, and in show mode
  // every one is.
  void with_dialog(Responder& answer, const std::function<void(DialogService::PathCallback)>& show,
                   DialogService::PathCallback done);

  const std::vector<FileFilter>& clip_filters();

  DialogService& dialogs_;
  TaskRunner& tasks_;
  Preferences& preferences_;
  std::vector<std::string> arguments_;
  ClipFilterSource clip_filter_source_;
  std::optional<std::vector<FileFilter>> clip_filters_;
  BoardKeeper board_;
  ProjectSession project_;
  OutputDevices output_;
  ShownPaths shown_paths_;
  ChosenFiles chosen_;
  std::vector<std::string> playing_;
  bool dialog_open_ = false;
};

} // namespace trevalo
