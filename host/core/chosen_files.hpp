#pragma once

#include <set>
#include <string>

namespace trevalo {

// The files the operator named or chose: the project given at start-up, a dialog's answer, a
// project dropped and opened, a file saved. Script in the page reads text files only from these,
// so a fault in the page cannot read any file the user can.
class ChosenFiles {
public:
  void add(const std::string& path) { files_.insert(path); }
  [[nodiscard]] bool contains(const std::string& path) const { return files_.contains(path); }

private:
  std::set<std::string> files_;
};

inline constexpr const char* not_chosen_text = "it is not a file you opened or chose";

} // namespace trevalo
