// The platform-neutral bridge: what the page can call and how answers travel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "lib/settings_store.h"
#include "shell/bridge.h"
#include "shell/store_service.h"

namespace colvane {
namespace {

namespace fs = std::filesystem;

// Drives the bridge with a command or operation name and JSON text, and checks the value or error
// that comes back. The bridge tests use one small command and two stub services, so routing,
// argument checks and error texts can be seen without a real dialog or browser. The store tests
// skip the bridge: they call the operations of the store service directly against a data folder
// made for each test, then read the saved file or open the same store through the core to confirm
// the effect.
Result<Json> echo_name(const ShellContext&, std::string name) { return Json(name); }

const std::vector<Command>& test_table() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for every bridge made from it.
    static const std::vector<Command> table = {make_command("echo_name", {"name"}, echo_name)};
    return table;
}

Bridge make_bridge(ShellContext context = {}) {
    Bridge bridge(std::move(context));
    // One stub succeeds and the other fails, so both kinds of result can be followed through the
    // bridge.
    bridge.register_service({"dialog", {{"open", [](const Json&) -> Result<Json> { return Json("/a.csv"); }}}});
    bridge.register_service({"shell", {{"open", [](const Json&) -> Result<Json> { return fail("no browser"); }}}});
    bridge.install_commands(test_table());
    return bridge;
}

TEST(Bridge, RoutesCommandsAndServiceOperations) {
    Bridge bridge = make_bridge();
    // Keys the command does not name are ignored: the extra member causes no error.
    EXPECT_EQ(bridge.call("echo_name", R"({"name": "x", "extra": 1})"), Json("x"));
    EXPECT_EQ(bridge.call("dialog.open", "{}"), Json("/a.csv"));
    EXPECT_EQ(bridge.call("shell.open", "{}"), Result<Json>(fail("no browser")));
    EXPECT_EQ(bridge.service_names(), (std::vector<std::string>{"dialog", "shell"}));
}

TEST(Bridge, AnythingACallThrowsBecomesItsError) {
    Bridge bridge = make_bridge();
    // The bridge has to catch whatever an operation throws. Running out of memory gets a fixed
    // text, while other standard exceptions pass on their own message, here "index 7". A service
    // can still be added after the commands are installed.
    bridge.register_service({"faulty",
                             {{"memory", [](const Json&) -> Result<Json> { throw std::bad_alloc(); }},
                              {"logic", [](const Json&) -> Result<Json> { throw std::out_of_range("index 7"); }}}});
    EXPECT_EQ(bridge.call("faulty.memory", "{}"), Result<Json>(fail("command `faulty.memory` failed: not enough memory")));
    EXPECT_EQ(bridge.call("faulty.logic", "{}"), Result<Json>(fail("command `faulty.logic` failed: index 7")));
    EXPECT_EQ(bridge.answer("faulty.logic", "{}"), R"({"error":"command `faulty.logic` failed: index 7"})");
}

TEST(Bridge, RefusesEverythingElse) {
    Bridge bridge = make_bridge();
    // A missing operation of a known service, an unregistered service, a bare service name and an
    // empty half around the dot all get the same answer, which quotes the full name as it was
    // sent.
    for (const char* name : {"parse_file", "dialog.save", "updater.check", "dialog", ".open", "dialog.", "shell.execute"}) {
        EXPECT_EQ(bridge.call(name, "{}"), Result<Json>(fail("unknown command `" + std::string(name) + "`"))) << name;
    }
}

TEST(Bridge, CommandArgumentsKeepTheCommandFrame) {
    Bridge bridge = make_bridge();
    EXPECT_EQ(bridge.call("echo_name", "{}"),
              Result<Json>(fail("invalid args `name` for command `echo_name`: command echo_name missing required key name")));
}

TEST(Bridge, ServiceArgumentsMustBeAnObject) {
    Bridge bridge = make_bridge();
    for (const char* args : {"[]", "5", "not json", ""}) {
        EXPECT_EQ(bridge.call("dialog.open", args),
                  Result<Json>(fail("invalid args for command `dialog.open`: expected a JSON object")))
            << args;
    }
    // A value nested deeper than the limit could not be stored or printed without overflowing the
    // stack: refused before it is read.
    const std::string deep = R"({"key": "k", "value": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The brackets are balanced, so the text is valid JSON and is refused for its depth alone:
    // 100000 arrays inside one object against a limit of 128.
    EXPECT_EQ(bridge.call("dialog.open", deep),
              Result<Json>(fail("invalid args for command `dialog.open`: arguments are nested more than 128 levels deep")));
}

TEST(Bridge, AnswerText) {
    EXPECT_EQ(answer_text(Json{{"a", 1}}), R"({"ok":{"a":1}})");
    EXPECT_EQ(answer_text(Json(nullptr)), R"({"ok":null})");
    EXPECT_EQ(answer_text(fail("Could not read file: gone \"x\"")), R"({"error":"Could not read file: gone \"x\""})");
}

