/*
 * Takes over the web view's GTK drag signals and reports them to the page as "drag-drop" events of
 * type enter, over, leave or drop. Motion and drop only request the URI list; the paths go out
 * when on_data receives it. One DragState, shared by the handlers, records which event the data is
 * for and whether a leave is waiting.
 */
#include "shell/drag_drop.h"

#include "shell/page_channel.h"
#include "shell/page_messages.h"

namespace colvane {
namespace {

// What the next data received is for: on_data gets no other sign of whether motion or drop asked
// for it.
enum class Wanted { nothing, enter_paths, drop_paths };

// One per view. `inside` holds from the first motion until a leave is sent or a drop's data
// arrives, `dropping` from the drop signal until that data. `pending_leave` is the idle source's
// ID, 0 when none waits.
struct DragState {
    bool inside = false;
    bool dropping = false;
    Wanted wanted = Wanted::nothing;
    guint pending_leave = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

void emit_drag(WebKitWebView* view, Json payload) {
    emit_page_event(view, Json{{"event", "drag-drop"}, {"payload", std::move(payload)}});
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* state = static_cast<DragState*>(data);
    if (state->pending_leave != 0) {  // left and came back before the leave was sent
        // Removing the source also frees its Leave through the destroy callback. `inside` is still
        // true, so the page gets "over" and no second "enter".
        g_source_remove(state->pending_leave);
        state->pending_leave = 0;
    }
    if (!state->inside) {
        state->inside = true;
        state->wanted = Wanted::enter_paths;
        gtk_drag_get_data(widget, context, uri_list(), time);  // "enter" goes out with the paths
    } else {
        emit_drag(WEBKIT_WEB_VIEW(widget), Json{{"type", "over"}});
    }
    // Each motion is answered with copy, even before the paths are known, so that the drag source
    // sees the drop as possible.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;  // the web view's own handling does not run
}

// GTK sends "leave" just before "drop" as well; the leave is sent from an idle callback, which
// a drop in the same turn of the loop cancels.
void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto* state = static_cast<DragState*>(data);
    g_signal_stop_emission_by_name(widget, "drag-leave");
    if (state->pending_leave != 0) return;
    struct Leave {
        GtkWidget* widget;
        DragState* state;
    };
    state->pending_leave = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
            auto* leave = static_cast<Leave*>(p);
            // Returning G_SOURCE_REMOVE ends this source, so its ID is cleared first; otherwise a
            // later motion would try to remove a source that is gone.
            leave->state->pending_leave = 0;
            // If this runs between the drop signal and its data, `dropping` holds the leave back
            // and on_data resets `inside`.
            if (!leave->state->dropping && leave->state->inside) {
                leave->state->inside = false;
                emit_drag(WEBKIT_WEB_VIEW(leave->widget), Json{{"type", "leave"}});
            }
            return G_SOURCE_REMOVE;
        },
        new Leave{widget, state}, [](gpointer p) { delete static_cast<Leave*>(p); });
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* state = static_cast<DragState*>(data);
    state->dropping = true;
    state->wanted = Wanted::drop_paths;
    gtk_drag_get_data(widget, context, uri_list(), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto* state = static_cast<DragState*>(data);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    gchar** uris = gtk_selection_data_get_uris(selection);
    // A selection without URIs gives null, which becomes an empty list; the event is still sent.
    Json paths = paths_of_uris(uris);
    g_strfreev(uris);
    switch (state->wanted) {
        case Wanted::enter_paths:
            emit_drag(WEBKIT_WEB_VIEW(widget), Json{{"type", "enter"}, {"paths", paths}});
            break;
        case Wanted::drop_paths:
            emit_drag(WEBKIT_WEB_VIEW(widget), Json{{"type", "drop"}, {"paths", paths}});
            // Only a drop is finished, not the request made on entering. TRUE reports success, and
            // FALSE tells the source not to delete its data.
            gtk_drag_finish(context, TRUE, FALSE, time);
            state->inside = false;
            state->dropping = false;
            break;
        case Wanted::nothing:
            break;
    }
    state->wanted = Wanted::nothing;
}

}  // namespace

std::vector<std::string> paths_of_uris(gchar** uris) {
    std::vector<std::string> paths;
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path != nullptr) paths.emplace_back(path);
        g_free(path);
    }
    return paths;
}

void emit_page_event(WebKitWebView* view, const Json& event) { run_in_page(view, event_script(event)); }

void deliver_drag_and_drop(WebKitWebView* view) {
    GtkWidget* widget = GTK_WIDGET(view);
    // Only file lists are taken; the handlers below answer every step themselves.
    GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    // With no default flags GTK answers nothing by itself, so the handlers must call
    // gdk_drag_status, gtk_drag_get_data and gtk_drag_finish.
    gtk_drag_dest_set(widget, static_cast<GtkDestDefaults>(0), targets, 1, GDK_ACTION_COPY);
    auto* state = new DragState;
    // The view owns the state. A waiting leave is removed before the delete, since its callback
    // would use both the freed state and the view.
    g_object_set_data_full(G_OBJECT(view), "colvane-drag-state", state, [](gpointer p) {
        auto* s = static_cast<DragState*>(p);
        if (s->pending_leave != 0) g_source_remove(s->pending_leave);
        delete s;
    });
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace colvane
