#include "shell/open_files.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/drag_drop.h"

namespace colvane {
namespace {

constexpr const char* application_id = "com.colvane.app";

// Brings the window to the front. A start from a launcher names its start-up notification; with
// it the window manager lets the window take the focus.
void raise_window(ShellState& shell, const gchar* startup_id) {
    if (shell.window == nullptr) return;
    if (startup_id != nullptr && *startup_id != '\0') gtk_window_set_startup_id(shell.window, startup_id);
    gtk_window_present(shell.window);
}

void on_open(GApplication*, GFile** files, gint count, const gchar* hint, gpointer data) {
    auto& shell = *static_cast<ShellState*>(data);
    std::vector<std::string> paths;
    for (gint i = 0; i < count; ++i) {
        gchar* path = g_file_get_path(files[i]);
        if (path != nullptr) paths.emplace_back(path);
        g_free(path);
    }
    shell.opened.add(std::move(paths));
    if (shell.view != nullptr) emit_page_event(WEBKIT_WEB_VIEW(shell.view), Json{{"event", opened_files_event}, {"payload", nullptr}});
    raise_window(shell, hint);
}

void on_activate(GApplication*, gpointer data) { raise_window(*static_cast<ShellState*>(data), nullptr); }

}  // namespace

std::vector<std::string> file_arguments(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        GFile* file = g_file_new_for_commandline_arg(argv[i]);
        gchar* path = g_file_get_path(file);
        if (path != nullptr) paths.emplace_back(path);
        g_free(path);
        g_object_unref(file);
    }
    return paths;
}

bool hand_to_running_instance(ShellState& shell, const std::vector<std::string>& files) {
    // Kept for the life of the process: the bus name stays ours until it ends.
    GApplication* app = g_application_new(application_id, G_APPLICATION_HANDLES_OPEN);
    GError* error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        // Another start could not be told apart: go on as an instance of its own.
        g_error_free(error);
        return false;
    }
    if (!g_application_get_is_remote(app)) {
        g_signal_connect(app, "open", G_CALLBACK(on_open), &shell);
        g_signal_connect(app, "activate", G_CALLBACK(on_activate), &shell);
        shell.opened.add(files);
        return false;
    }
    if (files.empty()) {
        g_application_activate(app);
    } else {
        std::vector<GFile*> handed;
        for (const std::string& path : files) handed.push_back(g_file_new_for_path(path.c_str()));
        const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
        g_application_open(app, handed.data(), static_cast<gint>(handed.size()), startup_id ? startup_id : "");
        for (GFile* file : handed) g_object_unref(file);
    }
    // The calls are queued on the bus connection; they must leave before the process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(app);
    return true;
}

}  // namespace colvane