TEST(Bridge, WebAddresses) {
    struct Case {
        const char* address;
        bool web;
    } cases[] = {
        {"https://colvane.app", true},     {"http://example.com/a?b=c", true}, {"HTTPS://EXAMPLE.COM", true},
        {"https://", false},               {"file:///etc/passwd", false},      {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},    {"ftp://example.com", false},       {"https://a b", false},
        {"https://a\nb", false},           {" https://a", false},              {"httpx://a", false},
    };
    // The scheme is matched without regard to case, but it must be exactly http or https,
    // something must follow the slashes, and a space or line break anywhere refuses the address.
    for (const auto& c : cases) EXPECT_EQ(is_web_address(c.address), c.web) << c.address;
}

// Gives each test an empty data folder and a context that points to it, so no test sees settings
// saved by another.
class StoreService : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID and test name keep runs at the same time apart; clearing the folder first
        // removes what an aborted run with the same ID may have left.
        root_ = fs::temp_directory_path() / ("colvane-store-service-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        context_.data_dir = root_;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Bypasses the bridge, so the argument errors seen in these tests are worded by the operation
    // itself. An unknown operation name makes at() throw instead of returning an error.
    Result<Json> call(const Service& service, const std::string& operation, const Json& args) {
        return service.operations.at(operation)(args);
    }

    fs::path root_;
    ShellContext context_;
};

