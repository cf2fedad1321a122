/*
 * Moves a file to the trash through GIO and passes on its error text.
 */
#include "shell/trash.h"

#include <gio/gio.h>

#include <string>

namespace colvane {

Result<void> trash_file(const std::filesystem::path& file) {
    GFile* target = g_file_new_for_path(file.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(target, nullptr, &error);
    g_object_unref(target);
    if (trashed) return {};
    // Copied first, because freeing the error frees its text.
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(std::move(message));
}

}  // namespace colvane
