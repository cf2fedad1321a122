#pragma once
// What travels between the page and the program in the window, in its text form.
//
// The page posts {id, name, args} and does not wait on the message itself: the program runs the
// call on a worker thread and later delivers the answer by running
//   window.__colvaneAnswer("ID", "ANSWER")
// in the page, where ANSWER is the wire answer ({"ok": VALUE} or {"error": "TEXT"}) as JSON text.
// Events go the same way, as window.__colvaneEvent("EVENT") with the event object as JSON text.
// Both are plain strings, so the page parses them with JSON.parse: no value is built in, or kept
// from, a JavaScript context of the program's, and no key of an answer can act as a script's
// (such as "__proto__" in an object literal). The page's ids carry a token of its own load, so
// that an answer to a page that has since been reloaded finds no caller and is dropped.
//
// No GTK, GLib or WebKit header here: the script texts are tested without a display.
#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "types/json.h"

namespace colvane {

// The longest id the program answers to; the page's are far shorter.
inline constexpr std::size_t kMaxCallIdLength = 128;

// The script that hands the page one answer.
std::string answer_script(std::string_view id, std::string_view answer_text);

// The script that hands the page one event object.
std::string event_script(const Json& event);

// The calls being worked on, so that the program does not end under their feet: at the end it
// waits a while for them to finish before it leaves.
class CallsInFlight {
public:
    void begin();
    void end();
    std::size_t count() const;
    // True once no call is running; false when `limit` passed first.
    bool wait_until_none(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable none_left_;
    std::size_t count_ = 0;
};

}  // namespace colvane
