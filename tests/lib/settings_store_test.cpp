// The settings store: one store per file, tolerant loading, pretty and atomic saving.
#include "lib/settings_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <vector>

#include "lib/file_io.h"
#include "types/json_text.h"
#include "lib_test_support.h"

namespace colvane {
namespace {

using testing::entries;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
protected:
    TempFolder temp;
    ShellContext context{.data_dir = temp.path() / "data", .config_dir = temp.path() / "config"};
    fs::path app_folder() const { return temp.path() / "data" / "com.colvane.app"; }
    fs::path settings_file() const { return app_folder() / "colvane-settings.json"; }

    std::shared_ptr<SettingsStore> open(std::string_view name = settings_file_name) {
        auto store = open_settings_store(context, name);
        EXPECT_TRUE(store.has_value()) << (store ? "" : store.error());
        return store ? *store : nullptr;
    }
};

// Makes writes beyond `bytes` fail with EFBIG while it lives; works for root too, unlike a
// read-only folder.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(SettingsStoreTest, OneStorePerFileInAProcess) {
    auto first = open();
    auto second = open();
    auto same_file_other_spelling = open("./colvane-settings.json");
    auto other = open("other.json");
    ASSERT_TRUE(first && second && same_file_other_spelling && other);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), same_file_other_spelling.get());
    EXPECT_NE(first.get(), other.get());
    EXPECT_EQ(first->file(), settings_file());

    first->set("darkMode", true);
    EXPECT_EQ(second->get("darkMode"), Json(true));
    EXPECT_FALSE(other->has("darkMode"));
    EXPECT_FALSE(fs::exists(app_folder())) << "opening and setting write nothing";
}

TEST_F(SettingsStoreTest, OpenFailures) {
    ShellContext no_data{.config_dir = temp.path()};
    auto unknown = open_settings_store(no_data, settings_file_name);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "unknown path");

    for (std::string name : {"../outside.json", "a/../../outside.json", "/etc/outside.json", ""}) {
        auto refused = open_settings_store(context, name);
        ASSERT_FALSE(refused.has_value()) << name;
        EXPECT_EQ(refused.error(), "store path must stay inside the data folder: " + name);
    }
    auto nul = open_settings_store(context, std::string_view("a.json\0/../../x", 15));
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error(), "store path must not contain a NUL character");
}

