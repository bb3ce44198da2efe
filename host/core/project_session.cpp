/*
 * Tracks the project file in use and whether the board has unsaved changes, and builds the window
 * title and the closing question from the two. An offered path is held apart until it is settled,
 * which makes it the current file or drops it, or until it is interrupted. Listeners are called
 * after the state has changed, so they can read the new title.
 */
#include "project_session.hpp"

#include "utf8.hpp"

#include <filesystem>
#include <utility>

namespace trevalo {

// Compares the title's text before and after, so repeated reports that leave it the same do not
// call the listener.
template <typename Change> void ProjectSession::changing(Change change) {
  const auto before = window_title();
  change();
  if (window_title() != before) {
    title_changed();
  }
}

bool ProjectSession::changed() const {
  // With revision 5 saved, a page at revision 5 counts as saved and one at 6 as changed. If either
  // revision is unknown, the page's own flag decides.
  const bool covered = saved_revision_ && page_revision_ && *page_revision_ <= *saved_revision_;
  return page_changed_ && !covered;
}

void ProjectSession::opened(std::string path) {
  path_ = std::move(path);
  title_changed();
}

void ProjectSession::offer(std::string path) {
  offered_ = std::move(path);
}

void ProjectSession::settle_offer(bool opened) {
  // The offer is cleared whether or not it opened, so settling twice has no further effect.
  auto offered = std::exchange(offered_, std::nullopt);
  if (opened && offered) {
    this->opened(std::move(*offered));
  }
}

void ProjectSession::interrupt() {
  if (auto offered = std::exchange(offered_, std::nullopt)) {
    // The path is copied into the set before it is moved on, and it stays there after
    // `take_interrupted` has emptied the other.
    ever_interrupted_.insert(*offered);
    interrupted_ = std::move(offered);
  }
}

std::optional<std::string> ProjectSession::take_interrupted() {
  return std::exchange(interrupted_, std::nullopt);
}

bool ProjectSession::interrupted(const std::string& path) const {
  return ever_interrupted_.contains(path);
}

void ProjectSession::set_changed(bool changed, std::optional<std::uint64_t> revision) {
  changing([&] {
    page_changed_ = changed;
    page_revision_ = revision;
  });
}

void ProjectSession::start_new() {
  path_.reset();
  offered_.reset();
  dropped_.reset();
  page_changed_ = false;
  saved_revision_.reset();
  title_changed();
}

void ProjectSession::saved(std::string path, std::optional<std::uint64_t> token,
                           std::optional<std::uint64_t> revision) {
  path_ = std::move(path);
  saved_revision_ = revision;
  // With no revision to compare, the save counts as covering everything. With one, the flag stays
  // and `changed` weighs the revisions.
  if (!revision) {
    page_changed_ = false;
  }
  title_changed();
  if (on_save_end) {
    on_save_end(true, token);
  }
}

void ProjectSession::not_saved(std::optional<std::uint64_t> token) const {
  if (on_save_end) {
    on_save_end(false, token);
  }
}

std::string ProjectSession::file_name() const {
  // File names are bytes; the title must be text.
  return path_ ? to_utf8_lossy(std::filesystem::path(*path_).filename().string()) : "";
}

std::string ProjectSession::window_title() const {
  const std::string mark = changed() ? "\u2022 " : "";
  return path_ ? mark + file_name() + " - Trevalo" : mark + "Trevalo";
}

std::string ProjectSession::close_question() const {
  return "Save changes to " + (path_ ? file_name() : std::string("the board")) + " before closing?";
}

void ProjectSession::title_changed() const {
  if (on_title_change) {
    on_title_change();
  }
}

} // namespace trevalo
