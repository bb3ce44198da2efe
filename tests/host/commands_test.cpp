/*
 * Drives the command handler the way the page does: a command name and JSON arguments go in, and
 * one reply comes back through a callback, holding an error, a JSON value or an open clip. Dialogs
 * take their answers from a list the test fills beforehand, and deferred work waits until the test
 * finishes it, which lets a test choose the order. The handler keeps the project, the board and
 * the output device between calls, so many tests are sequences in which a later step relies on the
 * state an earlier one left.
 */
#include "core/commands.hpp"
#include "test_support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace commands_test {

using nlohmann::json;
using testing::DeferredTasks;
using testing::FakeDialogs;
using testing::TempDir;

// The members are built in the order they are declared: the preferences need the folder, and the
// handler is given the dialogs, tasks, preferences and arguments. Keep the handler last, so that
// these exist before it and outlive it.
class CommandsTest : public ::testing::Test {
protected:
  // Runs one call to its end and answers what the page would receive.
  Reply call(const std::string& command, const json& args = nullptr) {
    return call_on(commands, command, args);
  }
  // Hands over the command, then finishes the waiting work, so that an immediate and a deferred
  // answer look the same to the test. The counter is needed because a second answer would simply
  // overwrite the first. The callback refers to local variables, so the work must end before this
  // returns. Work left waiting by an earlier call is finished here as well.
  Reply call_on(CommandHandler& handler, const std::string& command, const json& args = nullptr) {
    std::optional<Reply> reply;
    int answers = 0;
    handler.handle(command, args, [&](Reply r) {
      ++answers;
      reply = std::move(r);
    });
    tasks.finish_all();
    EXPECT_EQ(answers, 1) << command << " must answer exactly once";
    return reply.value_or(Reply::error("no answer"));
  }

  // Gives an empty text for a reply that is no error, so comparing with "" is how the tests below
  // assert success.
  static std::string error_of(const Reply& reply) {
    const auto* error = std::get_if<Error>(&reply.value);
    return error != nullptr ? error->text : "";
  }
  // A reply of another kind becomes a marker text, so a comparison fails with a readable
  // difference instead of an exception. One case below expects the marker itself, for a load that
  // fails.
  static json json_of(const Reply& reply) {
    const auto* value = std::get_if<json>(&reply.value);
    return value != nullptr ? *value : json("<not json>");
  }

  TempDir dir;
  FakeDialogs dialogs;
  DeferredTasks tasks;
  // The start-up project is the first argument that is not an option: here "first.trv", with the
  // option passed over and the second project left unused.
  std::vector<std::string> arguments = {"--automation", "first.trv", "second.trv"};
  int clip_filter_requests = 0;
  Preferences preferences = testing::preferences_in(dir);
  // The filters come from a function, and counting its calls shows whether the handler asks for
  // them again for a later dialog.
  CommandHandler commands{dialogs, tasks, preferences, arguments, [this] {
                            ++clip_filter_requests;
                            return testing::fixed_clip_filters();
                          }};
};

TEST_F(CommandsTest, ReadAudioFileAnswersTheOpenClipForThePageToRead) {
  // The first text holds a byte that is not valid UTF-8, which a clip must carry unchanged because
  // it is not text. The second is empty: an empty file must still give an open clip, of size 0,
  // not an error.
  const std::vector<std::string> cases = {std::string("\x01\x02\xFF", 3), ""};
  for (const auto& bytes : cases) {
    const auto reply = call("read_audio_file", {{"path", dir.write("c.bin", bytes)}});
    const auto* clip = std::get_if<std::shared_ptr<ClipFile>>(&reply.value);
    ASSERT_TRUE(clip != nullptr && *clip) << error_of(reply);
    EXPECT_EQ((*clip)->size(), bytes.size());
    EXPECT_EQ(testing::read_descriptor((*clip)->fd()), bytes);
  }
}

