/*
 * Checks how audio threads are raised to real-time priority and how they are found, without
 * changing the real system. AudioPriority works through two fakes, one for the direct request and
 * one for RealtimeKit, which is the fallback when the direct request is refused. The time limit
 * has to be set before either, and if that fails the audio stays at normal priority. The search
 * for threads runs on a made-up process tree in a temporary folder.
 */
#include "core/audio_priority.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace audio_priority_test {

// An empty optional lets the call succeed; a text makes it fail with that text. A limit is noted
// before the answer, so a refused one is listed too.
struct FakeScheduler final : ThreadScheduler {
  std::optional<std::string> limit_error;
  std::optional<std::string> direct_error;
  std::vector<std::uint64_t> limits;
  Result<std::monostate> limit_realtime_time(long /*pid*/, std::uint64_t usec) override {
    limits.push_back(usec);
    return limit_error ? Result<std::monostate>(Error{*limit_error}) : std::monostate{};
  }
  Result<std::monostate> make_realtime(const AudioThread& /*thread*/, int /*priority*/) override {
    return direct_error ? Result<std::monostate>(Error{*direct_error}) : std::monostate{};
  }
};

// `absent` makes the query for limits fail, while `refusal` lets the query pass and turns down the
// request itself. `asked` holds refused requests too.
struct FakeRealtimeKit final : RealtimeKit {
  std::optional<std::string> absent;
  std::optional<std::string> refusal;
  RealtimeKitLimits offered{20, 200'000};
  std::vector<int> asked;
  Result<RealtimeKitLimits> limits() override {
    return absent ? Result<RealtimeKitLimits>(Error{*absent}) : offered;
  }
  Result<std::monostate> make_realtime(const AudioThread& /*thread*/, int priority) override {
    asked.push_back(priority);
    return refusal ? Result<std::monostate>(Error{*refusal}) : std::monostate{};
  }
};

// Priority 10 is wanted, and RealtimeKit's ceilings can lower it. With {5, 50'000} the time limit
// is set to 200'000, then again to 50'000, and the priority becomes 5. With {20, 200'000} nothing
// needs lowering, so one limit is set. A ceiling of 0 leaves normal priority.
TEST(AudioPriorityTest, RaisesDirectlyWhereAllowedElseThroughRealtimeKitElseSaysWhy) {
  struct Case {
    std::string name;
    std::optional<std::string> limit_error;
    std::optional<std::string> direct_error;
    std::optional<std::string> kit_absent;
    std::optional<std::string> kit_refusal;
    RealtimeKitLimits kit_limits;
    PriorityRoute route;
    std::string line;
    std::vector<std::uint64_t> limits;
  };
  const std::string eperm = "Operation not permitted";
  const std::vector<Case> cases = {
      {"already allowed (root, rtprio limit)",
       {},
       {},
       "not asked",
       {},
       {20, 200'000},
       PriorityRoute::direct,
       "audio at real-time priority 10 as this user may",
       {200'000}},
      {"granted by RealtimeKit",
       {},
       eperm,
       {},
       {},
       {20, 200'000},
       PriorityRoute::realtime_kit,
       "audio at real-time priority 10 through RealtimeKit",
       {200'000}},
      {"RealtimeKit with lower ceilings",
       {},
       eperm,
       {},
       {},
       {5, 50'000},
       PriorityRoute::realtime_kit,
       "audio at real-time priority 5 through RealtimeKit",
       {200'000, 50'000}},
      {"refused by RealtimeKit",
       {},
       eperm,
       {},
       "Operation not permitted",
       {20, 200'000},
       PriorityRoute::normal,
       "audio at normal priority: RealtimeKit refused (Operation not permitted)",
       {200'000}},
      {"no RealtimeKit",
       {},
       eperm,
       "The name org.freedesktop.RealtimeKit1 was not provided",
       {},
       {20, 200'000},
       PriorityRoute::normal,
       "audio at normal priority: not allowed to this user (" + eperm +
           ") and RealtimeKit is not available (The name org.freedesktop.RealtimeKit1 was not "
           "provided)",
       {200'000}},
      {"RealtimeKit allowing nothing",
       {},
       eperm,
       {},
       {},
       {0, 200'000},
       PriorityRoute::normal,
       "audio at normal priority: RealtimeKit allows no priority",
       {200'000}},
      {"no time limit, no priority",
       "No such process",
       {},
       {},
       {},
       {20, 200'000},
       PriorityRoute::normal,
       "audio at normal priority: its time limit could not be set (No such process)",
       {200'000}},
  };
  // The cases all raise the same thread, so each needs a fresh AudioPriority: one that had raised
  // it already would give no outcome.
  for (const auto& c : cases) {
    FakeScheduler scheduler;
    scheduler.limit_error = c.limit_error;
    scheduler.direct_error = c.direct_error;
    FakeRealtimeKit kit;
    kit.absent = c.kit_absent;
    kit.refusal = c.kit_refusal;
    kit.offered = c.kit_limits;
    AudioPriority priority(scheduler, kit);
    const auto outcome = priority.raise({{100, 101, "webaudioSrcTask0"}});
    ASSERT_TRUE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome->route, c.route) << c.name;
    EXPECT_EQ(outcome->line, c.line) << c.name;
    EXPECT_EQ(scheduler.limits, c.limits) << c.name;
  }
}

TEST(AudioPriorityTest, EachThreadIsRaisedOnceAndTheLineComesOnlyWhenItChanges) {
  FakeScheduler scheduler;
  scheduler.direct_error = "Operation not permitted";
  FakeRealtimeKit kit;
  AudioPriority priority(scheduler, kit);
  const AudioThread render{100, 101, "webaudioSrcTask0"};
  const AudioThread client{100, 102, "threaded-ml"};
  EXPECT_TRUE(priority.raise({render, client}).has_value());
  EXPECT_FALSE(priority.raise({render, client}).has_value());
  // Two calls with two threads each, yet two requests in all: the second call asks for nothing.
  EXPECT_EQ(kit.asked.size(), 2U);
  // A replaced web process: the same route says nothing new.
  EXPECT_FALSE(priority.raise({{200, 201, "webaudioSrcTask0"}}).has_value());
  kit.refusal = "rate limited";
  // A new thread, so it is asked for, and the refusal changes the line, which brings an outcome
  // back.
  const auto refused = priority.raise({{200, 202, "threaded-ml"}});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->line, "audio at normal priority: RealtimeKit refused (rate limited)");
}

TEST(AudioPriorityTest, FindsOnlyTheAudioThreadsOfWebProcessesBelowTheApp) {
  testing::TempDir proc;
  const auto process = [&](long pid, long parent, const std::string& comm,
                           const std::vector<std::pair<long, std::string>>& threads) {
    const auto dir = std::filesystem::path(proc.file(std::to_string(pid)));
    std::filesystem::create_directories(dir / "task");
    proc.write(std::to_string(pid) + "/comm", comm + "\n");
    // The parent's number follows the name in parentheses and the state letter. Process 20 gives
    // "20 (bwrap) S 99) S 10 1 1 0": reading on from the first closing parenthesis would find
    // parent 99, from the last one 10.
    proc.write(std::to_string(pid) + "/stat",
               std::to_string(pid) + " (" + comm + ") S " + std::to_string(parent) + " 1 1 0\n");
    for (const auto& [tid, name] : threads) {
      std::filesystem::create_directories(dir / "task" / std::to_string(tid));
      proc.write(std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm", name + "\n");
    }
  };
  // The app has a thread with a wanted name too, which must stay out because its process is not a
  // web process.
  process(10, 1, "trevalo", {{10, "trevalo"}, {11, "threaded-ml"}});
  // Below the app through a sandbox's launcher, with a name that holds ") S 99".
  process(20, 10, "bwrap) S 99", {});
  process(21, 20, "WebKitWebProces",
          {{21, "WebKitWebProces"},
           {22, "webaudioSrcTask0"},
           {23, "webaudioSrc:src"},
           {24, "threaded-ml"},
           {25, "Audio Decoder"},
           {26, "JITWorker"}});
  // Another program's web process.
  process(30, 1, "WebKitWebProces", {{31, "webaudioSrcTask0"}});
  // An entry whose name is not a number, as the real /proc has; the search must pass over it.
  std::filesystem::create_directories(proc.file("self"));

  EXPECT_EQ(find_web_processes(proc.file(""), 10), std::vector<long>{21});
  // From 1, process 21 is reached through 20 and 10, and process 30 directly.
  EXPECT_EQ(find_web_processes(proc.file(""), 1).size(), 2U) << "every web process below init";
  auto found = find_audio_threads(proc.file(""), 10);
  std::vector<std::string> names;
  for (const auto& thread : found) {
    EXPECT_EQ(thread.pid, 21);
    names.push_back(thread.name);
  }
  // A folder is listed in no fixed order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"threaded-ml", "webaudioSrc:src", "webaudioSrcTask0"}));
}

} // namespace audio_priority_test
} // namespace trevalo
