#pragma once
// The window's drag-and-drop events, delivered to the page instead of the web view's own drop
// handling (which would load a dropped file in place of the page).
//
// Each event reaches the page as window.__colvaneEvent with {event: "drag-drop", payload} (as JSON
// text, see page_messages.h) and payload
// {type: "enter", paths}, {type: "over"}, {type: "drop", paths} or {type: "leave"}. The page's
// subscription (and its cancelling) is kept on the page side of the bridge.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "types/json.h"

namespace colvane {

void deliver_drag_and_drop(WebKitWebView* view);

// Sends one event object to the page now. Main thread only.
void emit_page_event(WebKitWebView* view, const Json& event);

// Local paths of the file:// entries of a text/uri-list; other entries are skipped.
std::vector<std::string> paths_of_uris(gchar** uris);

}  // namespace colvane
