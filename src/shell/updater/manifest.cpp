#include "shell/updater/manifest.h"

namespace colvane {
namespace {

// A member that must be a string when present; absent reads as empty.
Result<std::string> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string();
    if (!it->is_string()) return fail(std::string("the release manifest's `") + key + "` is not a text");
    return it->get<std::string>();
}

}  // namespace

Result<std::optional<UpdateOffer>> read_manifest(long status, std::string_view body, const Version& current,
                                                 std::string_view target) {
    if (status == 204) return std::nullopt;
    Json manifest = Json::parse(body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return fail("the release manifest is not a JSON object");
    auto version_it = manifest.find("version");
    if (version_it == manifest.end() || !version_it->is_string()) {
        return fail("the release manifest has no `version`");
    }
    UpdateOffer offer;
    offer.version = version_it->get<std::string>();
    auto version = parse_version(offer.version);
    if (!version) return fail("the release manifest has an " + version.error());
    if (compare_versions(*version, current) <= 0) return std::nullopt;

    auto notes = optional_text(manifest, "notes");
    if (!notes) return fail(notes.error());
    auto date = optional_text(manifest, "pub_date");
    if (!date) return fail(date.error());
    offer.notes = std::move(*notes);
    offer.pub_date = std::move(*date);

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) return fail("the release manifest has no `platforms`");
    auto platform = platforms->find(std::string(target));
    if (platform == platforms->end()) {
        return fail("release " + offer.version + " has no package for " + std::string(target));
    }
    if (!platform->is_object() || !platform->contains("url") || !(*platform)["url"].is_string() ||
        !platform->contains("signature") || !(*platform)["signature"].is_string()) {
        return fail("the release manifest's entry for " + std::string(target) + " needs a `url` and a `signature`");
    }
    offer.url = (*platform)["url"].get<std::string>();
    offer.signature = (*platform)["signature"].get<std::string>();
    return offer;
}

std::string fill_endpoint(std::string endpoint, std::string_view current_version, std::string_view target,
                          std::string_view arch, std::string_view bundle_type) {
    const std::pair<std::string_view, std::string_view> fills[] = {{"{{current_version}}", current_version},
                                                                   {"{{target}}", target},
                                                                   {"{{arch}}", arch},
                                                                   {"{{bundle_type}}", bundle_type}};
    for (const auto& [placeholder, value] : fills) {
        for (auto at = endpoint.find(placeholder); at != std::string::npos;
             at = endpoint.find(placeholder, at + value.size())) {
            endpoint.replace(at, placeholder.size(), value);
        }
    }
    return endpoint;
}

Json offer_json(const UpdateOffer& offer, std::string_view current_version) {
    return Json{{"version", offer.version},
                {"currentVersion", current_version},
                {"notes", offer.notes},
                {"date", offer.pub_date}};
}

}  // namespace colvane
