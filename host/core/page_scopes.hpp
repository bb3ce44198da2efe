#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// What a web page keeps for the document it shows, and the ids the document names it by. Knows no
// toolkit, so the rules that keep one document's work out of the next are tested without a
// display; the clip reader (host/webext) keeps its open clips and decoded clips this way.
namespace trevalo {

// A whole number the page gave, as a count of bytes or an id; nullopt for anything else.
inline std::optional<std::uint64_t> whole_number(double value) {
  // 2^53: beyond it doubles skip whole numbers.
  if (!(value >= 0 && value <= 9007199254740992.0) || std::floor(value) != value) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

// One `Scope` per page, for the document the page shows. A new document replaces the scope whole
// (the old one goes first, and takes with it whatever it held) and gets a generation no document
// had before, so work begun for a document that is gone finds no scope when it ends and is
// dropped, instead of landing in the next document's tables.
template <typename Scope> class PageScopes {
public:
  // The page shows a new document: its scope starts empty. Answers the document's generation.
  std::uint64_t begin(std::uint64_t page) {
    auto& entry = pages_[page];
    entry.scope.reset();
    entry.generation = ++last_generation_;
    entry.scope = std::make_unique<Scope>();
    return entry.generation;
  }

  // The page is gone, and its scope with it.
  void end(std::uint64_t page) { pages_.erase(page); }

  // The scope of the document `generation` of `page`; null once the page shows another document
  // or is gone.
  [[nodiscard]] Scope* find(std::uint64_t page, std::uint64_t generation) const {
    const auto found = pages_.find(page);
    if (found == pages_.end() || found->second.generation != generation) {
      return nullptr;
    }
    return found->second.scope.get();
  }

  [[nodiscard]] std::size_t size() const { return pages_.size(); }

private:
  struct Entry {
    std::uint64_t generation = 0;
    std::unique_ptr<Scope> scope;
  };
  std::map<std::uint64_t, Entry> pages_;
  std::uint64_t last_generation_ = 0;
};

// Things a document holds by id: ids count up from 1 and are never given twice, and an id the
// page sends that is not a whole number finds nothing.
template <typename T> class Handles {
public:
  std::uint64_t add(T value) {
    const std::uint64_t id = ++last_id_;
    items_.emplace(id, std::move(value));
    return id;
  }

  [[nodiscard]] const T* find(double id) const {
    const auto key = whole_number(id);
    const auto found = key ? items_.find(*key) : items_.end();
    return found != items_.end() ? &found->second : nullptr;
  }

  // Takes the value out; nullopt if there is none under `id`.
  std::optional<T> take(double id) {
    const auto key = whole_number(id);
    const auto found = key ? items_.find(*key) : items_.end();
    if (found == items_.end()) {
      return std::nullopt;
    }
    std::optional<T> value(std::move(found->second));
    items_.erase(found);
    return value;
  }

  [[nodiscard]] std::size_t size() const { return items_.size(); }

  template <typename F> void for_each(F&& visit) const {
    for (const auto& entry : items_) {
      visit(entry.second);
    }
  }

private:
  std::map<std::uint64_t, T> items_;
  std::uint64_t last_id_ = 0;
};

} // namespace trevalo
