#pragma once
// The self-updater: finds a newer release at the configured endpoints, downloads its package with
// progress, verifies its minisign signature against the configured key, and installs it over the
// per-user install tree. Nothing is installed unless every check passed.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/updater/https_client.h"
#include "shell/updater/manifest.h"

namespace colvane {

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // tried in this order
    std::string public_key;              // minisign public key file, base64
    std::string ca_file;                 // certificate authorities; empty: the system's
    std::string current_version;
    std::string target = "linux-x86_64";
    std::filesystem::path install_root;  // the tree the running program belongs to
    std::uint64_t max_manifest_bytes = 1 << 20;
    std::uint64_t max_package_bytes = std::uint64_t(512) << 20;
};

// Asks the endpoints in order until one answers; nothing when there is no newer release. When no
// endpoint answers, the error names each one's failure.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config);

// Downloads, verifies and installs `offer`, reporting the download's progress.
Result<void> download_and_install(const UpdaterConfig& config, const UpdateOffer& offer,
                                  const std::function<void(const DownloadProgress&)>& report);

// The page's name for pushed download events, and their payload: {"event": "Started", "data":
// {"contentLength": N}} (N absent when unknown), {"event": "Progress", "data": {"chunkLength": N}},
// {"event": "Finished"}.
inline constexpr std::string_view update_event_name = "updater-download";
Json download_event_json(const DownloadProgress& progress);

// The "updater" service: check (answers null or {version, currentVersion, notes, date}) and
// download_and_install ({version}: checks again and installs that version only). One download at
// a time. `emit` pushes an event object to the page.
Service updater_service(UpdaterConfig config, std::function<void(const Json&)> emit);

}  // namespace colvane
