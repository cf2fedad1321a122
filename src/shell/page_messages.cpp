#include "shell/page_messages.h"

namespace colvane {
namespace {

// A JavaScript string literal of the text: JSON's string form is one (line and paragraph
// separators included), and text that is not UTF-8 is replaced rather than refused.
std::string string_literal(std::string_view text) {
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string answer_script(std::string_view id, std::string_view answer_text) {
    return "window.__colvaneAnswer && window.__colvaneAnswer(" + string_literal(id) + ", " +
           string_literal(answer_text) + ");";
}

std::string event_script(const Json& event) {
    return "window.__colvaneEvent && window.__colvaneEvent(" +
           string_literal(event.dump(-1, ' ', false, Json::error_handler_t::replace)) + ");";
}

void CallsInFlight::begin() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void CallsInFlight::end() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) none_left_.notify_all();
}

std::size_t CallsInFlight::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool CallsInFlight::wait_until_none(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return none_left_.wait_for(lock, limit, [this] { return count_ == 0; });
}

}  // namespace colvane