TEST_F(CommandsTest, FileCommandsAnswerTheirErrorTexts) {
  const auto missing = dir.file("missing");
  struct Case {
    std::string command;
    std::string path;
    std::string error;
  };
  // The last row has a clip's extension but no audio in it, so the answer must come from the
  // contents and not from the name.
  const std::vector<Case> cases = {
      {"read_audio_file", missing, "No such file or directory"},
      {"read_audio_file", dir.file(""), "Is a directory"},
      {"get_audio_duration", missing, "No such file or directory"},
      {"get_audio_duration", dir.write("noise.wav", "not audio at all"),
       "unsupported or unreadable audio file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call(c.command, {{"path", c.path}})), c.error) << c.command << " " << c.path;
  }
}

TEST_F(CommandsTest, ReadTextFileReadsOnlyAFileTheOperatorNamedOrChoseAndAnswersItUnchanged) {
  const std::string text = "[{\"filePath\":\"/a/b.wav\",\"key\":\"KeyA\"}]\n";
  // How the file came to the page, then what reading it answers.
  struct Case {
    std::string name;
    std::function<std::string()> offer;
    std::string error;
  };
  // The offers are functions so that each file is chosen just before it is read; the path they
  // return goes straight into the read. The first one writes a file without any dialog, and that
  // the file exists does not make it readable to the page.
  const std::vector<Case> cases = {
      {"never named", [&] { return dir.write("other.trv", text); }, not_chosen_text},
      {"chosen in the load dialog",
       [&] {
         const auto path = dir.write("loaded.trv", text);
         dialogs.answers = {path};
         call("load_project");
         return path;
       },
       ""},
      {"saved",
       [&] {
         const auto path = dir.file("saved.trv");
         dialogs.answers = {path};
         call("save_project", {{"content", text}});
         return path;
       },
       ""},
      {"chosen in the clip dialog",
       [&] {
         // Being chosen is what counts here, not the kind of file: a text file picked in the clip
         // dialog may be read as text.
         const auto path = dir.write("notes.txt", text);
         dialogs.answers = {path};
         call("pick_audio_file");
         return path;
       },
       ""},
  };
  for (const auto& c : cases) {
    const auto reply = call("read_text_file", {{"path", c.offer()}});
    EXPECT_EQ(error_of(reply), c.error) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(json_of(reply), json(text)) << c.name;
    }
  }

  // The project named at start-up, and its failures.
  const std::vector<std::pair<std::string, std::string>> startup = {
      {dir.write("start.trv", text), ""},
      {dir.file("missing.trv"), "No such file or directory"},
      {dir.write("latin1.trv", "caf\xE9"), "stream did not contain valid UTF-8"},
  };
  for (const auto& [path, error] : startup) {
    // A new handler for each path, with that path as its one argument, so the permission to read
    // comes from the command line and not from an earlier choice. In the third file the lone byte
    // E9 is not valid UTF-8, and the read is refused instead of answering altered text.
    CommandHandler started{dialogs, tasks, preferences, {path}, testing::fixed_clip_filters};
    const auto reply = call_on(started, "read_text_file", {{"path", path}});
    EXPECT_EQ(error_of(reply), error) << path;
    if (error.empty()) {
      EXPECT_EQ(json_of(reply), json(text));
    }
  }
}

TEST_F(CommandsTest, ArgumentErrorsNameArgumentAndCommandAndDoNothing) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // Missing arguments and an empty object give the same error. A member that is present but null
  // counts as invalid, not as missing, and the text names the JSON type that came. Command names
  // are matched with their case, so "Read_Text_File" is unknown.
  const std::vector<Case> cases = {
      {"read_text_file", nullptr, "missing required argument `path` of command `read_text_file`"},
      {"read_text_file", json::object(),
       "missing required argument `path` of command `read_text_file`"},
      {"read_audio_file",
       {{"path", 7}},
       "invalid argument `path` of command `read_audio_file`: expected a string, got number"},
      {"read_text_file",
       {{"path", 7}},
       "invalid argument `path` of command `read_text_file`: expected a string, got number"},
      {"get_audio_duration",
       {{"file", "x.wav"}},
       "missing required argument `path` of command `get_audio_duration`"},
      {"save_project",
       {{"content", nullptr}},
       "invalid argument `content` of command `save_project`: expected a string, got null"},
      {"save_project", json::object(),
       "missing required argument `content` of command `save_project`"},
      {"Read_Text_File", {{"path", "x"}}, "unrecognised command `Read_Text_File`"},
      {"delete_everything", nullptr, "unrecognised command `delete_everything`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call(c.command, c.args)), c.error) << c.command;
  }
  EXPECT_TRUE(dialogs.shown.empty()) << "no dialog for a call that failed its arguments";
}

// The table answers exactly the contract's commands (contract/bridge.js): a command the page
// may call that the host does not answer, or one the host answers that the page is not told of,
// fails here.
TEST(CommandsContract, TheTableAnswersEveryCommandOfTheContractAndNoOther) {
  std::vector<std::string_view> contract_names;
  for (const auto& command : contract::commands) {
    contract_names.push_back(command.name);
  }
  // The vectors are compared by position, so the handler's table must also keep the order of the
  // contract.
  EXPECT_EQ(CommandHandler::command_names(), contract_names);
}

TEST_F(CommandsTest, DialogsShowTheirFiltersAndAnswerChoiceOrCancel) {
  const auto project = dir.write("show.trv", "[1,2]");
  // Taken in order, one for each dialog: the first pick gets the clip and the second is cancelled,
  // then the first load gets the project and the second is cancelled. A cancelled pick answers
  // null, while a cancelled load answers an empty text.
  dialogs.answers = {"/music/a.wav", std::nullopt, project, std::nullopt};
  EXPECT_EQ(json_of(call("pick_audio_file")), json("/music/a.wav"));
  EXPECT_EQ(json_of(call("pick_audio_file")), json(nullptr));
  EXPECT_EQ(json_of(call("load_project")), json("[1,2]"));
  EXPECT_EQ(json_of(call("load_project")), json("")) << "cancel answers the empty text";

  ASSERT_EQ(dialogs.shown.size(), 4U);
  const auto& audio = dialogs.shown[0];
  EXPECT_FALSE(audio.save);
  EXPECT_EQ(audio.filters, testing::fixed_clip_filters());
  EXPECT_EQ(dialogs.shown[1].filters, testing::fixed_clip_filters());
  EXPECT_EQ(clip_filter_requests, 1) << "the filters are made once, when first shown";
  const auto& load = dialogs.shown[2];
  ASSERT_EQ(load.filters.size(), 1U);
  EXPECT_EQ(load.filters[0].name, "Trevalo Project");
  EXPECT_EQ(load.filters[0].extensions, (std::vector<std::string>{"trv"}));
}

