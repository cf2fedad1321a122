/*
 * Fetches https addresses with libcurl, into memory or into a file. Both public functions give a
 * Transfer a sink for the data and hand it to perform(), which sets up one handle, runs it and
 * turns the outcome into a status or a message. While it runs, libcurl calls back on the same
 * thread: on_data() keeps the size limit and feeds the sink, and on_tick() watches the cancel
 * flag.
 */
#include "shell/updater/https_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace colvane {
namespace {

bool curl_ready() {
    // Runs once per process, at the first request; a failure is remembered and not tried again.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool is_https(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
}

std::string size_text(std::uint64_t bytes) {
    // Whole MiB, rounded down: 5000000 bytes read as "4 MiB".
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

// What the write callback sees of one transfer.
struct Transfer {
    CURL* curl = nullptr;
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;
    bool too_large = false;
    bool started = false;
    std::function<bool(const char*, std::size_t)> sink;  // false: stop the transfer
    const std::function<void(const DownloadProgress&)>* report = nullptr;

    // Reports the start once, at the first data or, for an empty body, after the transfer. It
    // needs the handle, so it may run only inside perform(). The length is left out when the
    // server gave none.
    void start() {
        if (started) return;
        started = true;
        if (!report) return;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        DownloadProgress event{DownloadProgress::Kind::started};
        if (length >= 0) event.content_length = static_cast<std::uint64_t>(length);
        (*report)(event);
    }
};

std::size_t on_data(char* data, std::size_t, std::size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->start();
    // Needed besides curl's own limit, because a server need not announce a length. The chunk that
    // would pass the limit is not written at all.
    if (transfer->received + size > transfer->max_bytes) {
        transfer->too_large = true;
        return 0;
    }
    transfer->received += size;
    // Answering fewer bytes than were given makes libcurl stop with a write error.
    if (!transfer->sink(data, size)) return 0;
    // Carries the size of this chunk, not the total so far.
    if (transfer->report) (*transfer->report)(DownloadProgress{DownloadProgress::Kind::progress, {}, size});
    return size;
}

// Called by libcurl about once a second, also while nothing arrives: ends a cancelled transfer.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Runs one GET of `url` through `transfer`; answers the HTTP status.
Result<long> perform(const std::string& url, const HttpsOptions& options, Transfer& transfer) {
    if (!is_https(url)) return fail("refused to fetch " + url + ": only https addresses are allowed");
    if (!curl_ready()) return fail("the network library could not start");
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return fail("the network library could not start");
    char error[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    transfer.curl = c;
    transfer.max_bytes = options.max_bytes;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are held to https as well; one that leads elsewhere ends in the
    // unsupported-protocol error handled below.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    // A status of 400 or more fails without its body reaching the sink, so an error page does not
    // end up in the target file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A stalled or dripping server ends the transfer instead of keeping the update waiting for ever.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, options.time_limit.count())));
    // For libcurl 0 means no limit, so this and the two other time settings are raised to at least
    // 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<std::uint64_t>(1, options.floor_bytes_per_second)));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::int64_t>(1, options.floor_window.count())));
    // libcurl calls on_tick() only with progress turned on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_tick);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(c);
    // Comes before the general error case, since a stop by on_data() would otherwise read as a
    // plain write error.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return fail(url + " is larger than the limit of " + size_text(options.max_bytes));
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return fail(std::string(cancelled_message));
    if (code == CURLE_OPERATION_TIMEDOUT) return fail(options.too_slow);
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        return fail("refused to follow " + url + " to an address that is not https");
    }
    if (code != CURLE_OK) {
        std::string cause = error[0] != '\0' ? error : curl_easy_strerror(code);
        return fail("could not fetch " + url + ": " + cause);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Catches what curl lets through, such as a 304 or a redirect without an address.
    if (status < 200 || status > 299) return fail("could not fetch " + url + ": HTTP status " + std::to_string(status));
    transfer.start();
    return status;
}

}  // namespace

Result<HttpsAnswer> https_get(const std::string& url, const HttpsOptions& options) {
    HttpsAnswer answer;
    Transfer transfer;
    transfer.sink = [&answer](const char* data, std::size_t size) {
        answer.body.append(data, size);
        return true;
    };
    auto status = perform(url, options, transfer);
    if (!status) return fail(status.error());
    answer.status = *status;
    return answer;
}

// Opening the target empties it, and a failed transfer leaves there what was written so far. Only
// a transfer that ran to its end is reported as finished.
Result<void> https_download(const std::string& url, const std::filesystem::path& target, const HttpsOptions& options,
                            const std::function<void(const DownloadProgress&)>& report) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(target.c_str(), "wb"), std::fclose);
    if (!file) return fail("cannot write the download to " + target.string());
    Transfer transfer;
    transfer.report = &report;
    transfer.sink = [&file](const char* data, std::size_t size) {
        return std::fwrite(data, 1, size, file.get()) == size;
    };
    auto status = perform(url, options, transfer);
    if (!status) return fail(status.error());
    // Brings out errors for data still in the buffer, such as a full disk, before success is
    // reported.
    if (std::fflush(file.get()) != 0) return fail("cannot write the download to " + target.string());
    report(DownloadProgress{DownloadProgress::Kind::finished});
    return {};
}

}  // namespace colvane
