// What a hostile or broken page can send: every call gets its error answer promptly, nothing
// ends or blocks the host, and the host answers the next call normally.
#include "core/commands.hpp"
#include "core/file_read.hpp"
#include "core/file_save.hpp"
#include "test_support.hpp"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace hostile_calls_test {

using nlohmann::json;
using testing::DeferredTasks;
using testing::FakeDialogs;
using testing::TempDir;

// Gives "" for a reply that is not an error, so comparing the result with "" is how the tests
// below assert success.
std::string error_of(const Reply& reply) {
  const auto* error = std::get_if<Error>(&reply.value);
  return error != nullptr ? error->text : "";
}

class HostileCallsTest : public ::testing::Test {
protected:
  // Runs one call to its end on a worker, as the real task runner does, and fails the test
  // instead of hanging when no answer comes.
  Reply request(const std::string& body) {
    // Stays empty until the responder runs, which keeps "never answered" apart from a null answer.
    std::optional<Reply> reply;
    // The handler may answer inside this call or leave a task in `tasks`; both paths end in this
    // lambda, which writes the local `reply`.
    commands.handle_request(body, [&](Reply r) { reply = std::move(r); });
    // The deferred tasks run on a thread of their own, so that this thread can time them.
    auto finished = std::async(std::launch::async, [this] { tasks.finish_all(); });
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the call blocked: " << body.substr(0, 80);
    // get() rethrows what a task threw and makes the worker's write to `reply` visible here, so it
    // has to come before `reply` is read.
    finished.get();
    // A missing answer becomes an error with a text of its own, so a caller's comparison fails
    // with a readable message instead of reading an empty optional.
    return reply.value_or(Reply::error("no answer"));
  }

  // The operator chose `path` in a file dialog: the page may read it as text.
  void choose(const std::string& path) {
    // The answer is set before the command that opens the dialog. The command's own reply is
    // dropped: what counts is that a later call may name this path.
    dialogs.answers = {path};
    commands.handle("pick_audio_file", nullptr, [](const Reply&) {});
  }

  // An ASSERT in a helper returns from the helper alone, so a failure here is recorded and the
  // calling test goes on with its next case.
  void expect_still_serving() {
    const auto reply = request(R"({"cmd":"get_startup_file"})");
    ASSERT_FALSE(reply.is_error()) << error_of(reply);
  }

  TempDir dir;
  FakeDialogs dialogs;
  DeferredTasks tasks;
  Preferences preferences = testing::preferences_in(dir);
  // Declared last because it is built from the members above, and members are built in order and
  // destroyed in reverse: the dialogs, tasks and preferences outlive the handler that uses them.
  CommandHandler commands{dialogs, tasks, preferences, {"show.trv"}, testing::fixed_clip_filters};
};

// The call's own object is one level more than `depth`: nested(64) is 65 levels deep, one over the
// limit of 64. The brackets balance, so from depth 1 on the text is valid JSON and the nesting
// limit is what can refuse it. Within the limit `args` is an array, which has no `path`.
std::string nested(int depth) {
  return R"({"cmd":"read_text_file","args":)" + std::string(depth, '[') + std::string(depth, ']') +
         "}";
}

