#include "shell/open_files.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <thread>

#include "shell/drag_drop.h"

namespace colvane {
namespace {

constexpr const char* application_id = "com.colvane.app";
constexpr const char* object_path = "/com/colvane/app";
// A start that finds the name held by an instance that is ending tries again for this long (an
// ending instance waits at most 5 s for its page's calls); then it goes on as an instance of its own.
constexpr std::chrono::seconds handover_patience{10};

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

// Gives the files (or, without files, a request to show the window) to the instance that holds
// the name, and waits for its answer: an instance that is ending no longer answers, and then
// nothing was taken.
bool hand_over(GApplication* app, const std::vector<std::string>& files) {
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    if (bus == nullptr) return false;
    GVariantBuilder no_platform_data;
    g_variant_builder_init(&no_platform_data, G_VARIANT_TYPE_VARDICT);
    GVariant* parameters = nullptr;
    const char* method = "Activate";
    if (files.empty()) {
        parameters = g_variant_new("(a{sv})", &no_platform_data);
    } else {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
        for (const std::string& path : files) {
            GFile* file = g_file_new_for_path(path.c_str());
            gchar* uri = g_file_get_uri(file);
            g_variant_builder_add(&uris, "s", uri);
            g_free(uri);
            g_object_unref(file);
        }
        const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
        parameters = g_variant_new("(assa{sv})", &uris, startup_id ? startup_id : "", &no_platform_data);
        method = "Open";
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, application_id, object_path, "org.gtk.Application", method,
                                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                                                  &error);
    if (reply == nullptr) {
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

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
    const auto give_up = std::chrono::steady_clock::now() + handover_patience;
    for (bool first = true; first || std::chrono::steady_clock::now() < give_up; first = false) {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        GApplication* app = g_application_new(application_id, G_APPLICATION_HANDLES_OPEN);
        GError* error = nullptr;
        if (!g_application_register(app, nullptr, &error)) {
            // The instance holding the name ended while this start asked it for its actions.
            g_error_free(error);
            g_object_unref(app);
            continue;
        }
        if (!g_application_get_is_remote(app)) {
            // Kept until the window has closed (release_instance): the bus name is ours till then.
            shell.application = app;
            g_signal_connect(app, "open", G_CALLBACK(on_open), &shell);
            g_signal_connect(app, "activate", G_CALLBACK(on_activate), &shell);
            shell.opened.add(files);
            return false;
        }
        const bool handed = hand_over(app, files);
        g_object_unref(app);
        if (handed) return true;
        // The instance holding the name ended (or is ending) without taking them: try to become
        // the instance, or to reach the one that took its place.
    }
    // Another start could not be told apart: go on as an instance of its own, with the files.
    shell.opened.add(files);
    return false;
}

void release_instance(ShellState& shell) {
    if (shell.application == nullptr) return;
    if (GDBusConnection* bus = g_application_get_dbus_connection(shell.application)) {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ReleaseName",
                                                      g_variant_new("(s)", application_id), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
    }
}

}  // namespace colvane
