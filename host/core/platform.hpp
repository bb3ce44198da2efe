#pragma once

#include "reply.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions; // without the dot, in display order, matched in any case
  // Shell patterns taken as they are, beside the extensions: "*" lets every file through.
  std::vector<std::string> patterns{};

  bool operator==(const FileFilter&) const = default;
};

// Native file dialogs. Called on the main thread; the callback runs there too, once, with the
// chosen path (as file-system bytes) or nothing when the user cancelled. The first filter is the
// one the dialog starts with; the user may switch to the others.
class DialogService {
public:
  using PathCallback = std::function<void(std::optional<std::string>)>;
  virtual ~DialogService() = default;
  virtual void choose_file_to_open(const std::vector<FileFilter>& filters, PathCallback done) = 0;
  virtual void choose_file_to_save(const std::vector<FileFilter>& filters,
                                   const std::string& proposed_name, PathCallback done) = 0;
  virtual void choose_folder(PathCallback done) = 0;
};

// Runs blocking work away from the main thread and hands its result back on the main thread.
class TaskRunner {
public:
  virtual ~TaskRunner() = default;
  virtual void run(std::function<Reply()> work, Responder done) = 0;
};

} // namespace trevalo
