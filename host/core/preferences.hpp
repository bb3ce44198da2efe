#pragma once

// The app's own settings, apart from any project: one JSON object in one file, each setting a
// member of it ("window", later the master level, the output device, OSC). Members this version
// does not know are kept, so that an older version never strips what a newer one wrote.
#include "file_save.hpp"
#include "result.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace trevalo {

// The longest preferences file that is read, and its deepest nesting: far beyond what the app
// writes, and small enough that no file can make loading or saving it costly.
inline constexpr std::uint64_t max_preferences_bytes = std::uint64_t{1} << 20;
inline constexpr int max_preferences_depth = 64;

class Preferences {
public:
  // Says, once, what went wrong with the file: a line for the user's terminal.
  using Report = std::function<void(const std::string& text)>;

  // Reads the file at `path`. A missing file holds no settings. A damaged one (not JSON, or not
  // an object) is reported and moved aside, to `path` + ".damaged" (or ".damaged-2" and on when
  // that name is taken), so the settings start from their defaults without losing it. A file
  // that cannot be read is reported and left alone; it is then never replaced.
  static Preferences load(std::string path, Report report);

  // A member's value, or null when there is none.
  [[nodiscard]] const nlohmann::json* get(std::string_view name) const;
  // Sets a member, here at once and in the file at the next save.
  void set(std::string_view name, nlohmann::json value);
  // Whether members were set since the last save.
  [[nodiscard]] bool unsaved() const { return !changes_.empty(); }

  // Writes the members set since the last save into the file as it is now, in one atomic
  // replacement: another instance of the app may have written its own settings meanwhile, and
  // members it set or that this version does not know stay. Creates the folder when needed.
  Result<std::monostate> save();

  // How a save that runs later ends, told on the thread that asked for it.
  using Saved = std::function<void(const Result<std::monostate>& outcome)>;
  // Runs a function on the thread that owns these preferences (the app's main loop).
  using Post = std::function<void(std::function<void()>)>;
  // From now on `save_soon` writes on a thread of its own, so that a slow disk never holds up the
  // owner's thread (which carries every key press to the page); `post` brings each outcome back.
  void write_in_background(Post post);
  // Saves the members set so far: on the writer's thread when there is one, else at once. Saves
  // asked for while one writes become one save of the latest values after it. `done` hears how
  // the save that took its values ended.
  void save_soon(Saved done = {});
  // Ends the writer's thread once it has written everything asked of it.
  void finish_writing();

  [[nodiscard]] const std::string& path() const { return path_; }
  // The calls that put the file on the disk, from now on (a benchmark slows them). Before
  // `write_in_background`.
  void write_through(DiskWriter disk) { disk_ = std::move(disk); }

  Preferences(Preferences&& other) noexcept;
  Preferences& operator=(Preferences&& other) noexcept;
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;
  ~Preferences();

private:
  using Changes = std::map<std::string, nlohmann::json, std::less<>>;
  struct Writer;

  Preferences(std::string path, Report report);

  // The file's object as it is now: empty when there is none, or when a damaged one was moved
  // aside (which is reported); an error when the file cannot be read or moved aside.
  static Result<nlohmann::json> current(const std::string& path, const Report& report);
  // Writes `changes` into the file at `path` as it is now, under the lock that the app's
  // instances share; answers the object written.
  static Result<nlohmann::json> write_changes(const std::string& path, const Changes& changes,
                                              const Report& report, const DiskWriter& disk);

  std::string path_;
  Report report_;
  DiskWriter disk_ = system_disk_writer();
  nlohmann::json values_ = nlohmann::json::object();
  Changes changes_;
  std::unique_ptr<Writer> writer_;
};

} // namespace trevalo
