#pragma once
// The self-updater: finds a newer release in the signed update feed at the configured endpoints,
// downloads its package with progress, verifies its size, SHA-256 and minisign signature against
// the configured key, checks what the archive holds, and installs it over the per-user install
// tree. Nothing is installed unless every check passed, and every request ends within a time
// limit or when the page cancels it.
#include <atomic>
#include <chrono>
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
    // Where the creation time of the newest feed this install accepted is kept; empty: nowhere
    // (then only the feed's age is checked).
    std::filesystem::path feed_seen_file;
    std::uint64_t max_manifest_bytes = 1 << 20;
    std::uint64_t max_package_bytes = std::uint64_t(512) << 20;
    // A feed made longer ago than this is out of date.
    std::chrono::seconds max_feed_age = std::chrono::days(30);
    // Time bounds: one endpoint's manifest and signature together; the package within
    // `floor_window` plus its announced size at `floor_bytes_per_second`, and never slower than
    // that speed on average over `floor_window`.
    std::chrono::milliseconds manifest_time_limit{30'000};
    std::uint64_t floor_bytes_per_second = 16 * 1024;
    std::chrono::seconds floor_window{30};
    // The clock the feed's age is measured with.
    std::function<std::chrono::sys_seconds()> now = [] {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    };
};

// Asks the endpoints in order until one answers with a feed whose signature verifies and that is
// not out of date; nothing when its release is not newer than the running one. When no endpoint
// does, the error names each one's failure. `cancel`, when given and set, ends the check.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config,
                                                    const std::atomic<bool>* cancel = nullptr);

// Downloads, verifies and installs `offer`, reporting the download's progress.
Result<void> download_and_install(const UpdaterConfig& config, const UpdateOffer& offer,
                                  const std::function<void(const DownloadProgress&)>& report,
                                  const std::atomic<bool>* cancel = nullptr);

// The page's name for pushed download events, and their payload: {"event": "Started", "data":
// {"contentLength": N}} (N absent when unknown), {"event": "Progress", "data": {"chunkLength": N}},
// {"event": "Finished"}.
inline constexpr std::string_view update_event_name = "updater-download";
Json download_event_json(const DownloadProgress& progress);

// The "updater" service: check (answers null or {version, currentVersion, notes, date}),
// download_and_install ({version}: checks again and installs that version only; one at a time),
// cancel (ends a running download_and_install, which then fails with "the update was cancelled")
// and system_install (null, or the text to show instead of the update card's buttons when the
// system's package manager updates this install). `emit` pushes an event object to the page.
// Staging folders left by interrupted updates are removed when the service is made and after
// every update.
Service updater_service(UpdaterConfig config, std::function<void(const Json&)> emit);

}  // namespace colvane
