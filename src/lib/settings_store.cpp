#include "lib/settings_store.h"

#include <map>

#include "lib/file_io.h"
#include "lib/folders.h"
#include "types/json_text.h"

namespace colvane {

namespace {
// The members of the store file. A member whose value nests deeper than max_json_depth is left
// out and the others load: such a value could never be saved or handed to the page (printing it
// would overflow the stack), and the application must start whatever the file holds.
Json load_members(const std::filesystem::path& file) {
    Json members = Json::object();
    auto text = read_whole_file(file);
    if (!text) return members;
    bool member_too_deep = false;
    // `depth` counts the containers around the event: 1 for the top object's keys and members.
    auto keep = [&](int depth, Json::parse_event_t event, Json&) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                // The container opening here is at level depth + 1; deeper parts are not built.
                if (static_cast<std::size_t>(depth) < max_json_depth) return true;
                member_too_deep = true;
                return false;
            case Json::parse_event_t::key:
                if (depth == 1) member_too_deep = false;
                return true;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
            case Json::parse_event_t::value: return depth != 1 || !member_too_deep;
        }
        return true;
    };
    Json parsed = Json::parse(*text, keep, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return members;
    // A left-out array member stays behind as a discarded value: drop it too.
    for (auto it = parsed.begin(); it != parsed.end();) it = it->is_discarded() ? parsed.erase(it) : std::next(it);
    return parsed;
}

struct OpenStores {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_ptr<SettingsStore>> by_file;
};

OpenStores& open_stores() {
    static OpenStores stores;
    return stores;
}
}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)), members_(load_members(file_)) {}

std::optional<Json> SettingsStore::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = members_.find(key);
    if (it == members_.end()) return std::nullopt;
    return *it;
}

void SettingsStore::set(std::string key, Json value, bool until_clean_exit) {
    std::lock_guard lock(mutex_);
    if (until_clean_exit) {
        until_clean_exit_.insert(key);
    } else {
        until_clean_exit_.erase(key);
    }
    members_[std::move(key)] = std::move(value);
}

bool SettingsStore::has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return members_.contains(key);
}

bool SettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto marked = until_clean_exit_.find(key); marked != until_clean_exit_.end()) until_clean_exit_.erase(marked);
    auto it = members_.find(key);
    if (it == members_.end()) return false;
    members_.erase(it);
    return true;
}

Result<void> SettingsStore::save() const {
    // The lock is held through the write, so that two saves cannot land in the wrong order.
    std::lock_guard lock(mutex_);
    return write_locked();
}

Result<void> SettingsStore::save_at_exit() {
    std::lock_guard lock(mutex_);
    for (const auto& key : until_clean_exit_) members_.erase(key);
    until_clean_exit_.clear();
    return write_locked();
}

Result<void> SettingsStore::write_locked() const {
    std::string text;
    try {
        text = members_.dump(2);
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
    if (auto made = create_folder_all(file_.parent_path()); !made) return made;
    return write_file_atomically(file_, text);
}

Result<std::shared_ptr<SettingsStore>> open_settings_store(const ShellContext& context,
                                                           std::string_view relative_name) {
    auto folder = app_data_dir(context);
    if (!folder) return fail("unknown path");
    // The system would end the name at a NUL character and open another file.
    if (relative_name.find('\0') != std::string_view::npos) return fail("store path must not contain a NUL character");
    const std::filesystem::path name(relative_name);
    bool leaves_folder = name.empty() || name.is_absolute();
    for (const auto& part : name) leaves_folder = leaves_folder || part == "..";
    if (leaves_folder) return fail("store path must stay inside the data folder: " + std::string(relative_name));

    const std::filesystem::path file = (*folder / name).lexically_normal();
    OpenStores& stores = open_stores();
    std::lock_guard lock(stores.mutex);
    auto& store = stores.by_file[file];
    if (!store) store = std::make_shared<SettingsStore>(file);
    return store;
}

void save_all_open_stores() {
    OpenStores& stores = open_stores();
    std::lock_guard lock(stores.mutex);
    for (const auto& [file, store] : stores.by_file) (void)store->save_at_exit();
}

}  // namespace colvane

namespace colvane {

bool stored_dark_mode(const ShellContext& context) {
    auto folder = app_data_dir(context);
    if (!folder) return false;
    const SettingsStore settings(*folder / settings_file_name);
    auto value = settings.get(dark_mode_key);
    return value && value->is_boolean() && value->get<bool>();
}

}  // namespace colvane
