// Preset files and folder commands, run through the command runner exactly as the page calls them,
// with the per-user folders pointed at temporary folders.
#include "lib/presets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "lib/command_table.h"
#include "lib/settings_store.h"
#include "lib/system_opener.h"
#include "lib_test_support.h"

namespace colvane {
namespace {

using testing::entries;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace fs = std::filesystem;

// Inside single quotes the shell takes every character literally, except the quote itself. That
// one closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Each invoke() starts a new process with an emptied environment, so commands share nothing but
// the files below the test's temporary folder. Tests that need callbacks or an open store call the
// library in this process with a ShellContext instead.
class PresetCommandsTest : public ::testing::Test {
protected:
    TempFolder temp;
    // Nothing creates this folder ahead of a test, so its absence afterwards shows that a command
    // wrote no preset.
    fs::path config() const { return temp.path() / "config"; }
    fs::path presets() const { return config() / "Colvane"; }
    fs::path settings_file() const { return temp.path() / "data" / "com.colvane.app" / "colvane-settings.json"; }
    // This is the only folder on the runner's PATH. It holds no xdg-open until
    // install_fake_opener() puts one there, so no test opens a real window.
    fs::path bin() const { return temp.path() / "bin"; }

    // Runs colvane-invoke and gives its one output line without the newline. `environment` replaces
    // the folder variables; `prefix` runs shell commands first (limits for the failure tests).
    std::string invoke(const std::string& command, const std::string& args, const std::string& environment,
                       const std::string& prefix = "") {
        fs::create_directories(bin());
        // env -i drops the caller's variables, so the real HOME and XDG folders cannot leak in.
        // File size limits and ignored signals survive exec, which is how a limit set in the
        // prefix reaches the runner.
        std::string line = prefix + " exec env -i " + environment + " PATH=" + shell_quote(bin().string()) + " " +
                           shell_quote(COLVANE_INVOKE) + " " + shell_quote(command) + " " + shell_quote(args);
        // Only standard output is read through the pipe; error output is not part of the result.
        FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe) return "<popen failed>";
        std::string output;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
        // One newline at most is taken off, so further blank lines would show up as a difference.
        if (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }
    std::string invoke(const std::string& command, const std::string& args = "{}") {
        return invoke(command, args, folders());
    }
    // The three folders differ, so a file written below the wrong one is noticed.
    std::string folders() const {
        return "HOME=" + shell_quote((temp.path() / "home").string()) +
               " XDG_CONFIG_HOME=" + shell_quote(config().string()) +
               " XDG_DATA_HOME=" + shell_quote((temp.path() / "data").string());
    }
    // The data is parsed before it is sent, so it must be valid JSON; a test of malformed or
    // missing arguments has to call invoke() itself.
    std::string save(const std::string& name, const std::string& data) {
        return invoke("save_preset_file", Json{{"name", name}, {"data", Json::parse(data)}}.dump());
    }
    // A stand-in for xdg-open that writes its arguments, one per line, to `log`.
    void install_fake_opener(const fs::path& log) {
        // The log is written under another name and then moved into place, so once it exists it is
        // complete. mv has a full path because PATH holds nothing but the test's own folder. The
        // first line is the number of arguments, which reveals a path split at a space.
        write_text(bin() / "xdg-open", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > " +
                                           shell_quote(log.string()) + ".part && /bin/mv " + shell_quote(log.string()) +
                                           ".part " + shell_quote(log.string()) + "\n");
        // A newly written file is not executable, and the opener could not be started without
        // this.
        fs::permissions(bin() / "xdg-open", fs::perms::owner_all);
    }
    // The opener is not waited for; its log appears shortly after the command answers.
    static std::string wait_for(const fs::path& log) {
        // The wait ends after 500 steps of 10 ms, about 5 seconds. If the log has not appeared by
        // then, the read gives an empty string and the caller's comparison fails.
        for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read_text(log);
    }
};

// Answers are compared as text, so the space after the colon is part of what is expected.
const std::string kOk = R"({"ok": null})";

TEST(PresetFileName, KeepsUnicodeLettersAndDigitsAndReplacesEverythingElse) {
    // Different names may give one file name, as "a/b" and "a?b" both give a_b.json; the tests of
    // colliding presets below build on that pair.
    const std::pair<std::string, std::string> cases[] = {
        {"Weekly: sales", "Weekly_ sales.json"},
        {"Weekly? sales", "Weekly_ sales.json"},
        {"Prüfung 2", "Prüfung 2.json"},
        {"Q1/Q2 report", "Q1_Q2 report.json"},
        {"a/b", "a_b.json"},
        {"a?b", "a_b.json"},
        {"keep-this_one 1", "keep-this_one 1.json"},
        {"日本語データ", "日本語データ.json"},
        {"Ελλάδα ١٢٣", "Ελλάδα ١٢٣.json"},           // Greek letters, Arabic-Indic digits
        {"Ⅻ x²", "Ⅻ x².json"},                          // letter number (Nl), superscript (No)
        {"e\xCC\x81t\xC3\xA9", "e_té.json"},              // a combining accent is a mark, not a letter
        {"x.y", "x_y.json"},
        {"..", "__.json"},
        {"tab\there", "tab_here.json"},
        {"😀 €", "_ _.json"},                             // one character, one replacement
        {"a\xC2\xA0" "b", "a_b.json"},                    // no-break space is not a space
        {"", ".json"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(preset_file_name(name), file) << name;
}

TEST(PresetText, SortedPrettyUtf8WithMinimalEscapes) {
    // The members are given out of order on purpose of the sort: it goes by bytes, so "B" comes
    // before "a" and "é" after "z". Of the characters in the text, the slash, the delete character
    // and the non-ASCII letters stay as they are, while control characters below the space are
    // escaped.
    Json document = Json::parse(R"({"name": "N", "direction": "vertical", "format": "csv",
        "nested": {"é": "x", "z": {}, "b": 1, "a": [], "B": [true, null, 1.5]},
        "text": "\"\\\b\f\n\r\t\u0001\u001b\u007f/ü€"})");
    auto text = encode_preset(document);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "{\n"
                     "  \"direction\": \"vertical\",\n"
                     "  \"format\": \"csv\",\n"
                     "  \"name\": \"N\",\n"
                     "  \"nested\": {\n"
                     "    \"B\": [\n      true,\n      null,\n      1.5\n    ],\n"
                     "    \"a\": [],\n"
                     "    \"b\": 1,\n"
                     "    \"z\": {},\n"
                     "    \"é\": \"x\"\n"
                     "  },\n"
                     "  \"text\": \"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001b\x7f/ü€\"\n"
                     "}");
    // The byte FF occurs nowhere in UTF-8. The value can be built, but writing it out fails, and
    // encode_preset() hands back the library's message as an error instead of letting the
    // exception through.
    Json bad = std::string("\xff");
    auto refused = encode_preset(bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF");
}

TEST_F(PresetCommandsTest, NoPresetFolderListsNothingAndCreatesNothing) {
    EXPECT_EQ(invoke("load_all_presets"), R"({"ok": []})");
    EXPECT_EQ(invoke("delete_preset_file", R"({"name": "x"})"), kOk);
    // Neither listing nor deleting may create the folder as a side effect.
    EXPECT_FALSE(fs::exists(config()));

    // Without HOME and XDG variables there is no folder at all.
    for (const char* command : {"load_all_presets", "open_presets_folder", "migrate_presets_from_store"}) {
        // The empty third argument leaves the process without HOME and XDG variables.
        EXPECT_EQ(invoke(command, "{}", ""), R"({"error": "unknown path"})") << command;
    }
    EXPECT_EQ(invoke("save_preset_file", R"({"name": "x", "data": 1})", ""), R"({"error": "unknown path"})");
    EXPECT_EQ(invoke("delete_preset_file", R"({"name": "x"})", ""), R"({"error": "unknown path"})");

    // HOME alone gives ~/.config.
    EXPECT_EQ(invoke("save_preset_file", R"({"name": "h", "data": 1})",
                     "HOME=" + shell_quote((temp.path() / "home").string())),
              kOk);
    // A bare number is a document too, and the stored text ends without a newline.
    EXPECT_EQ(read_text(temp.path() / "home/.config/Colvane/h.json"), "1");
}

TEST_F(PresetCommandsTest, SaveUsesTheNameRuleAndDeleteFindsTheSameFile) {
    EXPECT_EQ(save("Weekly: sales", R"({"name": "Weekly: sales"})"), kOk);
    EXPECT_EQ(save("Prüfung 2", R"({"name": "Prüfung 2"})"), kOk);
    EXPECT_EQ(entries(presets()), (std::set<std::string>{"Weekly_ sales.json", "Prüfung 2.json"}));
    EXPECT_EQ(read_text(presets() / "Prüfung 2.json"), "{\n  \"name\": \"Prüfung 2\"\n}");

    // This name was never saved, but it gives the same file name as "Weekly: sales", so that file
    // is the one removed.
    EXPECT_EQ(invoke("delete_preset_file", R"({"name": "Weekly? sales"})"), kOk);
    EXPECT_EQ(entries(presets()), std::set<std::string>{"Prüfung 2.json"});
    EXPECT_EQ(invoke("delete_preset_file", R"({"name": "Weekly? sales"})"), kOk) << "already gone";

    // A folder in the file's place is left alone and the system's error is reported, in contrast
    // to a missing file, which counts as deleted.
    fs::create_directories(presets() / "folder.json");
    EXPECT_EQ(invoke("delete_preset_file", R"({"name": "folder"})"),
              R"j({"error": "Is a directory (os error 21)"})j");
}

TEST_F(PresetCommandsTest, DeleteHandsTheFileToTheTrashWhenTheShellHasOne) {
    EXPECT_EQ(save("Weekly: sales", R"({"name": "Weekly: sales"})"), kOk);
    std::vector<fs::path> trashed;
    // The trash is a callback, which cannot be handed to another process, so this test calls the
    // function directly. The callback merely records the path it gets.
    ShellContext context{.data_dir = temp.path() / "data", .config_dir = config(), .open_folder = {},
                         .trash_file = [&](const fs::path& file) -> Result<void> {
                             trashed.push_back(file);
                             return {};
                         }};
    ASSERT_TRUE(delete_preset_file(context, "Weekly? sales").has_value());
    EXPECT_EQ(trashed, std::vector<fs::path>{presets() / "Weekly_ sales.json"});
    // The file is still there, so delete_preset_file() does not remove it itself when a trash is
    // set.
    EXPECT_TRUE(fs::exists(presets() / "Weekly_ sales.json")) << "moving it is the trash's work";

    // A missing file asks nothing of the trash; a trash that refuses gives its message.
    ASSERT_TRUE(delete_preset_file(context, "gone").has_value());
    EXPECT_EQ(trashed.size(), 1u);
    context.trash_file = [](const fs::path&) -> Result<void> { return std::unexpected("Unable to find or create trash directory"); };
    // The file must still exist here: for a missing one the refusing trash would not be asked and
    // the call would succeed.
    auto refused = delete_preset_file(context, "Weekly: sales");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Unable to find or create trash directory");
}

TEST_F(PresetCommandsTest, SaveStoresSortedTextOfAnyValueAndReplacesTheFile) {
    EXPECT_EQ(save("p", R"({"name": "p", "direction": "vertical", "format": "csv"})"), kOk);
    EXPECT_EQ(read_text(presets() / "p.json"),
              "{\n  \"direction\": \"vertical\",\n  \"format\": \"csv\",\n  \"name\": \"p\"\n}");

    const std::pair<std::string, std::string> values[] = {
        {"null", "null"}, {"5", "5"}, {"[1, {\"b\": 2, \"a\": 1}]", "[\n  1,\n  {\n    \"a\": 1,\n    \"b\": 2\n  }\n]"}};
    // Each value replaces the one before. A short text such as null after a longer one shows that
    // no rest of the old content remains.
    for (const auto& [data, stored] : values) {
        EXPECT_EQ(save("p", data), kOk) << data;
        EXPECT_EQ(read_text(presets() / "p.json"), stored) << data;
    }
    EXPECT_EQ(entries(presets()), std::set<std::string>{"p.json"}) << "no temporary file stays";

    // A missing argument and one of the wrong type are both refused by name, but with different
    // reasons.
    EXPECT_EQ(invoke("save_preset_file", R"({"name": "p"})"),
              R"({"error": "invalid args `data` for command `save_preset_file`: command save_preset_file missing required key data"})");
    EXPECT_EQ(invoke("save_preset_file", R"({"name": 3, "data": 1})"),
              R"({"error": "invalid args `name` for command `save_preset_file`: invalid type: integer `3`, expected a string"})")
        << "the decoder's reason for a wrong type";
}

TEST_F(PresetCommandsTest, FailedSaveKeepsTheEarlierPreset) {
    EXPECT_EQ(save("A", R"({"name": "A", "v": 1})"), kOk);
    const std::string earlier = read_text(presets() / "A.json");
    // Writes beyond 512 bytes fail (ulimit counts 512-byte blocks); the signal is ignored so the
    // write reports the failure.
    std::string big = R"({"name": "A", "pad": ")" + std::string(2000, 'x') + "\"}";
    // The document holds over 2000 bytes, well above the limit of 512, so the write is bound to
    // fail partway.
    EXPECT_EQ(invoke("save_preset_file", Json{{"name", "A"}, {"data", Json::parse(big)}}.dump(), folders(),
                     "trap '' XFSZ; ulimit -f 1;"),
              R"j({"error": "File too large (os error 27)"})j");
    // The earlier text survives because the new one is not written straight into the file; the
    // next line checks that the unfinished copy is gone as well.
    EXPECT_EQ(read_text(presets() / "A.json"), earlier);
    EXPECT_EQ(entries(presets()), std::set<std::string>{"A.json"});

    // A regular file stands where the configuration folder should be, so the preset folder below
    // it cannot be created.
    write_text(config() / "blocked", "");
    EXPECT_EQ(invoke("save_preset_file", R"({"name": "A", "data": 1})",
                     "XDG_CONFIG_HOME=" + shell_quote((config() / "blocked").string())),
              R"j({"error": "Not a directory (os error 20)"})j");
}

TEST_F(PresetCommandsTest, ListingTakesOnlyReadableJsonFilesNamedDotJson) {
    write_text(presets() / "a.json", R"({"name": "a"})");
    write_text(presets() / "b.json", "[1, 2]");
    // The extension is compared exactly, so upper case does not match.
    write_text(presets() / "notes.JSON", R"({"name": "upper"})");
    write_text(presets() / "old.json.bak", R"({"name": "bak"})");
    // For std::filesystem a name that is just a dot and letters has no extension, so this file is
    // passed over.
    write_text(presets() / ".json", R"({"name": "no extension"})");
    write_text(presets() / "broken.json", R"({"name": )");
    // FC alone is not valid UTF-8. The literal is split because the f of "fung" is a hexadecimal
    // digit and would be read as part of the escape.
    write_text(presets() / "latin1.json", "\"Pr\xfc" "fung\"");
    // write_text() creates the parent, so x.json is a folder here: its name does not make it a
    // preset, and the listing does not look inside.
    write_text(presets() / "x.json" / "inner.json", R"({"name": "inner"})");
    auto answer = Json::parse(invoke("load_all_presets"));
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    std::multiset<std::string> listed;
    // A folder is listed in no fixed order, hence the multiset. The array from b.json belongs in
    // it, since a preset need not be an object to be listed.
    for (const Json& preset : answer["ok"]) listed.insert(preset.dump());
    EXPECT_EQ(listed, (std::multiset<std::string>{R"({"name":"a"})", "[1,2]"}));
    EXPECT_EQ(read_text(presets() / "broken.json"), R"({"name": )") << "skipped files stay on disk";

    // A missing folder gives an empty list, but something else in its place is an error.
    fs::remove_all(presets());
    write_text(presets(), "not a folder");
    EXPECT_EQ(invoke("load_all_presets"), R"j({"error": "Not a directory (os error 20)"})j");
}

TEST_F(PresetCommandsTest, MigrationWritesEveryPresetAndRemovesTheKey) {
    // Presets whose names give one file name each get a numbered file of their own; a document
    // met twice is written once.
    write_text(settings_file(), R"({"darkMode": true, "presets": [
        {"name": "A", "v": 1}, {"name": "A", "v": 2}, {"v": 3}, {"name": 7, "v": 4}, {"name": "A", "v": 1}],
        "other": [1]})");
    EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
    // In order: v 1 takes A.json, v 2 finds it taken and gets number 2, v 3 has no name and
    // becomes preset.json, the name 7 is no text and so gets preset (2).json. The last entry
    // equals the first and adds no file.
    EXPECT_EQ(entries(presets()), (std::set<std::string>{"A.json", "A (2).json", "preset.json", "preset (2).json"}));
    EXPECT_EQ(read_text(presets() / "A.json"), "{\n  \"name\": \"A\",\n  \"v\": 1\n}");
    EXPECT_EQ(read_text(presets() / "A (2).json"), "{\n  \"name\": \"A\",\n  \"v\": 2\n}");
    EXPECT_EQ(read_text(presets() / "preset.json"), "{\n  \"v\": 3\n}");
    EXPECT_EQ(read_text(presets() / "preset (2).json"), "{\n  \"name\": 7,\n  \"v\": 4\n}");
    // Saving the store writes it indented and sorted, without the key and with the other members
    // kept.
    EXPECT_EQ(read_text(settings_file()), "{\n  \"darkMode\": true,\n  \"other\": [\n    1\n  ]\n}");

