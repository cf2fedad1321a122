#include "shell/app_config.h"

#include <algorithm>

namespace colvane {
namespace {

// Whole groups of four characters of the standard alphabet, with '=' padding only at the end.
bool is_base64_text(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return false;
    auto padding = text.ends_with("==") ? 2u : text.ends_with('=') ? 1u : 0u;
    return std::all_of(text.begin(), text.end() - padding, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    });
}

}  // namespace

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
    // Only the form is checked here; the updater reads the key file itself. Its length varies:
    // minisign writes the key ID in the comment line without leading zeros.
    if (!is_base64_text(updater.public_key)) return fail("the updater public key is not base64 text");
    AppConfig config;
    config.page = page;
    config.updater = std::move(updater);
    config.services.assign(std::begin(service_order), std::end(service_order));
    return config;
}

}  // namespace colvane
