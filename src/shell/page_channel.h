#pragma once
// The program's side of talking to the page: answers to the page's calls and pushed events, each
// run as a short script in the page on the main loop (see page_messages.h for their form).
//
// Safe from any thread and at any time: whatever is sent after the web view is gone, or once the
// program is ending, is dropped.
#include <webkit2/webkit2.h>

#include <string>

#include "types/json.h"

namespace colvane {

// The web view that receives what is sent from now on. Main thread only.
void attach_page(WebKitWebView* view);

// From here on nothing more is delivered (the program is ending). Any thread.
void stop_page_delivery();

void send_answer_to_page(std::string id, std::string answer_text);
void send_event_to_page(Json event);

// Runs the script in the page now, when the page is still there. Main thread only.
void run_in_page(WebKitWebView* view, const std::string& script);

}  // namespace colvane
