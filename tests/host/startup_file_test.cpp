/*
 * Checks how a project path is picked from the command line: the first argument ending in
 * lower-case ".trv" comes back unchanged, and without one the answer is nullopt. Table rows call
 * find_startup_file directly, while the last test first builds the list with process_arguments.
 */
#include "core/startup_file.hpp"

#include <gtest/gtest.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace startup_file_test {

struct StartupCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in StartupCase's namespace.
void PrintTo(const StartupCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupFileTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupFileTest, AnswersTheFirstTrvArgument) {
  EXPECT_EQ(find_startup_file(GetParam().arguments), GetParam().expected);
}

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFileTest,
    ::testing::Values(
        StartupCase{"no_arguments", {}, std::nullopt},
        StartupCase{"option_then_two_projects", {"--verbose", "show.trv", "other.trv"}, "show.trv"},
        StartupCase{"upper_case_extension", {"SHOW.TRV"}, std::nullopt},
        StartupCase{"relative_path_unchanged", {"../shows/a b.trv"}, "../shows/a b.trv"},
        StartupCase{"bare_extension", {".trv"}, ".trv"},
        StartupCase{"too_short", {"trv"}, std::nullopt},
        StartupCase{"automation_ignored", {"--automation", "x.trv"}, "x.trv"},
        StartupCase{"extension_inside", {"a.trv.bak"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupFileTest, ArgumentsThatAreNotUtf8AreKeptAsTheirBytes) {
  const char* argv[] = {"trevalo", "sh\xF6w.trv", nullptr};
  // Of the two entries counted, the program name is dropped, leaving one argument.
  const auto arguments = process_arguments(2, argv);
  ASSERT_EQ(arguments.size(), 1U);
  EXPECT_EQ(find_startup_file(arguments), "sh\xF6w.trv");
}

} // namespace startup_file_test
} // namespace trevalo
