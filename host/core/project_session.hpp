#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace trevalo {

// The project the board belongs to: the file it was last saved to, loaded from or started with,
// and whether the board holds changes a save would write (the page tells). The window shows both
// in its title, and closing asks before such changes are lost.
class ProjectSession {
public:
  [[nodiscard]] const std::optional<std::string>& path() const { return path_; }
  // Whether the board holds changes no save has written: the page said so for a revision that
  // the last save did not cover (a save written for revision N leaves a board at N+1 changed).
  [[nodiscard]] bool changed() const;
  // The file whose text the page is opening, while it opens it, else the project's: where the
  // page's clips are looked for when they are not where the file says.
  // The file the page was handed to open and has not yet said it opened or refused.
  [[nodiscard]] const std::optional<std::string>& offered() const { return offered_; }
  [[nodiscard]] const std::optional<std::string>& opening_path() const {
    return offered_ ? offered_ : path_;
  }

  // The board now stands for this file: loaded from it or started with it.
  void opened(std::string path);
  // The page was handed this file's text to open; it becomes the project only once the page says
  // it opened it (`settle_offer(true)`). A file the page refuses never becomes the project, so a
  // save cannot overwrite it with a board that is not its own.
  void offer(std::string path);
  // The page's word on the last offer: opened as written (or with what it reported), or refused.
  // Without a pending offer it changes nothing.
  void settle_offer(bool opened);
  // The page ended while it opened the offered file: the offer lapses, and the file is noted so
  // that it is not handed to a new page again on its own (it may well be what ended the page).
  void interrupt();
  // The file whose opening the page's end interrupted, once; nothing when there is none.
  std::optional<std::string> take_interrupted();
  // Whether the opening of `path` was ever interrupted.
  [[nodiscard]] bool interrupted(const std::string& path) const;
  // The page's word on whether the board differs from what was last saved or loaded, at its
  // document's `revision` (nothing from a page that does not say).
  void set_changed(bool changed, std::optional<std::uint64_t> revision = std::nullopt);
  // The page's word on whether its board is locked for a show: then nothing the host offers may
  // replace it (a load, a dropped project, a new one), and the host asks no question about it.
  // A page that goes leaves it off, as a new page starts.
  void set_show_mode(bool on) { show_mode_ = on; }
  [[nodiscard]] bool show_mode() const { return show_mode_; }
  // A new board page started: its document counts revisions from the start again, so what the
  // last page said of its revisions no longer applies; its word on the changes stands until the
  // new page gives its own.
  void page_started() {
    page_revision_.reset();
    saved_revision_.reset();
  }
  // The page emptied the board for a new show: it stands for no file and holds nothing to save,
  // so the title names no file and the next save asks where. An offer still pending lapses with
  // the board it was for.
  void start_new();
  // The page is about to be asked to load a project: `dropped` is the file dropped on the window
  // that the user chose to open, which the load then opens without asking for a file; nothing
  // for a load from the menu, which asks. Whatever a load before left unused lapses here.
  void set_dropped(std::optional<std::string> dropped) { dropped_ = std::move(dropped); }
  // The dropped file the next load opens, once; nothing when the load asks for a file.
  std::optional<std::string> take_dropped() { return std::exchange(dropped_, std::nullopt); }
  // A save wrote the board as it stood at `revision` to `path`; the board is that file's now,
  // changed only where the page has said of a later revision. A save that names no revision
  // covers the board whole.
  void saved(std::string path, std::optional<std::uint64_t> token = std::nullopt,
             std::optional<std::uint64_t> revision = std::nullopt);
  // A save was cancelled or failed; the board is as it was.
  void not_saved(std::optional<std::uint64_t> token = std::nullopt) const;

  // "show.trv - Trevalo", "Trevalo" without a file, each after "• " while there are changes.
  [[nodiscard]] std::string window_title() const;
  // What closing asks while there are changes.
  [[nodiscard]] std::string close_question() const;

  // Told whenever the title may have changed, and when a save ends (whether it wrote).
  std::function<void()> on_title_change;
  // A save's end comes with the token its request carried, if the host asked for it (SaveWait).
  std::function<void(bool written, std::optional<std::uint64_t> token)> on_save_end;

private:
  [[nodiscard]] std::string file_name() const;
  void title_changed() const;
  // Runs `change`, and tells of the title if it changed.
  template <typename Change> void changing(Change change);

  std::optional<std::string> path_;
  std::optional<std::string> offered_;
  std::optional<std::string> interrupted_;
  std::optional<std::string> dropped_;
  std::set<std::string> ever_interrupted_;
  // The page's last word, and the revision it was said for.
  bool page_changed_ = false;
  std::optional<std::uint64_t> page_revision_;
  // The revision the last save wrote, when it said.
  std::optional<std::uint64_t> saved_revision_;
  bool show_mode_ = false;
};

} // namespace trevalo