    // Later runs find no key and leave the store file alone.
    write_text(settings_file(), R"({"darkMode":true})");
    EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
    // The compact text is still there; a save would have indented it.
    EXPECT_EQ(read_text(settings_file()), R"({"darkMode":true})");
}

TEST_F(PresetCommandsTest, MigrationNeverOverwritesAnExistingFile) {
    write_text(presets() / "A.json", "existing");
    write_text(settings_file(), R"({"presets": [{"name": "A", "v": 1}, {"name": "A", "v": 2}, {"v": 3}]})");
    EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
    EXPECT_EQ(read_text(presets() / "A.json"), "existing");
    // The existing file holds something else, so its name is taken. Numbering starts at 2 and the
    // two presets get 2 and 3.
    EXPECT_EQ(read_text(presets() / "A (2).json"), "{\n  \"name\": \"A\",\n  \"v\": 1\n}");
    EXPECT_EQ(read_text(presets() / "A (3).json"), "{\n  \"name\": \"A\",\n  \"v\": 2\n}");
    EXPECT_EQ(read_text(presets() / "preset.json"), "{\n  \"v\": 3\n}");
    // The presets were the only member, so an empty object remains.
    EXPECT_EQ(read_text(settings_file()), "{}");
}

TEST_F(PresetCommandsTest, CollidingPresetsAreSavedAndDeletedByTheirOwnName) {
    write_text(settings_file(), R"({"presets": [{"name": "a/b", "v": 1}, {"name": "a?b", "v": 2}]})");
    EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
    EXPECT_EQ(entries(presets()), (std::set<std::string>{"a_b.json", "a_b (2).json"}));

    // Saving a?b again replaces its own file, not the one of a/b.
    EXPECT_EQ(save("a?b", R"({"name": "a?b", "v": 3})"), kOk);
    // Both names lead to a_b.json, so the name inside the document has to decide which file is
    // meant.
    EXPECT_EQ(read_text(presets() / "a_b.json"), "{\n  \"name\": \"a/b\",\n  \"v\": 1\n}");
    EXPECT_EQ(read_text(presets() / "a_b (2).json"), "{\n  \"name\": \"a?b\",\n  \"v\": 3\n}");

    // The file with the number goes first, although the plain file name of "a?b" is the one still
    // present afterwards.
    EXPECT_EQ(invoke("delete_preset_file", R"({"name": "a?b"})"), kOk);
    EXPECT_EQ(entries(presets()), std::set<std::string>{"a_b.json"});
    EXPECT_EQ(invoke("delete_preset_file", R"({"name": "a/b"})"), kOk);
    EXPECT_EQ(entries(presets()), std::set<std::string>{});
}

