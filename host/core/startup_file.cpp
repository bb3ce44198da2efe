/*
 * Copies the command line into strings and picks the project file from them.
 */
#include "startup_file.hpp"

#include <string_view>

namespace trevalo {

std::vector<std::string> process_arguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    // A null entry becomes an empty string, as std::string cannot be built from null.
    arguments.emplace_back(argv[i] == nullptr ? "" : argv[i]);
  }
  return arguments;
}

std::optional<std::string> find_startup_file(const std::vector<std::string>& arguments) {
  constexpr std::string_view extension = ".trv";
  for (const auto& argument : arguments) {
    // The length is checked first, since a shorter argument would wrap the offset and make substr
    // throw.
    if (argument.size() >= extension.size() &&
        std::string_view(argument).substr(argument.size() - extension.size()) == extension) {
      return argument;
    }
  }
  return std::nullopt;
}

} // namespace trevalo
