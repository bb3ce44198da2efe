#pragma once

#include "core/platform.hpp"
#include "core/preferences.hpp"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace trevalo::testing {

// A fresh folder per test, removed afterwards.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trevalo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }

private:
  std::filesystem::path path_;
};

// The app's preferences, kept in `dir` ("preferences.json", none at first).
inline Preferences preferences_in(const TempDir& dir) {
  return Preferences::load(dir.file("preferences.json"), [](const std::string& /*text*/) {});
}

// Everything a descriptor holds from its start.
inline std::string read_descriptor(int fd) {
  std::string bytes;
  char chunk[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n <= 0) {
      return bytes;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
}

// Everything a pipe or stream delivers until its end.
inline std::string read_descriptor_stream(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) {
      return bytes;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The clip dialog's filters in tests, where no decoder or content types are asked.
inline std::vector<FileFilter> fixed_clip_filters() {
  return {{"Audio files", {"flac", "wav"}}, {"All files", {}, {"*"}}};
}

// Dialogs answered from a script; remembers what each dialog was asked to show.
class FakeDialogs final : public DialogService {
public:
  struct Shown {
    bool save;
    std::vector<FileFilter> filters;
    std::string proposed_name;
  };
  std::deque<std::optional<std::string>> answers;
  std::vector<Shown> shown;

  void choose_file_to_open(const std::vector<FileFilter>& filters, PathCallback done) override {
    shown.push_back({false, filters, {}});
    answer(std::move(done));
  }
  void choose_file_to_save(const std::vector<FileFilter>& filters, const std::string& proposed_name,
                           PathCallback done) override {
    shown.push_back({true, filters, proposed_name});
    answer(std::move(done));
  }
  void choose_folder(PathCallback done) override {
    shown.push_back({false, {}, {}});
    answer(std::move(done));
  }

private:
  void answer(PathCallback done) {
    auto next = answers.empty() ? std::nullopt : answers.front();
    if (!answers.empty()) {
      answers.pop_front();
    }
    done(next);
  }
};

// Holds tasks until the test finishes them, in any order it likes.
class DeferredTasks final : public TaskRunner {
public:
  void run(std::function<Reply()> work, Responder done) override {
    pending.emplace_back(std::move(work), std::move(done));
  }
  void finish(std::size_t index) {
    auto [work, done] = std::move(pending.at(index));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    done(work());
  }
  void finish_all() {
    while (!pending.empty()) {
      finish(0);
    }
  }
  std::vector<std::pair<std::function<Reply()>, Responder>> pending;
};

} // namespace trevalo::testing