TEST_F(PresetCommandsTest, JsonNestedTooDeeplyNeverStopsTheStart) {
    // Every level takes two bytes. Linux limits a single argument to 128 KiB, so the 200000 bytes
    // of 100000 levels can only go through a file, while the 5000 levels used below fit on the
    // command line.
    auto arrays = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // In the settings store: the member is left out when the store loads, so the migration finds
    // nothing to move (the store's next save drops it from the file).
    write_text(settings_file(), R"({"darkMode": true, "presets": [{"name": "deep", "v": )" + arrays(100000) + "}]}");
    EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
    // The runner ends normally and no preset folder is made, since no preset was found.
    EXPECT_FALSE(fs::exists(presets()));

    // In a preset file: skipped by the listing like a file that does not parse.
    write_text(presets() / "deep.json", arrays(100000));
    write_text(presets() / "ok.json", R"({"name": "ok"})");
    // One document that is too deep does not keep the others from being listed.
    EXPECT_EQ(invoke("load_all_presets"), R"({"ok": [{"name":"ok"}]})");

    // As a document to save: refused before anything is written.
    EXPECT_EQ(invoke("save_preset_file", R"({"name": "d", "data": )" + arrays(5000) + "}"),
              R"({"error": "arguments are nested more than 128 levels deep"})");
    EXPECT_FALSE(fs::exists(presets() / "d.json"));
}