TEST_F(CommandsTest, PickedPathsThatAreNotUtf8AreShownLossilyAndReadAsPicked) {
  // The byte E9 before a full stop is not valid UTF-8, so it cannot be put into a JSON reply as it
  // is. The page gets the replacement character, EF BF BD in UTF-8, in its place.
  const auto clip = dir.write("caf\xE9.wav", "RIFF");
  dialogs.answers = {clip};
  const auto shown = json_of(call("pick_audio_file"));
  EXPECT_EQ(shown, json(dir.file("caf\xEF\xBF\xBD.wav")));
  // No file bears the shown name. The read succeeds only if the handler leads the shown form back
  // to the path that was picked.
  EXPECT_EQ(json_of(call("read_text_file", {{"path", shown}})), json("RIFF"));
}

TEST_F(CommandsTest, MovedClipsAreFoundBesideTheProjectLastOpened) {
  std::filesystem::create_directories(dir.file("show/audio"));
  const auto door = dir.write("show/audio/door.wav", "x");
  const auto there = dir.write("there.wav", "x");
  // One clip that moved along with the project, one still at its stored place and one that is
  // nowhere. The last two both answer null, so null means that there is no new place to offer, not
  // that the clip is lost.
  const json paths = {"/home/ana/show/audio/door.wav", there, "/home/ana/show/gone.wav"};
  EXPECT_EQ(json_of(call("find_moved_clips", {{"paths", paths}})),
            json({nullptr, nullptr, nullptr}))
      << "no project opened: nothing is looked for";
  // The load alone, before the page reports the project as opened, must be enough for the search,
  // because the page looks for its clips while it is opening the project.
  dialogs.answers = {dir.write("show/show.trv", "[]")};
  call("load_project");
  EXPECT_EQ(json_of(call("find_moved_clips", {{"paths", paths}})), json({door, nullptr, nullptr}))
      << "looked for beside the project being opened";
  call("project_opened", {{"opened", true}});
  EXPECT_EQ(json_of(call("find_moved_clips", {{"paths", paths}})), json({door, nullptr, nullptr}));
  EXPECT_EQ(error_of(call("find_moved_clips", {{"paths", "door.wav"}})),
            "invalid argument `paths` of command `find_moved_clips`: expected an array of at most "
            "4096 texts");
}

TEST_F(CommandsTest, LocateClipsLooksInTheChosenFolderOrAnswersNullWhenCancelled) {
  std::filesystem::create_directories(dir.file("sounds/act 1"));
  const auto door = dir.write("sounds/act 1/door.wav", "x");
  dialogs.answers = {dir.file("sounds"), std::nullopt};
  // With a folder chosen, the answer has one entry for each path, null where nothing was found. A
  // cancelled dialog answers a single null instead of an array, so the page can tell the two
  // apart.
  EXPECT_EQ(json_of(call("locate_clips", {{"paths", {"/show/door.wav", "/show/gone.wav"}}})),
            json({json(door), json(nullptr)}));
  EXPECT_EQ(json_of(call("locate_clips", {{"paths", {"/show/door.wav"}}})), json(nullptr));
  EXPECT_EQ(error_of(call("locate_clips", {{"paths", {1}}})),
            "invalid argument `paths` of command `locate_clips`: expected texts only");
  EXPECT_EQ(error_of(call("locate_clips")),
            "missing required argument `paths` of command `locate_clips`");
  EXPECT_EQ(dialogs.shown.size(), 2U) << "no dialog for a call that failed its arguments";
}

TEST_F(CommandsTest, LoadProjectReportsFileErrors) {
  // The bytes FF and FE never occur in UTF-8. The second path is never written, as when a file
  // vanishes between the choice and the read.
  dialogs.answers = {dir.write("bad.trv", "\xFF\xFE"), dir.file("gone.trv")};
  EXPECT_EQ(error_of(call("load_project")), "stream did not contain valid UTF-8");
  EXPECT_EQ(error_of(call("load_project")), "No such file or directory");
}

TEST_F(CommandsTest, SaveProjectWritesTheTextByteForByte) {
  // The old file is longer than the new text, so any of it left behind the new end would show in
  // the comparison below.
  const auto target = dir.write("existing.trv", std::string(4096, 'x'));
  const std::string content = "[{\"name\":\"caf\xC3\xA9\"}]";
  dialogs.answers = {target};
  EXPECT_EQ(json_of(call("save_project", {{"content", content}})), json(target));
  EXPECT_EQ(testing::read_all(target), content);
  ASSERT_EQ(dialogs.shown.size(), 1U);
  EXPECT_TRUE(dialogs.shown[0].save);
  ASSERT_EQ(dialogs.shown[0].filters.size(), 1U);
  EXPECT_EQ(dialogs.shown[0].filters[0].name, "Trevalo Project");
  EXPECT_EQ(dialogs.shown[0].proposed_name, "show.trv");
}

TEST_F(CommandsTest, CancelledSaveAnswersNullAndWritesNothing) {
  dialogs.answers = {std::nullopt};
  EXPECT_EQ(json_of(call("save_project", {{"content", "[]"}})), json(nullptr));
  // This also relies on the fixture's preferences not writing a file when they are set up.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("")));
}

TEST_F(CommandsTest, SaveProjectReportsWriteErrors) {
  // The save does not create missing folders; the system's error comes back as the reply.
  dialogs.answers = {dir.file("missing-folder/show.trv")};
  EXPECT_EQ(error_of(call("save_project", {{"content", "[]"}})), "No such file or directory");
}

