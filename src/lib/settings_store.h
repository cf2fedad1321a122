#pragma once
// The settings store: one JSON object per store file, shared by the page (through the shell's
// key-value store service) and the core. Within a process there is one store per file, so every
// caller sees the same members. Access is serialised: page calls and commands may run on
// different threads.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "lib/shell_context.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

// The file, relative to the application's data folder, that holds the application's settings.
inline constexpr std::string_view settings_file_name = "colvane-settings.json";

class SettingsStore {
public:
    // Loads the store from `file`. A missing file, one that cannot be read, and one that does not
    // hold a JSON object all give an empty store; the next save replaces the file. A member
    // nested deeper than max_json_depth is left out. Use open_settings_store, which keeps the one
    // store of each file.
    explicit SettingsStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    std::optional<Json> get(std::string_view key) const;
    // Sets the member `key`. With `until_clean_exit` it lasts only until the application ends
    // cleanly: the save at exit leaves it out, while a crash leaves the last saved value in the
    // file for the next start to find. A later set without it, or remove, makes it lasting again.
    void set(std::string key, Json value, bool until_clean_exit = false);
    bool has(std::string_view key) const;
    // Removes the member `key`; false when there was none.
    bool remove(std::string_view key);
    // Writes the whole object, pretty-printed with two-space indentation, creating the folder
    // when needed. The file is replaced atomically: a failure leaves the earlier file untouched.
    Result<void> save() const;
    // The save at a clean exit: drops the members that last until then, and writes the rest.
    Result<void> save_at_exit();

private:
    Result<void> write_locked() const;

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    Json members_;  // always an object
    std::set<std::string, std::less<>> until_clean_exit_;
};

// The store of `relative_name` inside the application's data folder: the one already open in this
// process, or a newly loaded one. Fails with "unknown path" when the data folder is unknown, and
// refuses a name that would leave the data folder (absolute, or with a ".." component).
Result<std::shared_ptr<SettingsStore>> open_settings_store(const ShellContext& context,
                                                           std::string_view relative_name);

// Saves every store opened in this process with save_at_exit, ignoring failures. Called when the
// application ends cleanly (its window closed, or a stop signal).
void save_all_open_stores();

// The page's one stored preference: true when the settings file holds `darkMode` true. Anything
// else (no data folder, no file, an unreadable file, false, null or any other value) is the light
// appearance. Reads the file without opening it as a store, so that nothing is kept or saved: the
// window reads it before its first frame, the page reads it again through the store service.
inline constexpr std::string_view dark_mode_key = "darkMode";
bool stored_dark_mode(const ShellContext& context);

}  // namespace colvane