TEST_F(PresetCommandsTest, SaveThroughASymbolicLinkReplacesItsTarget) {
    write_text(temp.path() / "kept" / "real.json", "old");
    fs::create_directories(presets());
    fs::create_symlink(temp.path() / "kept" / "real.json", presets() / "p.json");
    EXPECT_EQ(save("p", R"({"name": "p"})"), kOk);
    // Replacing the link itself would leave a regular file here and the old text in the target.
    // The two listings below check that neither folder keeps a temporary file.
    EXPECT_TRUE(fs::is_symlink(presets() / "p.json"));
    EXPECT_EQ(read_text(temp.path() / "kept" / "real.json"), "{\n  \"name\": \"p\"\n}");
    EXPECT_EQ(entries(presets()), std::set<std::string>{"p.json"});
    EXPECT_EQ(entries(temp.path() / "kept"), std::set<std::string>{"real.json"});
}

TEST_F(PresetCommandsTest, MigrationOfOtherValuesOnlyRemovesTheKey) {
    // None of these holds a preset: four are not lists and one is an empty list. The key goes all
    // the same, and no preset folder is created.
    for (const char* value : {R"("text")", "5", "[]", "{}", "null"}) {
        write_text(settings_file(), std::string(R"({"darkMode": false, "presets": )") + value + "}");
        EXPECT_EQ(invoke("migrate_presets_from_store"), kOk) << value;
        EXPECT_EQ(read_text(settings_file()), "{\n  \"darkMode\": false\n}") << value;
        EXPECT_FALSE(fs::exists(config())) << value;
    }
}

