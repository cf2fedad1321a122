// The scripts that carry answers and events to the page, and the count of calls still running.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/page_messages.h"

namespace colvane {
namespace {

TEST(PageMessages, AnswersAndEventsTravelAsOneStringLiteralEach) {
    struct Case {
        std::string id;
        std::string answer;
        std::string script;
    };
    const Case cases[] = {
        {"ab-1", R"({"ok":null})", R"(window.__colvaneAnswer && window.__colvaneAnswer("ab-1", "{\"ok\":null}");)"},
        // Quotes, a closing parenthesis and a backslash cannot end the literal early.
        {R"(x"), alert(1), (")", R"({"error":"a\\b"})",
         R"(window.__colvaneAnswer && window.__colvaneAnswer("x\"), alert(1), (\"", "{\"error\":\"a\\\\b\"}");)"},
        // Non-Latin text stays as it is; bytes that are not UTF-8 are replaced, not refused.
        {"id", "{\"ok\":\"€ “x” 日本\"}", "window.__colvaneAnswer && window.__colvaneAnswer(\"id\", \"{\\\"ok\\\":\\\"€ “x” 日本\\\"}\");"},
        {"id", "\xff", "window.__colvaneAnswer && window.__colvaneAnswer(\"id\", \"\xEF\xBF\xBD\");"},
        // A line break is escaped: the literal stays on one line.
        {"id", "a\nb", R"(window.__colvaneAnswer && window.__colvaneAnswer("id", "a\nb");)"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer_script(c.id, c.answer), c.script) << c.id;

    Json event = {{"event", "drag-drop"}, {"payload", {{"paths", {"/t/\"a\".csv"}}}}};
    EXPECT_EQ(event_script(event),
              R"(window.__colvaneEvent && window.__colvaneEvent("{\"event\":\"drag-drop\",\"payload\":{\"paths\":[\"/t/\\\"a\\\".csv\"]}}");)");
}

TEST(PageMessages, WaitsForTheCallsStillRunning) {
    CallsInFlight calls;
    EXPECT_TRUE(calls.wait_until_none(std::chrono::milliseconds(0)));
    calls.begin();
    calls.begin();
    EXPECT_FALSE(calls.wait_until_none(std::chrono::milliseconds(20)));
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        calls.end();
        calls.end();
    });
    EXPECT_TRUE(calls.wait_until_none(std::chrono::seconds(10)));
    EXPECT_EQ(calls.count(), 0u);
    worker.join();
}

}  // namespace
}  // namespace colvane