TEST_F(HostileCallsTest, MalformedCallsAreAnsweredAndTheHostKeepsServing) {
  struct Case {
    std::string name;
    std::string body;
    // The start of the expected text and not the whole of it, since the JSON parser's message goes
    // on with details of its own.
    std::string error_start;
  };
  // Several bodies are shaped to pass one check and fail the next. The NUL is written as a JSON
  // escape, so the body holds no zero byte and the path gets one only when parsed. The path of
  // 10,000,000 bytes fits in the 64 MiB allowed for a call and so reaches the 4096-byte path
  // limit. The body of spaces is one byte over the call limit.
  const std::vector<Case> cases = {
      {"invalid UTF-8 in the body", "{\"cmd\":\"read_text_file\",\"args\":{\"path\":\"\xFF\xFE\"}}",
       "command call failed: the call is not valid UTF-8 text"},
      {"invalid UTF-8 outside any string", "\xC0\xAF{}",
       "command call failed: the call is not valid UTF-8 text"},
      {"200,000 levels of nesting", nested(200000),
       "command call failed: the call nests deeper than 64 levels"},
      {"65 levels of nesting", nested(64), "command call failed: the call nests deeper than 64"},
      {"a body over the size limit", std::string(max_request_bytes + 1, ' '),
       "command call failed: the call is larger than 64 MiB"},
      {"not JSON", "{\"cmd\":", "command call failed: [json.exception.parse_error"},
      {"NUL in a path",
       "{\"cmd\":\"read_text_file\",\"args\":{\"path\":\"/etc/passwd\\u0000.trv\"}}",
       "invalid argument `path` of command `read_text_file`: the path contains a NUL character"},
      {"a path of ten megabytes",
       R"({"cmd":"get_audio_duration","args":{"path":")" + std::string(10'000'000, 'a') + R"("}})",
       "invalid argument `path` of command `get_audio_duration`: the path is longer than 4096 "
       "bytes"},
      {"unknown command", R"({"cmd":"rm_rf","args":{}})", "unrecognised command `rm_rf`"},
      {"a path that is a number", R"({"cmd":"read_audio_file","args":{"path":1}})",
       "invalid argument `path` of command `read_audio_file`: expected a string, got number"},
      {"a content that is an object", R"({"cmd":"save_project","args":{"content":{}}})",
       "invalid argument `content` of command `save_project`: expected a string, got object"},
      {"args that are an array", R"({"cmd":"read_text_file","args":["/x"]})",
       "missing required argument `path`"},
      {"a command name that is not a string", R"({"cmd":["read_text_file"]})",
       "malformed command call"},
  };
  for (const auto& c : cases) {
    const auto reply = request(c.body);
    // rfind with position 0 can match at index 0 alone, so this is a "starts with" test. A reply
    // that is no error gives "", which does not start with the expected text and fails too.
    EXPECT_EQ(error_of(reply).rfind(c.error_start, 0), 0U) << c.name << " -> " << error_of(reply);
    expect_still_serving();
  }
  // Checked after all the cases: the `save_project` call with an object as its content was refused
  // before any dialog was shown.
  EXPECT_TRUE(dialogs.shown.empty());
  // Deep but allowed nesting still parses: the limit is not lower than a call needs.
  EXPECT_EQ(error_of(request(nested(40))).rfind("missing required argument", 0), 0U);
}

TEST_F(HostileCallsTest, ErrorTextsThatAreNotUtf8BecomeValidUtf8) {
  // The byte E9 is é in Latin-1, but in UTF-8 it starts a sequence that never follows here. It is
  // replaced by U+FFFD, the bytes EF BF BD, and the text before it stays.
  const auto reply = Reply::error("Datei nicht gefunden: caf\xE9");
  EXPECT_EQ(error_of(reply), "Datei nicht gefunden: caf\xEF\xBF\xBD");
  // dump() throws on a string that is not valid UTF-8, so without the replacement the error reply
  // itself could not be written as JSON.
  EXPECT_NO_THROW(static_cast<void>(json(error_of(reply)).dump()));
}