TEST_F(PresetCommandsTest, MigrationOfAnUnusableStoreFindsNothing) {
    // The first text is cut off and does not parse; the second parses but is not an object.
    for (const std::string& content : {std::string("{\"presets\": [{\"name\": \"A\"}"), std::string("[1]")}) {
        write_text(settings_file(), content);
        EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
        EXPECT_EQ(read_text(settings_file()), content) << "not saved when nothing changed";
        EXPECT_FALSE(fs::exists(config()));
    }
    // A store that does not exist is not created by a migration that has nothing to do.
    fs::remove(settings_file());
    EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
    EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(PresetCommandsTest, FailedMigrationKeepsTheKeyAndTheFilesWritten) {
    // The preset folder cannot be made: the key stays.
    const std::string store = R"({"presets": [{"name": "A"}]})";
    write_text(settings_file(), store);
    // A regular file takes the place of the preset folder.
    write_text(presets(), "a file");
    EXPECT_EQ(invoke("migrate_presets_from_store"), R"j({"error": "File exists (os error 17)"})j");
    EXPECT_EQ(read_text(settings_file()), store);

    // The preset is written but saving the store fails: the file stays, so does the key.
    fs::remove(presets());
    // The padding pushes the store far beyond 512 bytes, while the preset takes 17. Under the
    // limit, the preset is therefore written and the store is not.
    const std::string large = R"({"padding": ")" + std::string(2000, 'p') + R"(", "presets": [{"name": "A"}]})";
    write_text(settings_file(), large);
    EXPECT_EQ(invoke("migrate_presets_from_store", "{}", folders(), "trap '' XFSZ; ulimit -f 1;"),
              R"j({"error": "File too large (os error 27)"})j");
    // The presets are removed from the file only by a save that succeeds, so an interrupted
    // migration can be repeated without loss.
    EXPECT_EQ(read_text(settings_file()), large);
    EXPECT_EQ(entries(presets()), std::set<std::string>{"A.json"});
    EXPECT_EQ(entries(settings_file().parent_path()), std::set<std::string>{"colvane-settings.json"});

    // The next run skips the written file, which holds the same document, and completes.
    EXPECT_EQ(invoke("migrate_presets_from_store"), kOk);
    EXPECT_EQ(Json::parse(read_text(settings_file())).contains("presets"), false);
    // Had the second run not recognised the document, there would also be an A (2).json.
    EXPECT_EQ(entries(presets()), std::set<std::string>{"A.json"});
}

TEST_F(PresetCommandsTest, MigrationSharesTheStoreOpenInTheProcess) {
    ShellContext context{.data_dir = temp.path() / "data", .config_dir = config()};
    // The store must be opened before the command runs and in the same process: its values have
    // not been saved, so a store read from disk would hold no presets.
    auto store = open_settings_store(context, settings_file_name);
    ASSERT_TRUE(store.has_value());
    (*store)->set("darkMode", true);  // set by the page, not saved yet
    (*store)->set("presets", Json::parse(R"([{"name": "Q1/Q2 report"}])"));
    auto answer = invoke_command(command_table(), "migrate_presets_from_store", "{}", context);
    // The first test is for a command that exists, the second for one that succeeded.
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, Json(nullptr));
    // The command worked on this very store, so the change shows here at once. Its save also wrote
    // the dark mode setting, which nobody had saved before.
    EXPECT_FALSE((*store)->has("presets"));
    EXPECT_EQ(read_text(settings_file()), "{\n  \"darkMode\": true\n}");
    EXPECT_EQ(entries(presets()), std::set<std::string>{"Q1_Q2 report.json"});
}

