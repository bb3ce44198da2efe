/*
 * Holds the settings as a JSON object in memory and merges changes into the file instead of
 * writing the whole object over it. Setting a member updates the value in memory and notes it as a
 * change; a save rereads the file under a lock, lays the changes over it and replaces it. Saves
 * run on the caller's thread until a writer is started; after that, `save_soon` hands changes and
 * callbacks to the writer's thread under a mutex, and outcomes are posted back.
 */
#include "preferences.hpp"

#include "file_read.hpp"
#include "file_save.hpp"
#include "json_depth.hpp"
#include "os_error.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace trevalo {
namespace {

// Each outcome is treated differently in `current`: missing gives an empty object, damaged is
// moved aside first, and unreadable becomes an error that stops a save before it writes.
enum class Found { object, missing, damaged, unreadable };

struct Reading {
  Found found = Found::missing;
  nlohmann::json object{};
  std::string problem{};
};

Reading read_file(const std::string& path) {
  struct stat info {};
  // Only ENOENT counts as missing. Any other failure goes on to the read, so a file that exists
  // but cannot be reached is not mistaken for an empty one.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    return {};
  }
  const auto bytes = read_file_bytes(path, max_preferences_bytes);
  if (const auto* error = failure_of(bytes)) {
    return {Found::unreadable, {}, error->text};
  }
  const auto& data = std::get<std::vector<std::uint8_t>>(bytes);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // The depth is measured on the raw text, so a file nested too deeply never reaches the parser.
  if (json_nesting_depth(text) > max_preferences_depth) {
    return {Found::damaged, {}, "it is nested too deeply"};
  }
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    return {Found::damaged, {}, "it is not JSON"};
  }
  if (!parsed.is_object()) {
    return {Found::damaged, {}, std::string("it holds ") + parsed.type_name() + ", not an object"};
  }
  return {Found::object, std::move(parsed), {}};
}

// Renames `from` to `to` unless `to` exists. Where the file system cannot refuse to replace in
// the rename itself, a link to the new name and the old name's removal do the same.
bool rename_to_free_name(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // These two errors mean that the flag or the call is not supported. On any other failure errno
  // stays set for `move_aside`, which goes on to the next name only on EEXIST; `link` also fails
  // with EEXIST when the name is taken.
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  if (::link(from.c_str(), to.c_str()) != 0) {
    return false;
  }
  static_cast<void>(::unlink(from.c_str()));
  return true;
}

constexpr int max_damaged_copies = 100;

// Moves a damaged file out of the way, never over an earlier damaged copy.
Result<std::string> move_aside(const std::string& path) {
  // The names tried are ".damaged", then ".damaged-2" up to ".damaged-100".
  for (int copy = 1; copy <= max_damaged_copies; ++copy) {
    const std::string aside =
        path + ".damaged" + (copy == 1 ? std::string() : "-" + std::to_string(copy));
    if (rename_to_free_name(path, aside)) {
      return aside;
    }
    if (errno != EEXIST) {
      return Error{os_error_text(errno)};
    }
  }
  return Error{"every name for a damaged copy is taken"};
}

} // namespace

// The background writer: one thread that writes the changes handed to it in the order they came,
// the latest value of each member winning.
struct Preferences::Writer {
  // The path, report, disk and post members are set before the thread starts and not changed
  // afterwards, so the thread reads them without the mutex. The mutex guards `pending`, `waiting`
  // and `stopping`.
  std::string path;
  Report report;
  DiskWriter disk;
  Post post;
  std::mutex mutex;
  std::condition_variable wake;
  Changes pending;
  std::vector<Saved> waiting;
  bool stopping = false;
  std::thread thread;

  void run() {
    for (;;) {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return !pending.empty() || !waiting.empty() || stopping; });
      // Reached with nothing to do only when stopping, so work handed over before the stop is
      // still written.
      if (pending.empty() && waiting.empty()) {
        return;
      }
      // Changes and callbacks are taken under one lock, so each callback hears about the save that
      // holds its values. The lock is released before the disk is touched, so `save_soon` does not
      // wait for a write.
      auto changes = std::exchange(pending, {});
      auto told = std::exchange(waiting, {});
      lock.unlock();
      // A callback that came with no changes hears success, as there was nothing to write.
      Result<std::monostate> outcome = std::monostate{};
      if (!changes.empty()) {
        auto written = write_changes(path, changes, report, disk);
        if (const auto* error = failure_of(written)) {
          outcome = *error;
        }
      }
      if (!told.empty()) {
        post([told = std::move(told), outcome = std::move(outcome)] {
          for (const auto& done : told) {
            done(outcome);
          }
        });
      }
    }
  }
};

Preferences::Preferences(std::string path, Report report)
    : path_(std::move(path)), report_(std::move(report)) {}
// The moves are defaulted here because `Writer` is incomplete in the header, and the unique_ptr
// needs its full type to delete it.
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;
Preferences::~Preferences() {
  finish_writing();
}