TEST_F(SettingsStoreTest, MembersNestedTooDeeplyAreLeftOutAndTheOthersLoad) {
    // Such a value could never be saved or handed to the page: printing it overflows the stack.
    auto arrays = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    write_text(settings_file(), R"({"darkMode": true, "presets": [{"name": "x", "v": )" + arrays(100000) +
                                    R"(}], "deepest": )" + arrays(max_json_depth - 1) + R"(, "over": )" +
                                    arrays(max_json_depth) + R"(, "after": {"k": "[[[["}})");
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("darkMode"), Json(true));
    EXPECT_FALSE(store->has("presets"));
    EXPECT_FALSE(store->has("over"));
    EXPECT_EQ(store->get("deepest")->dump(), arrays(max_json_depth - 1));
    EXPECT_EQ(store->get("after"), Json::parse(R"({"k": "[[[["})"));
    ASSERT_TRUE(store->save().has_value());
}

TEST_F(SettingsStoreTest, UnusableFilesOpenEmptyAndAreReplacedBySave) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not-json.json", "{\"darkMode\": tru"},
        {"array.json", "[1, 2]"},
        {"empty.json", ""},
        {"not-utf8.json", "{\"k\": \"\xff\"}"},
    };
    for (const Case& c : cases) {
        write_text(app_folder() / c.name, c.content);
        auto store = open(c.name);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->has("darkMode")) << c.name;
        EXPECT_FALSE(store->has("k")) << c.name;
        EXPECT_EQ(read_text(app_folder() / c.name), c.content) << "opening writes nothing";
        ASSERT_TRUE(store->save().has_value()) << c.name;
        EXPECT_EQ(read_text(app_folder() / c.name), "{}") << c.name;
    }

    // A folder where the file should be: empty store; saving cannot replace a folder.
    fs::create_directories(app_folder() / "folder.json" / "inside");
    auto store = open("folder.json");
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->has("inside"));
    auto saved = store->save();
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
    EXPECT_EQ(entries(app_folder() / "folder.json"), std::set<std::string>{"inside"});
}

// The window reads the appearance before its first frame: only a stored true is dark.
TEST_F(SettingsStoreTest, StoredDarkModeIsDarkOnlyForTrue) {
    EXPECT_FALSE(stored_dark_mode(ShellContext{})) << "no data folder";
    EXPECT_FALSE(stored_dark_mode(context)) << "no file";
    save_all_open_stores();
    EXPECT_FALSE(fs::exists(settings_file())) << "reading it opened no store that is saved at exit";

    struct Case {
        std::string content;
        bool dark;
    };
    const Case cases[] = {
        {"{\"darkMode\": true}", true},
        {"{\"other\": 1, \"darkMode\": true}", true},
        {"{\"darkMode\": false}", false},
        {"{\"darkMode\": null}", false},
        {"{\"darkMode\": \"true\"}", false},
        {"{\"darkMode\": 1}", false},
        {"{\"darkMode\": tru", false},
        {"[true]", false},
        {"", false},
    };
    for (const Case& c : cases) {
        write_text(settings_file(), c.content);
        EXPECT_EQ(stored_dark_mode(context), c.dark) << c.content;
    }
}

TEST_F(SettingsStoreTest, MembersRoundTripAndSaveIsPrettyWithTwoSpaces) {
    write_text(settings_file(), R"({"keep": {"x": [1, "two"]}, "darkMode": false, "gone": 1})");
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("keep"), Json::parse(R"({"x": [1, "two"]})"));
    EXPECT_EQ(store->get("missing"), std::nullopt);
    EXPECT_TRUE(store->remove("gone"));
    EXPECT_FALSE(store->remove("gone"));
    store->set("darkMode", true);
    store->set("empty", Json::object());
    ASSERT_TRUE(store->save().has_value());
    EXPECT_EQ(read_text(settings_file()),
              "{\n  \"keep\": {\n    \"x\": [\n      1,\n      \"two\"\n    ]\n  },\n"
              "  \"darkMode\": true,\n  \"empty\": {}\n}");
    EXPECT_EQ(entries(app_folder()), std::set<std::string>{"colvane-settings.json"});
}

TEST_F(SettingsStoreTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
    write_text(settings_file(), "{}");
    fs::permissions(settings_file(), fs::perms::owner_read | fs::perms::owner_write);
    auto store = open();
    ASSERT_TRUE(store);
    store->set("darkMode", true);
    ASSERT_TRUE(store->save().has_value());
    EXPECT_EQ(fs::status(settings_file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsStoreTest, SaveCreatesTheDataFolder) {
    auto store = open("nested/deeper/store.json");
    ASSERT_TRUE(store);
    store->set("a", 1);
    ASSERT_TRUE(store->save().has_value());
    EXPECT_EQ(read_text(app_folder() / "nested/deeper/store.json"), "{\n  \"a\": 1\n}");
}

TEST_F(SettingsStoreTest, FailedSaveKeepsTheEarlierFileAndLeavesNoTemporary) {
    const std::string earlier = "{\n  \"darkMode\": true\n}";
    write_text(settings_file(), earlier);
    auto store = open();
    ASSERT_TRUE(store);
    store->set("large", std::string(4096, 'x'));
    Result<void> saved;
    {
        FileSizeLimit limit(1024);
        saved = store->save();
    }
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "File too large (os error 27)");
    EXPECT_EQ(read_text(settings_file()), earlier);
    EXPECT_EQ(entries(app_folder()), std::set<std::string>{"colvane-settings.json"});

    // Once writing works again, the members kept in memory are written.
    ASSERT_TRUE(store->save().has_value());
    EXPECT_EQ(Json::parse(read_text(settings_file()))["large"].get<std::string>().size(), 4096u);
}

TEST_F(SettingsStoreTest, AtomicWriteFailures) {
    // Missing folder: nothing is created.
    auto missing = write_file_atomically(temp.path() / "no-such-folder" / "f.json", "{}");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(temp.path() / "no-such-folder"));

    // A file where a folder is needed.
    write_text(temp.path() / "plain", "x");
    auto made = create_folder_all(temp.path() / "plain");
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), "File exists (os error 17)");
    auto below = create_folder_all(temp.path() / "plain" / "sub");
    ASSERT_FALSE(below.has_value());
    EXPECT_EQ(below.error(), "Not a directory (os error 20)");
    EXPECT_TRUE(create_folder_all(temp.path() / "a" / "b" / "c").has_value());
    EXPECT_TRUE(create_folder_all(temp.path() / "a" / "b" / "c").has_value()) << "existing folder";
}