TEST_F(PresetCommandsTest, OpenersGetTheFolderAsTheirOnlyArgument) {
    const fs::path log = temp.path() / "opener.log";
    install_fake_opener(log);
    EXPECT_EQ(invoke("open_presets_folder"), kOk);
    // The leading 1 is the argument count: the folder arrives whole.
    EXPECT_EQ(wait_for(log), "1\n" + presets().string() + "\n");
    EXPECT_TRUE(fs::is_directory(presets()));

    // An old log would end the next wait at once and be read in place of the new one.
    fs::remove(log);
    EXPECT_EQ(invoke("reveal_in_explorer", R"({"path": "/no/such folder/out put.csv"})"), kOk);
    // Neither the file nor its folder has to exist, and the space in the folder's name does not
    // split it.
    EXPECT_EQ(wait_for(log), "1\n/no/such folder\n");

    fs::remove(log);
    EXPECT_EQ(invoke("reveal_in_explorer", R"({"path": "--help/x.csv"})"), kOk);
    // A path that begins with a dash would look like an option to the opener, so it is given with
    // ./ in front.
    EXPECT_EQ(wait_for(log), "1\n./--help\n");
}

// Processes whose parent is this test process, zombies included.
int child_processes() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string stat = read_text(entry.path() / "stat");
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // search runs from the end: in "12 (a) b) S 7" the state is S and the parent 7. Entries
        // that are not processes give no such text and are skipped.
        std::size_t end_of_name = stat.rfind(')');
        if (end_of_name == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + end_of_name + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid()) {
            ++count;
        }
    }
    return count;
}