TEST_F(CommandsTest, TheProjectIsTheFileLastStartedWithLoadedOrSaved) {
  auto& project = commands.project();
  std::vector<bool> save_ends;
  // Records how each save ended. The list compared at the end holds two successful saves, then the
  // cancelled dialog and the save to a folder, both reported as false: a save that does not write
  // must still report its end.
  project.on_save_end = [&](bool written, std::optional<std::uint64_t> /*token*/) {
    save_ends.push_back(written);
  };
  EXPECT_EQ(project.window_title(), "Trevalo");
  EXPECT_EQ(project.close_question(), "Save changes to the board before closing?");
  EXPECT_EQ(json_of(call("project_changed", {{"changed", true}})), json(nullptr));
  // The bullet in front of the title marks unsaved changes.
  EXPECT_EQ(project.window_title(), "\u2022 Trevalo");
  EXPECT_EQ(error_of(call("project_changed", {{"changed", "yes"}})),
            "project_changed needs the argument `changed` (true or false)");
  EXPECT_EQ(json_of(call("set_show_mode", {{"on", true}})), json(nullptr));
  EXPECT_TRUE(project.show_mode());
  EXPECT_EQ(json_of(call("set_show_mode", {{"on", false}})), json(nullptr));
  EXPECT_FALSE(project.show_mode());
  EXPECT_EQ(error_of(call("set_show_mode", {})),
            "set_show_mode needs the argument `on` (true or false)");

  // A first save to the project's own file goes through the dialog.
  const auto show = dir.file("show.trv");
  dialogs.answers = {show};
  EXPECT_EQ(json_of(call("save_current_project", {{"content", "[1]"}})), json(show));
  EXPECT_EQ(dialogs.shown.size(), 1U);
  EXPECT_EQ(project.window_title(), "show.trv - Trevalo");
  // Then straight to the file, without a dialog.
  EXPECT_EQ(json_of(call("project_changed", {{"changed", true}})), json(nullptr));
  EXPECT_EQ(project.window_title(), "\u2022 show.trv - Trevalo");
  EXPECT_EQ(project.close_question(), "Save changes to show.trv before closing?");
  EXPECT_EQ(json_of(call("save_current_project", {{"content", "[2]"}})), json(show));
  EXPECT_EQ(testing::read_all(show), "[2]");
  EXPECT_EQ(dialogs.shown.size(), 1U);
  EXPECT_FALSE(project.changed());

  // A loaded file becomes the project once the page has opened it, never when it refused it; a
  // cancelled or failed save changes nothing.
  const auto refused = dir.write("refused.trv", "{}");
  const auto other = dir.write("other.trv", "[]");
  // One answer for each of the two loads, and a cancel for the save that follows them.
  dialogs.answers = {refused, other, std::nullopt};
  EXPECT_EQ(json_of(call("load_project")), json("{}"));
  EXPECT_EQ(json_of(call("project_opened", {{"opened", false}})), json(nullptr));
  EXPECT_EQ(project.window_title(), "show.trv - Trevalo");
  EXPECT_EQ(json_of(call("load_project")), json("[]"));
  EXPECT_EQ(project.window_title(), "show.trv - Trevalo") << "not before the page opened it";
  call("project_opened", {{"opened", true}});
  EXPECT_EQ(project.window_title(), "other.trv - Trevalo");
  // The first report used up the offer, so there is nothing left for this one to settle, and the
  // title must stay.
  call("project_opened", {{"opened", true}});
  EXPECT_EQ(project.window_title(), "other.trv - Trevalo") << "a second word settles nothing";
  EXPECT_EQ(error_of(call("project_opened", {{"opened", "yes"}})),
            "project_opened needs the argument `opened` (true or false)");
  EXPECT_EQ(json_of(call("save_project", {{"content", "[3]"}})), json(nullptr));
  // A folder is made the project's file directly, without a dialog. The save then goes straight to
  // that path and fails there, which tests a failed write where no choice is involved.
  std::filesystem::create_directory(dir.file("folder.trv"));
  commands.project().opened(dir.file("folder.trv"));
  EXPECT_EQ(error_of(call("save_current_project", {{"content", "[4]"}})), "Is a directory");
  EXPECT_EQ(save_ends, (std::vector<bool>{true, true, false, false}));
}

