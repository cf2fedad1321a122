#include "lib/settings_store.h"

#include <map>

#include "lib/file_io.h"
#include "lib/folders.h"

namespace colvane {

namespace {
Json load_members(const std::filesystem::path& file) {
    Json members = Json::object();
    auto text = read_whole_file(file);
    if (!text) return members;
    Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) members = std::move(parsed);
    return members;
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

void SettingsStore::set(std::string key, Json value) {
    std::lock_guard lock(mutex_);
    members_[std::move(key)] = std::move(value);
}

bool SettingsStore::has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return members_.contains(key);
}

bool SettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = members_.find(key);
    if (it == members_.end()) return false;
    members_.erase(it);
    return true;
}

Result<void> SettingsStore::save() const {
    // The lock is held through the write, so that two saves cannot land in the wrong order.
    std::lock_guard lock(mutex_);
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
    for (const auto& [file, store] : stores.by_file) (void)store->save();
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