TEST_F(PresetCommandsTest, OpenerIsNotWaitedForButCollected) {
    const fs::path log = temp.path() / "opener.log";
    install_fake_opener(log);
    // The value is copied into a string before PATH is changed, because the pointer from getenv()
    // may not outlive the setenv() call.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin().c_str(), 1);
    // PATH points at the fake opener just for this call, which runs in the test process so that
    // the opener becomes its child.
    auto started = start_system_opener("/some folder");
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(wait_for(log), "1\n/some folder\n");
    // No zombie stays once the opener has ended.
    for (int i = 0; i < 500 && child_processes() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An ended child stays in the process table until its parent collects it, so a count of zero
    // shows that the opener has ended and was collected.
    EXPECT_EQ(child_processes(), 0);
}

TEST_F(PresetCommandsTest, OpenerThatCannotStart) {
    // The runner's PATH holds no xdg-open.
    const std::string expected = R"j({"error": "Could not open Finder: No such file or directory (os error 2)"})j";
    EXPECT_EQ(invoke("open_presets_folder"), expected);
    EXPECT_TRUE(fs::is_directory(presets())) << "the folder is made before the opener starts";
    EXPECT_EQ(invoke("reveal_in_explorer", R"({"path": "/tmp/x.csv"})"), expected);

    // With a file in place of the configuration folder, the preset folder cannot be made. That
    // happens before the opener is tried, so the message lacks the opener's prefix.
    fs::remove_all(config());
    write_text(config(), "a file");
    EXPECT_EQ(invoke("open_presets_folder"), R"j({"error": "Not a directory (os error 20)"})j");
}

TEST_F(PresetCommandsTest, RevealShowsTheContainingFolder) {
    std::vector<std::string> opened;
    // The callback takes the place of the system opener and records the folder it would have
    // shown.
    ShellContext context{.open_folder = [&](const std::string& folder) -> Result<void> {
        opened.push_back(folder);
        return {};
    }};
    // Slashes at the end and doubled ones do not count as a level: "/a/b/" gives "/a". A bare file
    // name gives ".", the root stays itself, an empty path stays empty, and a folder beginning
    // with a dash gets ./ in front.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/c.csv", "/a/b"}, {"/a/b/", "/a"},     {"/a//b", "/a"},   {"/a", "/"},
        {"/", "/"},             {"", ""},            {"out.csv", "."},  {"dir/out.csv", "dir"},
        {"-x/y.csv", "./-x"},   {"-x", "."},         {"//", "//"},
    };
    for (const auto& [path, folder] : cases) {
        auto answer = invoke_command(command_table(), "reveal_in_explorer", Json{{"path", path}}.dump(), context);
        ASSERT_TRUE(answer && *answer) << path;
        EXPECT_EQ(**answer, Json(nullptr)) << path;
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // opened.
        ASSERT_FALSE(opened.empty()) << path;
        EXPECT_EQ(opened.back(), folder) << path;
    }

    context.open_folder = [](const std::string&) -> Result<void> { return fail("Permission denied (os error 13)"); };
    // reveal_in_explorer() puts its own words before the reason the callback gave.
    auto refused = reveal_in_explorer(context, "/a/b.csv");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Could not open Finder: Permission denied (os error 13)");
}

}  // namespace
}  // namespace colvane