// New Project: the page emptied the board; the project leaves its file, so that the title names
// none and the next save asks where instead of writing over the file the board came from.
TEST_F(CommandsTest, ANewProjectLeavesTheProjectsFile) {
  struct Case {
    std::string name;
    bool changed;
    bool offer_pending;
  };
  // The rows share one handler. Each round therefore starts by opening the same project again and
  // setting its changed state, which undoes what the round before left.
  const std::vector<Case> cases = {
      {"saved board", false, false},
      {"changed board", true, false},
      {"a load under way", false, true},
  };
  for (const auto& c : cases) {
    auto& project = commands.project();
    const auto show = dir.write("show.trv", "[]");
    project.opened(show);
    project.set_changed(c.changed);
    if (c.offer_pending) {
      // The load is left without a report of its opening, so its offer is still pending when the
      // new project begins.
      dialogs.answers = {dir.write("other.trv", "[1]")};
      EXPECT_EQ(json_of(call("load_project")), json("[1]")) << c.name;
    }
    int title_changes = 0;
    // Set after the preparation, which changes the title too, so that only the new project is
    // counted. Leaving the file and clearing the unsaved mark must reach the window as one change,
    // not two.
    project.on_title_change = [&] { ++title_changes; };

    EXPECT_EQ(json_of(call("new_project")), json(nullptr)) << c.name;
    EXPECT_EQ(project.window_title(), "Trevalo") << c.name;
    EXPECT_EQ(title_changes, 1) << c.name;
    EXPECT_FALSE(project.changed()) << c.name;
    EXPECT_EQ(project.path(), std::nullopt) << c.name;
    EXPECT_EQ(json_of(call("project_offer")), json(nullptr)) << c.name << ": the offer lapsed";
    // A late report for the load that was under way must not bring its file back as the project.
    call("project_opened", {{"opened", true}});
    EXPECT_EQ(project.window_title(), "Trevalo") << c.name;

    const auto saved_as = dir.file("new " + c.name + ".trv");
    // The row with a pending load has already shown a dialog, which would otherwise be counted
    // with the one for the save.
    dialogs.shown.clear();
    dialogs.answers = {saved_as};
    EXPECT_EQ(json_of(call("save_current_project", {{"content", "[2]"}})), json(saved_as))
        << c.name;
    ASSERT_EQ(dialogs.shown.size(), 1U) << c.name << ": the save asked where";
    EXPECT_TRUE(dialogs.shown[0].save) << c.name;
    EXPECT_EQ(testing::read_all(show), "[]") << c.name << ": the old file is left as it was";
    // The hook refers to a counter that ends with this round, so it must be gone before the next
    // round changes the title.
    project.on_title_change = nullptr;
  }
  EXPECT_EQ(error_of(call("new_project", {{"keep", true}})), "") << "no argument is looked at";
}

// A project dropped on the window and chosen to open: the page's next load reads that file
// without the dialog, once; a load from the menu asks as before.
TEST_F(CommandsTest, ALoadAfterADropOpensTheDroppedProjectOnce) {
  auto& project = commands.project();
  const auto dropped = dir.write("dropped.trv", "[\"dropped\"]");
  const auto picked = dir.write("picked.trv", "[\"picked\"]");
  struct Case {
    std::string name;
    std::optional<std::string> dropped;
    json answer;
    std::size_t dialogs;
    std::string title; // once the page opened what it could read
  };
  // The order of the rows matters. The last one fails to read, so its title is that of the project
  // the row before it opened. Its expected answer is the marker that json_of gives for a reply
  // that is an error.
  const std::vector<Case> cases = {
      {"dropped", dropped, json("[\"dropped\"]"), 0, "dropped.trv - Trevalo"},
      {"from the menu", std::nullopt, json("[\"picked\"]"), 1, "picked.trv - Trevalo"},
      {"dropped where no file is", dir.file("gone.trv"), json("<not json>"), 0,
       "picked.trv - Trevalo"},
  };
  for (const auto& c : cases) {
    dialogs.shown.clear();
    // An answer is ready in every round, even where no dialog should appear, so a dialog shown by
    // mistake would load the picked file and its different contents would give it away.
    dialogs.answers = {picked};
    project.set_dropped(c.dropped);
    const auto reply = call("load_project");
    EXPECT_EQ(json_of(reply), c.answer) << c.name;
    EXPECT_EQ(dialogs.shown.size(), c.dialogs) << c.name;
    // Named in what the page says, and the project once the page has opened it.
    EXPECT_EQ(json_of(call("project_offer")), json(c.dropped.value_or(picked))) << c.name;
    // Reports the opening as the page would: a project that could not be read is refused, and the
    // one open before stays.
    call("project_opened", {{"opened", !reply.is_error()}});
    EXPECT_EQ(project.window_title(), c.title) << c.name;
    EXPECT_EQ(project.take_dropped(), std::nullopt) << c.name << ": taken by the load";
  }
  // The last round showed no dialog and left its answer unused. This load uses that answer, and
  // its dialog is the one counted in the next line.
  EXPECT_EQ(error_of(call("load_project")), "") << "the next load asks again";
  EXPECT_EQ(dialogs.shown.size(), 1U);

  // A new board leaves a dropped project that no load took.
  project.set_dropped(dropped);
  call("new_project");
  EXPECT_EQ(project.take_dropped(), std::nullopt);
}