void Preferences::write_in_background(Post post) {
  if (writer_) {
    return;
  }
  writer_ = std::make_unique<Writer>();
  writer_->path = path_;
  writer_->report = report_;
  writer_->disk = disk_;
  writer_->post = std::move(post);
  // The thread keeps a plain pointer to the writer on the heap, so `finish_writing` must join it
  // before the writer is freed.
  writer_->thread = std::thread([writer = writer_.get()] { writer->run(); });
}

void Preferences::save_soon(Saved done) {
  if (!writer_) {
    const auto outcome = save();
    if (done) {
      done(outcome);
    }
    return;
  }
  {
    const std::scoped_lock lock(writer_->mutex);
    // A later value replaces one still pending: a member set to -6, then to -3 before the writer
    // wakes, is written once as -3. Moving the values out leaves `changes_` with empty shells,
    // hence the clear below.
    for (auto& [name, value] : changes_) {
      writer_->pending.insert_or_assign(name, std::move(value));
    }
    if (done) {
      writer_->waiting.push_back(std::move(done));
    }
  }
  changes_.clear();
  writer_->wake.notify_one();
}

void Preferences::finish_writing() {
  if (!writer_) {
    return;
  }
  {
    // The flag is set under the mutex so that the writer cannot miss the wake-up between testing
    // its condition and going to sleep.
    const std::scoped_lock lock(writer_->mutex);
    writer_->stopping = true;
  }
  writer_->wake.notify_one();
  writer_->thread.join();
  writer_.reset();
}

Preferences Preferences::load(std::string path, Report report) {
  Preferences preferences(std::move(path), std::move(report));
  auto current = Preferences::current(preferences.path_, preferences.report_);
  if (auto* object = std::get_if<nlohmann::json>(&current)) {
    preferences.values_ = std::move(*object);
  } else {
    preferences.report_(std::get<Error>(current).text +
                        "; the preferences start from their defaults and are not saved over it");
  }
  return preferences;
}

Result<nlohmann::json> Preferences::current(const std::string& path, const Report& report) {
  auto reading = read_file(path);
  switch (reading.found) {
  case Found::object:
    return std::move(reading.object);
  case Found::missing:
    return nlohmann::json::object();
  case Found::unreadable:
    return Error{path + " could not be read (" + reading.problem + ")"};
  case Found::damaged:
    break;
  }
  // If the damaged file cannot be moved, the error keeps the caller from writing over it.
  const auto aside = move_aside(path);
  if (const auto* error = failure_of(aside)) {
    return Error{path + " is damaged (" + reading.problem + ") and could not be moved aside (" +
                 error->text + ")"};
  }
  // Moved aside, it is found no more: this is said once.
  report(path + " is damaged (" + reading.problem + "); it is kept as " +
         std::get<std::string>(aside) + " and the preferences start from their defaults");
  return nlohmann::json::object();
}

// The pointer reaches into `values_`; a `save` that writes replaces that object, so the pointer
// must not be kept across one.
const nlohmann::json* Preferences::get(std::string_view name) const {
  const auto found = values_.find(name);
  return found != values_.end() ? &*found : nullptr;
}

void Preferences::set(std::string_view name, nlohmann::json value) {
  values_[std::string(name)] = value;
  changes_.insert_or_assign(std::string(name), std::move(value));
}

Result<nlohmann::json> Preferences::write_changes(const std::string& path, const Changes& changes,
                                                  const Report& report, const DiskWriter& disk) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // Another instance of the app saves by the same read, merge and replace: the lock keeps the
  // two from each writing over the other's members. A lock that cannot be had does not keep the
  // settings from being saved.
  const FileDescriptor lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() >= 0) {
    // A signal can interrupt the wait, so it is tried again. The lock sits on a file of its own
    // because a lock on the preferences file would stay with the old file once that is replaced.
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // The file must be read after the lock is taken; read earlier, it could lack what another
  // instance writes in between.
  auto current = Preferences::current(path, report);
  if (const auto* error = failure_of(current)) {
    return *error;
  }
  auto& merged = std::get<nlohmann::json>(current);
  for (const auto& [name, value] : changes) {
    merged[name] = value;
  }
  // Text the app set is written even where it is not UTF-8, rather than the save failing.
  const auto text = merged.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  auto written = write_file_text(path, text, disk);
  if (const auto* error = failure_of(written)) {
    return Error{path + " could not be written (" + error->text + ")"};
  }
  return std::move(merged);
}

Result<std::monostate> Preferences::save() {
  if (changes_.empty()) {
    return std::monostate{};
  }
  auto written = write_changes(path_, changes_, report_, disk_);
  // On failure `changes_` is kept, so the next save tries the same members again.
  if (const auto* error = failure_of(written)) {
    return *error;
  }
  // The merged object also brings in members that another instance wrote since the last read.
  values_ = std::get<nlohmann::json>(std::move(written));
  changes_.clear();
  return std::monostate{};
}

} // namespace trevalo
