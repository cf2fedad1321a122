#include "shell/app_config.h"

#include <algorithm>

namespace colvane {

Result<AppConfig> build_app_config(std::span<const EmbeddedFile> page, UpdaterSettings updater) {
    if (find_page_file(page, "index.html") == nullptr) return fail("the embedded page has no index.html");
    if (updater.endpoints.size() != 2) return fail("the updater needs two endpoints");
    for (const auto& endpoint : updater.endpoints) {
        constexpr std::string_view scheme = "https://", path = "/colvane/latest.json";
        if (!endpoint.starts_with(scheme) || !endpoint.ends_with(path) ||
            endpoint.size() <= scheme.size() + path.size()) {
            return fail("updater endpoint is not an https address of /colvane/latest.json: " + endpoint);
        }
    }
    const auto& key = updater.public_key;
    auto base64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    };
    if (key.size() != 152 || !std::all_of(key.begin(), key.end(), base64)) {
        return fail("the updater public key is not 152 base64 characters");
    }
    AppConfig config;
    config.page = page;
    config.updater = std::move(updater);
    config.services.assign(std::begin(service_order), std::end(service_order));
    return config;
}

}  // namespace colvane