// read_preferences answers the page's members that hold a usable value; write_preference takes
// only the page's members, each checked, and saves them to the file beside what it holds.
TEST_F(CommandsTest, ThePageReadsAndWritesItsOwnPreferencesOnly) {
  const auto path = dir.file("preferences.json");
  struct Case {
    std::string name;
    json args;
    std::string error; // empty: written
  };
  // The start shared by the refusals. A number out of range is given back as its value, such as
  // 0.5, while anything else is named by its JSON type.
  const std::string range =
      "invalid value of the preference `masterLevelDb`: expected a number from -60 to 0 (dB), "
      "or null for silence, got ";
  // Both ends of the range, 0 and -60, are accepted, and 0.5 and -60.1 lie just outside. The
  // accepted rows come first, so the member is in the file before the first refusal and the count
  // of three members holds in every round.
  const std::vector<Case> cases = {
      {"a level", {{"name", "masterLevelDb"}, {"value", -6.5}}, ""},
      {"the top", {{"name", "masterLevelDb"}, {"value", 0}}, ""},
      {"the floor", {{"name", "masterLevelDb"}, {"value", -60}}, ""},
      {"silence", {{"name", "masterLevelDb"}, {"value", nullptr}}, ""},
      {"above the top", {{"name", "masterLevelDb"}, {"value", 0.5}}, range + "0.5"},
      {"below the floor", {{"name", "masterLevelDb"}, {"value", -60.1}}, range + "-60.1"},
      {"a text", {{"name", "masterLevelDb"}, {"value", "-6"}}, range + "string"},
      {"true", {{"name", "masterLevelDb"}, {"value", true}}, range + "boolean"},
      {"an array", {{"name", "masterLevelDb"}, {"value", json::array({-6})}}, range + "array"},
      {"the window's place",
       {{"name", "window"}, {"value", {{"width", 1}, {"height", 1}}}},
       "there is no preference `window` the page may set"},
      {"another case",
       {{"name", "masterleveldb"}, {"value", -6}},
       "there is no preference `masterleveldb` the page may set"},
      {"a long name",
       {{"name", std::string(100, 'x')}, {"value", 1}},
       "there is no preference `" + std::string(64, 'x') + "...` the page may set"},
      {"no value",
       {{"name", "masterLevelDb"}},
       "missing required argument `value` of command `write_preference`"},
      {"no name",
       {{"value", -6}},
       "missing required argument `name` of command `write_preference`"},
      {"a name that is no text",
       {{"name", 7}, {"value", -6}},
       "invalid argument `name` of command `write_preference`: expected a string, got number"},
      {"no arguments", nullptr, "missing required argument `name` of command `write_preference`"},
  };
  // Written after the fixture made its preferences, so the two members here are ones the page
  // never set. Each save must carry them over as they stand in the file.
  dir.write("preferences.json", R"({"window": {"width": 800}, "osc": {"port": 9000}})");
  // The optional keeps "nothing written yet" apart from a written null, which means silence. After
  // the fourth row it holds null, and each refused row must leave that null in the file.
  std::optional<json> level; // what the file holds after the cases so far
  for (const auto& c : cases) {
    const auto reply = call("write_preference", c.args);
    EXPECT_EQ(error_of(reply), c.error) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(json_of(reply), json(nullptr)) << c.name;
      level = c.args.at("value");
    }
    const auto file = json::parse(testing::read_all(path));
    if (level) {
      EXPECT_EQ(file.at("masterLevelDb"), *level) << c.name;
    }
    EXPECT_EQ(file.at("window"), json({{"width", 800}})) << c.name << ": kept";
    EXPECT_EQ(file.at("osc"), json({{"port", 9000}})) << c.name << ": kept";
    // The window, the osc member and the level. A refused name such as "masterleveldb" must not
    // leave a fourth.
    EXPECT_EQ(file.size(), 3U) << c.name << ": " << file.dump();
  }

  // The last level above silence is never silence.
  EXPECT_EQ(error_of(call("write_preference", {{"name", "masterLevelAudibleDb"}, {"value", -9}})),
            "");
  EXPECT_EQ(
      error_of(call("write_preference", {{"name", "masterLevelAudibleDb"}, {"value", nullptr}})),
      "invalid value of the preference `masterLevelAudibleDb`: expected a number from -60 to 0 "
      "(dB), got null");

  // Through the file: a new run reads what this one wrote, and only the page's members.
  call("write_preference", {{"name", "masterLevelDb"}, {"value", -12.5}});
  // Loads the file anew instead of using the fixture's object, so the values compared below must
  // have passed through the disk. The handler gets its own empty argument list.
  auto reread = Preferences::load(path, [](const std::string& /*text*/) {});
  CommandHandler next_run{dialogs, tasks, reread, {}, testing::fixed_clip_filters};
  std::optional<Reply> answer;
  // Called without finishing any tasks, so this also requires the answer to arrive before handle
  // returns.
  next_run.handle("read_preferences", nullptr, [&](Reply r) { answer = std::move(r); });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(json_of(*answer), json({{"masterLevelDb", -12.5}, {"masterLevelAudibleDb", -9}}));
}

TEST_F(CommandsTest, ReadPreferencesLeavesOutWhatIsNotSetOrNotUsable) {
  struct Case {
    std::string name;
    std::optional<std::string> file;
    json answer;
  };
  // An unusable value is left out, not corrected: 12 does not become 0. A null is usable and is
  // answered as null, so the page can tell silence from a level that was never set. A file that
  // does not parse answers like no file at all.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, json::object()},
      {"only the window's place", R"({"window": {"width": 800, "height": 600}})", json::object()},
      {"a level", R"({"masterLevelDb": -3, "window": {"width": 800}})", {{"masterLevelDb", -3}}},
      {"silence", R"({"masterLevelDb": null})", {{"masterLevelDb", nullptr}}},
      {"a level out of range", R"({"masterLevelDb": 12})", json::object()},
      {"a level edited into text", R"({"masterLevelDb": "loud"})", json::object()},
      {"a damaged file", "{", json::object()},
  };
  for (const auto& c : cases) {
    // A folder of its own for each row, so that no file from an earlier row is read.
    TempDir folder;
    if (c.file) {
      folder.write("preferences.json", *c.file);
    }
    auto kept = testing::preferences_in(folder);
    CommandHandler handler{dialogs, tasks, kept, {}, testing::fixed_clip_filters};
    std::optional<Reply> answer;
    handler.handle("read_preferences", nullptr, [&](Reply r) { answer = std::move(r); });
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(json_of(*answer), c.answer) << c.name;
  }
}

