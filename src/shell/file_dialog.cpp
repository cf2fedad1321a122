/*
 * Runs the open and save dialogs for calls that arrive on worker threads. A call's arguments are
 * checked on the worker, then the dialog is built and shown by a task posted to the main loop,
 * while the worker blocks on a future. The response handler fulfils the matching promise, which
 * wakes the worker with the chosen path, a list of paths or null. The heap-allocated job is what
 * ties the two threads together.
 */
#include "shell/file_dialog.h"

#include <future>

#include "shell/main_loop.h"

namespace colvane {
namespace {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// Absent or null filters give an empty list, so the dialog gets no filter at all. One malformed
// entry refuses the whole call before a dialog is shown.
Result<std::vector<DialogFilter>> decode_filters(const Json& args, std::string_view operation) {
    std::vector<DialogFilter> filters;
    auto it = args.find("filters");
    if (it == args.end() || it->is_null()) return filters;
    auto invalid = [&] {
        return fail("invalid args `filters` for command `" + std::string(operation) +
                    "`: expected a list of {name, extensions}");
    };
    if (!it->is_array()) return invalid();
    for (const auto& item : *it) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) return invalid();
        DialogFilter filter{item["name"].get<std::string>(), {}};
        // A filter without extensions is accepted and ends up with a name and no patterns.
        for (const auto& ext : item.value("extensions", Json::array())) {
            if (!ext.is_string()) return invalid();
            filter.extensions.push_back(ext.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// "*.xlsx" matching any letter case: GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
    // Letters become two-character sets and other characters stay as they are: "xlsx" gives
    // "*.[xX][lL][sS][xX]" and "mp3" gives "*.[mM][pP]3".
    std::string pattern = "*.";
    for (char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Inside brackets a wildcard character stands for itself: "*" becomes "[*]" and so
            // matches only a literal asterisk.
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Created by the worker in run_dialog and deleted by on_response, which must therefore run once
// per job.
struct DialogJob {
    std::promise<Result<Json>> answer;
    bool save = false;
    bool multiple = false;
};

// Runs on the main loop when the user closes the dialog. Any response but accept leaves the answer
// null, so cancelling is a normal result and not an error. With multiple set, even a single chosen
// file is answered as a list.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* job = static_cast<DialogJob*>(data);
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        std::vector<std::string> paths;
        for (GSList* n = names; n != nullptr; n = n->next) paths.emplace_back(static_cast<char*>(n->data));
        g_slist_free_full(names, g_free);
        if (!paths.empty()) {
            if (job->multiple) answer = paths;
            else answer = paths.front();
        }
    }
    // The future keeps the shared result alive by itself, so the job and its promise can be
    // deleted straight after this.
    job->answer.set_value(std::move(answer));
    delete job;
    // Drops the reference that gtk_file_chooser_native_new gave; the dialog has to live until its
    // response.
    g_object_unref(dialog);
}

// Shows one dialog on the main loop and waits on the calling worker thread for its answer.
Result<Json> run_dialog(ShellState& shell, const Json& args, bool save) {
    const std::string_view operation = save ? "dialog.save" : "dialog.open";
    auto filters = decode_filters(args, operation);
    if (!filters) return fail(filters.error());
    // Save: the proposed file (with its folder when absolute). Open: the folder to start in.
    std::string default_path;
    if (auto it = args.find("defaultPath"); it != args.end() && it->is_string()) default_path = it->get<std::string>();
    auto* job = new DialogJob;
    job->save = save;
    // A save dialog names one file, so the argument is ignored there.
    job->multiple = !save && args.value("multiple", false);
    // Taken before the task is posted: from then on the main thread may delete the job at any
    // moment, and the worker must not touch it again.
    auto answer = job->answer.get_future();

    post_to_main([&shell, job, filters = std::move(*filters), default_path] {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            job->save ? "Save File" : "Open Files", shell.window,
            job->save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, job->multiple);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        for (const auto& f : filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        }
        if (job->save) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (!default_path.empty()) {
                // "/home/u/report.xlsx" opens in "/home/u" with "report.xlsx" as the proposed
                // name; a bare "report.xlsx" sets only the name.
                gchar* base = g_path_get_basename(default_path.c_str());
                if (g_path_is_absolute(default_path.c_str())) {
                    gchar* folder = g_path_get_dirname(default_path.c_str());
                    gtk_file_chooser_set_current_folder(chooser, folder);
                    g_free(folder);
                }
                gtk_file_chooser_set_current_name(chooser, base);
                g_free(base);
            }
        } else if (g_path_is_absolute(default_path.c_str()) &&
                   g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            // A folder that has gone since it was remembered leaves the toolkit's own choice.
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        }
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), job);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    // Blocks until the user answers. On the main thread this would deadlock, as the dialog needs
    // that thread's loop.
    return answer.get();
}

}  // namespace

Service file_dialog_service(ShellState& shell) {
    return Service{"dialog",
                   {{"open", [&shell](const Json& args) { return run_dialog(shell, args, false); }},
                    {"save", [&shell](const Json& args) { return run_dialog(shell, args, true); }}}};
}

}  // namespace colvane