TEST_F(StoreService, SetHasGetSaveWritesTheSettingsFile) {
    Service store = store_service(context_);
    const Json file = {{"path", "colvane-settings.json"}};
    EXPECT_EQ(call(store, "load", {{"path", "colvane-settings.json"}, {"defaults", Json::object()}, {"autoSave", false}}),
              Json(nullptr));
    // A missing key reads as null and is not an error, so "has" is needed to tell it apart from a
    // stored null.
    EXPECT_EQ(call(store, "get", {{"path", "colvane-settings.json"}, {"key", "darkMode"}}), Json(nullptr));
    EXPECT_EQ(call(store, "has", {{"path", "colvane-settings.json"}, {"key", "darkMode"}}), Json(false));
    EXPECT_EQ(call(store, "set", {{"path", "colvane-settings.json"}, {"key", "darkMode"}, {"value", true}}), Json(nullptr));
    EXPECT_EQ(call(store, "get", {{"path", "colvane-settings.json"}, {"key", "darkMode"}}), Json(true));
    EXPECT_EQ(call(store, "has", {{"path", "colvane-settings.json"}, {"key", "darkMode"}}), Json(true));
    EXPECT_EQ(call(store, "save", file), Json(nullptr));

    std::ifstream in(root_ / "com.colvane.app" / "colvane-settings.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "{\n  \"darkMode\": true\n}");
    // The core's migration reaches the very same store.
    auto shared = open_settings_store(context_, "colvane-settings.json");
    ASSERT_TRUE(shared);
    EXPECT_EQ((*shared)->get("darkMode"), Json(true));
}

TEST_F(StoreService, LoadDefaultsFillOnlyMissingKeys) {
    Service store = store_service(context_);
    const std::string name = "defaults-test.json";
    ASSERT_TRUE(call(store, "set", {{"path", name}, {"key", "a"}, {"value", 1}}));
    ASSERT_TRUE(call(store, "load", {{"path", name}, {"defaults", {{"a", 9}, {"b", 2}}}}));
    // The key "a" was set to 1 before the load, so the default 9 is passed over; "b" did not exist
    // and takes its default 2.
    EXPECT_EQ(call(store, "get", {{"path", name}, {"key", "a"}}), Json(1));
    EXPECT_EQ(call(store, "get", {{"path", name}, {"key", "b"}}), Json(2));
}

TEST_F(StoreService, ArgumentFailuresUseTheFrame) {
    Service store = store_service(context_);
    EXPECT_EQ(call(store, "get", {{"key", "darkMode"}}),
              Result<Json>(fail("invalid args `path` for command `store.get`: command store.get missing required key path")));
    // A key that is present with the wrong type gets a different reason from a missing one, within
    // the same frame.
    EXPECT_EQ(call(store, "get", {{"path", "colvane-settings.json"}, {"key", 3}}),
              Result<Json>(fail("invalid args `key` for command `store.get`: expected a string")));
}

TEST_F(StoreService, DeleteRemovesTheKeyFromMemoryAndFromTheSavedFile) {
    Service store = store_service(context_);
    const std::string name = "delete-test.json";
    ASSERT_TRUE(call(store, "set", {{"path", name}, {"key", "gone"}, {"value", 1}}));
    ASSERT_TRUE(call(store, "set", {{"path", name}, {"key", "kept"}, {"value", 2}}));
    EXPECT_EQ(call(store, "delete", {{"path", name}, {"key", "gone"}}), Json(true));
    EXPECT_EQ(call(store, "delete", {{"path", name}, {"key", "gone"}}), Json(false));  // nothing left to delete
    EXPECT_EQ(call(store, "has", {{"path", name}, {"key", "gone"}}), Json(false));
    EXPECT_EQ(call(store, "get", {{"path", name}, {"key", "gone"}}), Json(nullptr));
    // Deleting changes the store in memory; the explicit save is what this test relies on before
    // it reads the file.
    ASSERT_TRUE(call(store, "save", {{"path", name}}));
    std::ifstream in(root_ / "com.colvane.app" / name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "{\n  \"kept\": 2\n}");
    EXPECT_EQ(call(store, "delete", {{"path", name}}),
              Result<Json>(fail("invalid args `key` for command `store.delete`: command store.delete missing required key key")));
}

// "untilCleanExit" reaches the store: the member is saved while the application runs and left
// out by the save at a clean exit. Without it (or with anything but true) the member lasts.
TEST_F(StoreService, SetUntilCleanExitIsLeftOutOfTheExitSave) {
    Service store = store_service(context_);
    const std::string name = "session-test.json";
    ASSERT_TRUE(call(store, "set", {{"path", name}, {"key", "session"}, {"value", {{"files", 2}}}, {"untilCleanExit", true}}));
    ASSERT_TRUE(call(store, "set", {{"path", name}, {"key", "kept"}, {"value", 1}}));
    // The text "yes" is not the boolean true, so this member counts as an ordinary one and must
    // survive the exit save.
    ASSERT_TRUE(call(store, "set", {{"path", name}, {"key", "odd"}, {"value", 2}, {"untilCleanExit", "yes"}}));
    ASSERT_TRUE(call(store, "save", {{"path", name}}));
    // Opens the file anew on each call, so the same check can be made before and after the exit
    // save.
    auto saved = [&] {
        std::ifstream in(root_ / "com.colvane.app" / name);
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str());
    };
    EXPECT_EQ(saved(), Json::parse(R"({"session": {"files": 2}, "kept": 1, "odd": 2})"));
    auto shared = open_settings_store(context_, name);
    ASSERT_TRUE(shared);
    // An ordinary save wrote all three members; this one drops "session" and keeps the other two.
    // The store is reached through the core by the same name, so it must share the marks set
    // through the service.
    ASSERT_TRUE((*shared)->save_at_exit());
    EXPECT_EQ(saved(), Json::parse(R"({"kept": 1, "odd": 2})"));
}

TEST_F(StoreService, StaysInsideTheDataFolder) {
    Service store = store_service(context_);
    EXPECT_EQ(call(store, "save", {{"path", "../outside.json"}}),
              Result<Json>(fail("store path must stay inside the data folder: ../outside.json")));
    // This path lies inside the data folder and is still refused, because an absolute path is not
    // accepted wherever it points.
    EXPECT_EQ(call(store, "save", {{"path", (root_ / "abs.json").string()}}),
              Result<Json>(fail("store path must stay inside the data folder: " + (root_ / "abs.json").string())));
    // Stores live one level down, in com.colvane.app, so a followed "../outside.json" would land
    // here. Checking the disk shows that the refusal came before anything was written.
    EXPECT_FALSE(fs::exists(root_ / "outside.json"));
    EXPECT_FALSE(fs::exists(root_ / "abs.json"));
}

}  // namespace
}  // namespace colvane