// A save the host asked for carries its token to the save's end; a malformed token is refused
// before anything is written.
TEST_F(CommandsTest, SavesCarryTheHostsTokenToTheirEnd) {
  std::vector<std::optional<std::uint64_t>> tokens;
  // The hook receives the token along with the result, and this test looks at the token alone.
  commands.project().on_save_end = [&](bool /*written*/, std::optional<std::uint64_t> token) {
    tokens.push_back(token);
  };
  const auto show = dir.file("show.trv");
  // Giving the project a file beforehand sends the saves below straight to it, without a dialog.
  // The file itself does not exist until the first of them.
  commands.project().opened(show);
  call("save_current_project", {{"content", "[1]"}, {"token", 7}});
  call("save_current_project", {{"content", "[2]"}});
  // The token is a text and not a number. The file still holds "[2]" afterwards and the list of
  // tokens has two entries, so a refused call neither writes nor reports the end of a save.
  EXPECT_EQ(error_of(call("save_current_project", {{"content", "[3]"}, {"token", "7"}})),
            "save_current_project takes a whole number as its argument `token`");
  EXPECT_EQ(testing::read_all(show), "[2]");
  EXPECT_EQ(tokens, (std::vector<std::optional<std::uint64_t>>{7, std::nullopt}));
}

TEST_F(CommandsTest, StartupFileAnswersAtOnceWithTheFirstProject) {
  std::optional<Reply> reply;
  // Calls the handler directly, since the fixture's helper would finish waiting tasks and so hide
  // an answer that came late.
  commands.handle("get_startup_file", nullptr, [&](Reply r) { reply = std::move(r); });
  ASSERT_TRUE(reply.has_value()) << "answered before handle returns";
  EXPECT_EQ(json_of(*reply), json("first.trv"));
  EXPECT_TRUE(tasks.pending.empty());
  EXPECT_EQ(commands.project().window_title(), "Trevalo") << "not before the page opened it";
  // Asking for the start-up file made it the pending offer, and this report turns it into the
  // project.
  commands.handle("project_opened", json{{"opened", true}}, [&](Reply r) { reply = std::move(r); });
  EXPECT_EQ(commands.project().window_title(), "first.trv - Trevalo");

  CommandHandler no_project{
      dialogs, tasks, preferences, {"--automation"}, testing::fixed_clip_filters};
  no_project.handle("get_startup_file", nullptr, [&](Reply r) { reply = std::move(r); });
  EXPECT_EQ(json_of(*reply), json(nullptr));
}

// A name that is not UTF-8 reaches the page in its shown form; the page names it back and the
// host reads, and saves to, the file that was opened, not a lossy copy of its name.
TEST_F(CommandsTest, AStartupProjectNamedInOtherBytesIsReadAndSavedAsThoseBytes) {
  const auto project = dir.write("caf\xE9.trv", "[]");
  CommandHandler named{dialogs, tasks, preferences, {project}, testing::fixed_clip_filters};
  std::vector<Reply> replies;
  // Works like the fixture's helper but on the handler that was given the file, and returns the
  // latest reply. A step that did not answer would hand back the reply of the step before it.
  const auto run = [&](const char* command, const json& args) {
    named.handle(command, args, [&](Reply r) { replies.push_back(std::move(r)); });
    tasks.finish_all();
    return replies.back();
  };
  const auto shown = json_of(run("get_startup_file", nullptr));
  EXPECT_EQ(shown, json(dir.file("caf\xEF\xBF\xBD.trv")));
  EXPECT_EQ(json_of(run("read_text_file", {{"path", shown}})), json("[]"));
  run("project_opened", {{"opened", true}});
  // The reply carries the shown form, which the page can hold, while the write goes to the file's
  // real bytes. The two lines after this check both the contents and the number of files.
  EXPECT_EQ(json_of(run("save_current_project", {{"content", "[1]"}})), shown);
  EXPECT_EQ(testing::read_all(project), "[1]");
  // Counts the entries of the folder. A save under the shown name would have made a second one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                          std::filesystem::directory_iterator()),
            1)
      << "no second file";
}

// The page's engine ending while a project opens: that project is not handed to the next page
// on its own (it may be what ended the engine), the next page is told once, and a page that
// ends while restoring the kept board is known as such.
TEST_F(CommandsTest, AnOpeningInterruptedByThePagesEndIsNotRepeated) {
  EXPECT_EQ(json_of(call("get_startup_file")), json("first.trv"));
  EXPECT_EQ(json_of(call("project_offer")), json("first.trv"));
  // Ends the pending opening. From here the offer and the start-up file both answer null, so a new
  // page that asks for its start-up file does not open the same project again.
  commands.project().interrupt();
  EXPECT_EQ(json_of(call("project_offer")), json(nullptr));
  EXPECT_EQ(json_of(call("get_startup_file")), json(nullptr));
  EXPECT_EQ(json_of(call("take_interrupted_opening")), json("first.trv"));
  // Reading the name clears it, so a further page is not told of the same interruption.
  EXPECT_EQ(json_of(call("take_interrupted_opening")), json(nullptr));
  EXPECT_EQ(commands.project().window_title(), "Trevalo");

  // A failed read is offered too, so that the page can name the file in its refusal.
  dialogs.answers = {dir.write("bad.trv", "\xFF")};
  EXPECT_EQ(error_of(call("load_project")), "stream did not contain valid UTF-8");
  // The offer is there although the read failed, and it stays until the page reports that it did
  // not open the project.
  EXPECT_EQ(json_of(call("project_offer")), json(dir.file("bad.trv")));
  call("project_opened", {{"opened", false}});
  EXPECT_EQ(json_of(call("project_offer")), json(nullptr));

  // The page after a crash gets the board with what was kept beside it, and whether it held
  // unsaved changes; its document counts revisions anew.
  auto& board = commands.board();
  const json state = {{"showMode", true}, {"standby", 7}};
  // The project is saved as of revision 40, and the next call reports a change at revision 41,
  // which lies after that save and so counts as unsaved.
  commands.project().saved(dir.file("show.trv"), std::nullopt, 40);
  call("project_changed", {{"changed", true}, {"revision", 41}});
  call("keep_board_snapshot", {{"content", "[1]"}, {"state", state}});
  // Marks the kept board as one for the next page to fetch. Restoring begins only when it is
  // taken, so the check that follows is still false.
  board.offer();
  EXPECT_FALSE(board.restoring());
  EXPECT_EQ(json_of(call("take_board_snapshot")),
            json({{"content", "[1]"}, {"state", state}, {"changed", true}}));
  // Revision 2 is lower than the 40 saved before. It must count all the same, because the new page
  // starts its count again; measured against the old number it would look like a change already
  // saved.
  call("project_changed", {{"changed", true}, {"revision", 2}});
  EXPECT_TRUE(commands.project().changed()) << "the revisions of the page before are gone";
  EXPECT_EQ(error_of(call("keep_board_snapshot", {{"content", "[1]"}, {"state", 3}})),
            "invalid argument `state` of command `keep_board_snapshot`: expected an object, got "
            "number");
  // The refused snapshot just above must not end the restoring. A valid one does, even without a
  // state, as the next call shows.
  EXPECT_TRUE(board.restoring()) << "taken, not yet handed back";
  call("keep_board_snapshot", {{"content", "[1]"}});
  EXPECT_FALSE(board.restoring());
}