// The file commands on what is not an ordinary file: each answers at once with its error.
TEST_F(HostileCallsTest, FileCommandsRefuseWhatIsNotARegularFileOfBoundedSize) {
  // A plain open of a pipe for reading waits until someone opens it for writing. Nobody does here,
  // so a command that opened it that way would not come back.
  const auto fifo = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sparse = dir.file("huge.wav");
  {
    const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate sets the size without writing data, so the file is 2147483649 bytes long, one over
    // the 2 GiB limit, and needs hardly any disk space where the file system keeps holes.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(max_clip_bytes + 1)), 0);
    ::close(fd);
  }
  const auto long_text = dir.file("long.trv");
  {
    const int fd = ::open(long_text.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // 16 MiB is 16777216 bytes; the text file is one byte longer, the smallest size that must be
    // refused.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(max_text_bytes + 1)), 0);
    ::close(fd);
  }
  const std::string not_regular = "not a regular file (a device, pipe or socket cannot be read)";
  struct Case {
    std::string command;
    std::string path;
    std::string error;
  };
  // The devices never come to an end, so reading them until the end would not finish. The
  // directory is refused with an error text of its own, different from that of a device or pipe.
  const std::vector<Case> cases = {
      {"read_audio_file", "/dev/zero", not_regular},
      {"read_text_file", "/dev/urandom", not_regular},
      {"get_audio_duration", "/dev/zero", not_regular},
      {"read_audio_file", fifo, not_regular},
      {"read_text_file", fifo, not_regular},
      {"get_audio_duration", fifo, not_regular},
      {"read_audio_file", dir.file(""), "Is a directory"},
      {"get_audio_duration", dir.file(""), "Is a directory"},
      {"read_audio_file", sparse,
       "the file is too large (2147483649 bytes; the most that can be read is 2 GiB)"},
      {"get_audio_duration", sparse,
       "the file is too large (2147483649 bytes; the most that can be read is 2 GiB)"},
      {"read_text_file", long_text,
       "the file is too large (16777217 bytes; the most that can be read is 16 MiB)"},
  };
  for (const auto& c : cases) {
    // Each path is chosen first, so that the refusal comes from what the file is or how large it
    // is, and not from a path the operator never picked.
    choose(c.path);
    const auto reply = request(json{{"cmd", c.command}, {"args", {{"path", c.path}}}}.dump());
    EXPECT_EQ(error_of(reply), c.error) << c.command << " " << c.path;
  }
}

TEST_F(HostileCallsTest, DroppedResponderAnswersThatTheRequestWasAbandoned) {
  std::vector<std::string> answers;
  const auto path = dir.write("a.trv", "[]");
  choose(path);
  // Calls the handler directly instead of through request(), which would run the task; here it has
  // to stay pending.
  commands.handle("read_text_file", {{"path", path}},
                  [&](Reply r) { answers.push_back(error_of(r)); });
  ASSERT_EQ(tasks.pending.size(), 1U);
  tasks.pending.clear(); // the task runner loses the task and its responder
  // Destroying the unused responder is what sends the answer, exactly one, so the page does not
  // wait for a reply that cannot come.
  EXPECT_EQ(answers, std::vector<std::string>{abandoned_request_text});

  // Answered once: a late second answer is dropped, and nothing more comes at destruction.
  answers.clear();
  {
    auto once = answer_once([&](Reply r) { answers.push_back(error_of(r)); });
    once(Reply::json(nullptr));
    once(Reply::error("again"));
  }
  // The one "" is the null reply, which is no error. The check stands after the block so that an
  // answer sent when `once` is destroyed would be seen as well.
  EXPECT_EQ(answers, std::vector<std::string>{""});
}

TEST_F(HostileCallsTest, OneFileDialogAtATime) {
  // A dialog service that holds its dialogs open until the test answers them.
  class HeldDialogs final : public DialogService {
  public:
    // One callback for each dialog shown and not yet removed; its size tells how many dialogs the
    // handler opened.
    std::vector<PathCallback> open;
    void choose_file_to_open(const std::vector<FileFilter>& /*filters*/,
                             PathCallback done) override {
      open.push_back(std::move(done));
    }
    void choose_file_to_save(const std::vector<FileFilter>& /*filters*/,
                             const std::string& /*name*/, PathCallback done) override {
      open.push_back(std::move(done));
    }
    void choose_folder(PathCallback done) override { open.push_back(std::move(done)); }
  } held;
  CommandHandler handler{held, tasks, preferences, {}, testing::fixed_clip_filters};
  std::vector<std::string> answers;
  // Keeps errors as their text and results as JSON text, so one list shows the answers of all the
  // commands in order.
  const auto record = [&](Reply r) {
    answers.push_back(r.is_error() ? error_of(r) : std::get<json>(r.value).dump());
  };
  handler.handle("pick_audio_file", nullptr, record);
  handler.handle("save_project", {{"content", "[]"}}, record);
  handler.handle("load_project", nullptr, record);
  // The first pick is still open and has no answer yet; the two answers below belong to
  // `save_project` and `load_project`, which were refused at once.
  ASSERT_EQ(held.open.size(), 1U);
  EXPECT_EQ(answers, (std::vector<std::string>{"another file dialog is already open",
                                               "another file dialog is already open"}));
  // No path stands for a dialog the user cancelled. The used callback is then removed, so that the
  // next size of 1 can only be a new dialog.
  held.open.front()(std::nullopt);
  held.open.clear();
  handler.handle("pick_audio_file", nullptr, record);
  EXPECT_EQ(held.open.size(), 1U) << "the next dialog opens once the first is answered";
  // A dialog dropped unanswered answers the call and frees the turn.
  held.open.clear();
  EXPECT_EQ(answers.back(), abandoned_request_text);
  handler.handle("pick_audio_file", nullptr, record);
  EXPECT_EQ(held.open.size(), 1U);
  held.open.clear(); // answers while `answers` still exists

  // In show mode no file dialog opens over the show, whichever asks.
  handler.handle("set_show_mode", {{"on", true}}, record);
  // Drops the answer of `set_show_mode` and the earlier ones, so the list compared below holds
  // just the five refusals.
  answers.clear();
  handler.handle("pick_audio_file", nullptr, record);
  handler.handle("save_project", {{"content", "[]"}}, record);
  handler.handle("save_current_project", {{"content", "[]"}}, record);
  handler.handle("locate_clips", {{"paths", json::array()}}, record);
  handler.handle("load_project", nullptr, record);
  EXPECT_TRUE(held.open.empty());
  EXPECT_EQ(answers, std::vector<std::string>(5, show_mode_dialog_refusal));
}

TEST_F(HostileCallsTest, TheKeptBoardIsOfferedOnlyAfterTheHostAsksForIt) {
  // Reads the reply straight after handle() without running any task, so the command must answer
  // within the call; an error reply would make std::get throw.
  const auto take = [&] {
    std::optional<Reply> reply;
    commands.handle("take_board_snapshot", nullptr, [&](Reply r) { reply = std::move(r); });
    return std::get<json>(reply->value);
  };
  const auto keep = [&](const std::string& text) {
    std::optional<Reply> reply;
    commands.handle("keep_board_snapshot", {{"content", text}},
                    [&](Reply r) { reply = std::move(r); });
    return error_of(*reply);
  };
  EXPECT_EQ(keep("[1]"), "");
  EXPECT_EQ(take(), json(nullptr)) << "an ordinary start gets nothing";
  EXPECT_EQ(keep("[2]"), "");
  // The offer comes after "[2]" replaced "[1]", and it allows a single take: the next one gets
  // null again.
  commands.board().offer();
  const auto kept = [](const char* text) {
    return json({{"content", text}, {"state", nullptr}, {"changed", false}});
  };
  EXPECT_EQ(take(), kept("[2]"));
  EXPECT_EQ(take(), json(nullptr)) << "offered once";
  EXPECT_EQ(keep(std::string(max_text_bytes + 1, ' ')),
            "the board is too large to keep (16777217 bytes)");
  // Taking the board used up the offer but not the board itself, so a second offer hands out "[2]"
  // again.
  commands.board().offer();
  EXPECT_EQ(take(), kept("[2]")) << "a refused board leaves the last one kept";
}

} // namespace hostile_calls_test
} // namespace trevalo
