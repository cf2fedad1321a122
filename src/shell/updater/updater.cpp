#include "shell/updater/updater.h"

#include <memory>

#include "shell/updater/install_tree.h"
#include "shell/updater/minisign.h"

namespace colvane {
namespace {

HttpsOptions https_options(const UpdaterConfig& config, std::uint64_t max_bytes) {
    return HttpsOptions{config.ca_file, max_bytes, "Colvane/" + config.current_version};
}

std::string arch_of(std::string_view target) {
    auto dash = target.find('-');
    return std::string(dash == std::string_view::npos ? target : target.substr(dash + 1));
}

// Removes the staging folder of one update, whatever it holds by then (the download, the
// unpacked new tree, or the old tree after the exchange).
struct StagingFolder {
    std::filesystem::path path;
    ~StagingFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config) {
    auto current = parse_version(config.current_version);
    if (!current) return fail(current.error());
    if (config.endpoints.empty()) return fail("no update endpoint is configured");
    std::string failures;
    for (const auto& endpoint : config.endpoints) {
        std::string url = fill_endpoint(endpoint, config.current_version, config.target, arch_of(config.target), "tar.gz");
        auto answer = https_get(url, https_options(config, config.max_manifest_bytes));
        if (answer) {
            auto offer = read_manifest(answer->status, answer->body, *current, config.target);
            if (offer) return offer;
            answer = fail(url + ": " + offer.error());
        }
        failures += (failures.empty() ? "" : "; ") + answer.error();
    }
    return fail(failures);
}

Result<void> download_and_install(const UpdaterConfig& config, const UpdateOffer& offer,
                                  const std::function<void(const DownloadProgress&)>& report) {
    auto current = parse_version(config.current_version);
    if (!current) return fail(current.error());
    auto key = parse_minisign_key(config.public_key);
    if (!key) return fail(key.error());
    auto signature = parse_minisign_signature(offer.signature);
    if (!signature) return fail(signature.error());
    // Refused before anything is downloaded: a system install is updated by its package manager.
    if (auto replaceable = check_replaceable(config.install_root); !replaceable) return replaceable;

    auto staging_path = make_staging_folder(config.install_root);
    if (!staging_path) return fail(staging_path.error());
    StagingFolder staging{*staging_path};
    const auto package = staging.path / "package.tar.gz";
    if (auto downloaded = https_download(offer.url, package, https_options(config, config.max_package_bytes), report);
        !downloaded) {
        return downloaded;
    }
    if (auto verified = verify_minisign(package, *signature, *key); !verified) return verified;
    return install_archive(package, staging.path, config.install_root, offer.version, *current, config.target);
}

Json download_event_json(const DownloadProgress& progress) {
    switch (progress.kind) {
        case DownloadProgress::Kind::started: {
            Json data = Json::object();
            if (progress.content_length) data["contentLength"] = *progress.content_length;
            return Json{{"event", "Started"}, {"data", data}};
        }
        case DownloadProgress::Kind::progress:
            return Json{{"event", "Progress"}, {"data", {{"chunkLength", progress.chunk_length}}}};
        case DownloadProgress::Kind::finished:
            break;
    }
    return Json{{"event", "Finished"}};
}

Service updater_service(UpdaterConfig config, std::function<void(const Json&)> emit) {
    auto shared = std::make_shared<const UpdaterConfig>(std::move(config));
    auto busy = std::make_shared<std::atomic<bool>>(false);
    return Service{
        "updater",
        {{"check",
          [shared](const Json&) -> Result<Json> {
              auto offer = check_for_update(*shared);
              if (!offer) return fail(offer.error());
              if (!*offer) return Json(nullptr);
              return offer_json(**offer, shared->current_version);
          }},
         {"download_and_install", [shared, busy, emit](const Json& args) -> Result<Json> {
              auto wanted = string_argument(args, "updater.download_and_install", "version");
              if (!wanted) return fail(wanted.error());
              if (busy->exchange(true)) return fail("an update is already being installed");
              struct Release {
                  std::atomic<bool>& flag;
                  ~Release() { flag = false; }
              } release{*busy};
              auto offer = check_for_update(*shared);
              if (!offer) return fail(offer.error());
              if (!*offer) return fail("version " + *wanted + " is no longer offered");
              if ((*offer)->version != *wanted) {
                  return fail("version " + *wanted + " is no longer offered (the newest is " + (*offer)->version + ")");
              }
              auto installed = download_and_install(*shared, **offer, [&](const DownloadProgress& progress) {
                  emit(Json{{"event", update_event_name}, {"payload", download_event_json(progress)}});
              });
              if (!installed) return fail(installed.error());
              return Json(nullptr);
          }}}};
}

}  // namespace colvane