TEST_F(CommandsTest, OutputDeviceAnswersTheDevicePlayingWithAStandingProblem) {
  auto& output = commands.output();
  // A choice made before there is any sound server is kept and comes into force once the device
  // appears.
  output.choose("usb");
  EXPECT_EQ(json_of(call("output_device")),
            json({{"name", nullptr},
                  {"description", nullptr},
                  {"chosen", "usb"},
                  {"available", false},
                  {"notice", "No sound server: the board plays silently until one is there"}}));
  // The second argument names the default device. The chosen one is in the list, so it plays
  // instead of the default, and the reply has no notice member at all.
  output.server_found({{"speakers", "Speakers"}, {"usb", "USB Audio"}}, "speakers");
  EXPECT_EQ(
      json_of(call("output_device")),
      json(
          {{"name", "usb"}, {"description", "USB Audio"}, {"chosen", "usb"}, {"available", true}}));
  // The chosen device is gone, so the default plays, but the choice itself stays "usb". The notice
  // still calls it "USB Audio", a description the new list no longer has, so it must be remembered
  // from the earlier one.
  output.sinks_changed({{"speakers", "Speakers"}});
  EXPECT_EQ(json_of(call("output_device", json::object())),
            json({{"name", "speakers"},
                  {"description", "Speakers"},
                  {"chosen", "usb"},
                  {"available", false},
                  {"notice", "The output device USB Audio is not there: playing on the default "
                             "device"}}));
}

TEST_F(CommandsTest, ConcurrentTasksAnswerInTheOrderTheyFinish) {
  const auto a = dir.write("a.txt", "A");
  const auto b = dir.write("b.txt", "B");
  dialogs.answers = {a, b};
  // The two picks make both files readable to the page; without them the reads below would be
  // refused.
  call("pick_audio_file");
  call("pick_audio_file");
  std::vector<std::string> order;
  for (const auto& path : {a, b}) {
    commands.handle("read_text_file", {{"path", path}},
                    [&](Reply r) { order.push_back(json_of(r).get<std::string>()); });
  }
  ASSERT_EQ(tasks.pending.size(), 2U) << "both calls under way before either answers";
  // The later call is finished first, so its answer "B" must arrive before "A". Taking the higher
  // index first also leaves the other task at index 0.
  tasks.finish(1);
  tasks.finish(0);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A"}));
}

TEST_F(CommandsTest, RequestBodiesAreParsedAndMalformedOnesAnswered) {
  struct Case {
    std::string body;
    std::string error; // empty: json answer expected
  };
  // A body that is no valid JSON fails as a call, and that includes a stray byte FF, since JSON
  // text must be UTF-8. A body that parses but is no object with a text as its "cmd" is malformed.
  // Arguments may be absent or null.
  const std::vector<Case> cases = {
      {R"({"cmd":"get_startup_file"})", ""},
      {R"({"cmd":"get_startup_file","args":null})", ""},
      {"not json", "command call failed"},
      {R"({"args":{}})", "malformed command call"},
      {R"({"cmd":5})", "malformed command call"},
      {"[]", "malformed command call"},
      {"{\"cmd\":\"read_text_file\",\"args\":{\"path\":\"\xFF\"}}", "command call failed"},
  };
  for (const auto& c : cases) {
    std::optional<Reply> reply;
    commands.handle_request(c.body, [&](Reply r) { reply = std::move(r); });
    tasks.finish_all();
    ASSERT_TRUE(reply.has_value()) << c.body;
    if (c.error.empty()) {
      EXPECT_EQ(json_of(*reply), json("first.trv")) << c.body;
    } else {
      // Finding the text at position 0 means that the error starts with it, which leaves room for
      // further detail behind it.
      EXPECT_EQ(error_of(*reply).rfind(c.error, 0), 0U) << c.body << " -> " << error_of(*reply);
    }
  }
}

} // namespace commands_test
} // namespace trevalo