TEST_F(SettingsStoreTest, SaveAllOpenStoresWritesEveryStore) {
    auto settings = open();
    auto other = open("other.json");
    ASSERT_TRUE(settings && other);
    settings->set("darkMode", false);
    save_all_open_stores();
    EXPECT_EQ(read_text(settings_file()), "{\n  \"darkMode\": false\n}");
    EXPECT_EQ(read_text(app_folder() / "other.json"), "{}");
}

// The page keeps its working session in members that last until a clean exit: a save while the
// application runs writes them, so that a crash leaves them for the next start; the save at a
// clean exit leaves them out and keeps every other member.
TEST_F(SettingsStoreTest, MembersSetUntilACleanExitAreLeftOutOnlyByTheExitSave) {
    write_text(settings_file(), R"({"darkMode": true, "old": 1})");
    auto store = open();
    ASSERT_TRUE(store);
    store->set("session", Json{{"files", 3}}, /*until_clean_exit=*/true);
    store->set("old", 5, true);      // a member read from the file can be marked too
    store->set("lasting", 1, true);
    store->set("lasting", 2);        // set again without the mark: it lasts
    store->set("removed", 1, true);
    EXPECT_TRUE(store->remove("removed"));
    store->set("removed", 3);        // removing dropped the mark
    ASSERT_TRUE(store->save().has_value());
    EXPECT_EQ(Json::parse(read_text(settings_file())),
              Json::parse(R"({"darkMode": true, "old": 5, "session": {"files": 3}, "lasting": 2, "removed": 3})"));

    save_all_open_stores();
    EXPECT_EQ(Json::parse(read_text(settings_file())), Json::parse(R"({"darkMode": true, "lasting": 2, "removed": 3})"));
    EXPECT_FALSE(store->has("session"));
    store->set("session", 1);
    ASSERT_TRUE(store->save_at_exit().has_value());
    EXPECT_EQ(store->get("session"), Json(1)) << "the marks went with the exit save";
}

// At every moment while the application saves, the file holds the content before that save or
// the one it wrote, never a part: so a crash, a kill or a power loss at any moment leaves a
// whole file with `darkMode` kept. Another process reads the file all along, then kills it.
TEST_F(SettingsStoreTest, AProcessKilledWhileSavingLeavesAWholeFile) {
    write_text(settings_file(), R"({"darkMode": true})");
    std::mt19937 random(7);
    auto whole = [&](const std::string& when) {
        const Json saved = Json::parse(read_text(settings_file()), nullptr, false);
        EXPECT_TRUE(saved.is_object() && saved.value("darkMode", false)) << when;
        return saved.is_object();
    };
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = open_settings_store(context, settings_file_name);
            if (!store) ::_exit(1);
            for (std::size_t size = 1 << 18;; size += 4099) {
                (*store)->set("session", std::string(size, 'x'), true);
                if (!(*store)->save()) ::_exit(1);
            }
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200 + random() % 100);
        int reads = 0;
        while (std::chrono::steady_clock::now() < end && whole("while saving, round " + std::to_string(round))) ++reads;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended on its own in round " << round;
        whole("after the kill, round " + std::to_string(round) + ", " + std::to_string(reads) + " reads before");
    }
}

TEST_F(SettingsStoreTest, ConcurrentCallersSeeOneStore) {
    constexpr int threads = 4, keys_per_thread = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([this, t] {
            auto store = open_settings_store(context, settings_file_name);
            if (!store) return;
            for (int k = 0; k < keys_per_thread; ++k) {
                (*store)->set("t" + std::to_string(t) + "-" + std::to_string(k), k);
                if (k % 10 == 0) (void)(*store)->save();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->save().has_value());
    Json saved = Json::parse(read_text(settings_file()));
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(threads * keys_per_thread));
    EXPECT_EQ(entries(app_folder()), std::set<std::string>{"colvane-settings.json"});
}

}  // namespace
}  // namespace colvane
