#pragma once
// HTTPS requests of the self-updater, through libcurl. Only https addresses are fetched, redirects
// are followed only to https addresses, the server's certificate is always checked, and every
// answer is capped in size and in time: a server that drips a few bytes a second cannot hold a
// request for longer than its time limit.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "types/result.h"

namespace colvane {

struct HttpsOptions {
    std::string ca_file;  // certificate authorities to trust; empty: the system's
    std::uint64_t max_bytes = 1 << 20;
    std::string user_agent = "Colvane";
    // The whole request, connection included, ends within this time.
    std::chrono::milliseconds time_limit{30'000};
    // A transfer slower than `floor_bytes_per_second` on average over `floor_window` ends early.
    std::uint64_t floor_bytes_per_second = 1;
    std::chrono::seconds floor_window{30};
    // The error of a request that ran out of time or fell below the floor speed.
    std::string too_slow = "the server is too slow";
    // Set from another thread to end the request with `cancelled_message`.
    const std::atomic<bool>* cancel = nullptr;
};

inline constexpr std::string_view cancelled_message = "the update was cancelled";

struct HttpsAnswer {
    long status = 0;
    std::string body;
};

// GETs `url` and answers the status and body of any 2xx answer; other statuses are errors.
Result<HttpsAnswer> https_get(const std::string& url, const HttpsOptions& options);

// How a download goes: started (with the total size when the server says it), each received
// piece, finished.
struct DownloadProgress {
    enum class Kind { started, progress, finished } kind;
    std::optional<std::uint64_t> content_length;  // started only
    std::uint64_t chunk_length = 0;              // progress only
};

// GETs `url` into the file `target` (created or truncated), reporting progress as it goes. A
// download that ends early, answers a non-2xx status or exceeds the cap is an error.
Result<void> https_download(const std::string& url, const std::filesystem::path& target, const HttpsOptions& options,
                            const std::function<void(const DownloadProgress&)>& report);

}  // namespace colvane
