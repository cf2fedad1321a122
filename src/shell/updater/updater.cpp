/*
 * Turns the updater's configuration into an offer and, on request, an installed release, and gives
 * both to the page as a service. A check walks the endpoints: each manifest is fetched with its
 * signature, verified, parsed and dated, and the first one accepted decides. The service's install
 * call repeats that check, then downloads into a staging folder and compares size, hash and
 * signature before install_archive runs. The service's handlers share one State: its busy flag
 * admits one install at a time, and its cancel flag is passed down to the requests and tested
 * between steps.
 */
#include "shell/updater/updater.h"

#include <sodium.h>

#include <fstream>
#include <memory>

#include "lib/file_io.h"
#include "shell/updater/install_tree.h"
#include "shell/updater/minisign.h"

namespace colvane {
namespace {

using std::chrono::milliseconds;

// Cap on the body of a feed's ".minisig" answer, separate from the manifest's own limit.
constexpr std::uint64_t max_signature_bytes = 4096;

// Splits at the first dash: "linux-x86_64" gives "x86_64". A target without a dash is returned
// whole.
std::string arch_of(std::string_view target) {
    auto dash = target.find('-');
    return std::string(dash == std::string_view::npos ? target : target.substr(dash + 1));
}

// Rounds up, so a limit below one second is not shown as "0 s": 1500 ms gives "2 s", 30000 ms
// gives "30 s".
std::string seconds_text(milliseconds time) { return std::to_string((time.count() + 999) / 1000) + " s"; }

// Only whole days are shown as days: 2592000 s gives "30 days", while 90000 s stays "90000 s".
std::string age_text(std::chrono::seconds age) {
    constexpr std::int64_t day = 24 * 60 * 60;
    if (age.count() % day == 0) return std::to_string(age.count() / day) + " days";
    return std::to_string(age.count()) + " s";
}

// Sets what the feed and package requests have in common. Each caller still has to add its own
// time limit and the message for exceeding it.
HttpsOptions https_options(const UpdaterConfig& config, std::uint64_t max_bytes, const std::atomic<bool>* cancel) {
    HttpsOptions options;
    options.ca_file = config.ca_file;
    options.max_bytes = max_bytes;
    options.user_agent = "Colvane/" + config.current_version;
    options.cancel = cancel;
    return options;
}

// The creation time of the newest feed this install accepted, if it keeps one.
std::optional<std::chrono::sys_seconds> newest_seen(const UpdaterConfig& config) {
    // No configured file, an unreadable file and a text that is not a time all give nothing, which
    // makes fetch_feed skip its comparison with earlier feeds.
    if (config.feed_seen_file.empty()) return std::nullopt;
    auto text = read_whole_file(config.feed_seen_file);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return parse_utc_time(*text);
}

// Moves the kept time forward only: an equal or older feed leaves the file as it is. The newline
// written here is what newest_seen strips before parsing.
void remember_seen(const UpdaterConfig& config, std::chrono::sys_seconds created) {
    if (config.feed_seen_file.empty()) return;
    if (auto seen = newest_seen(config); seen && *seen >= created) return;
    // Not being able to keep it only weakens the next check, which still checks the feed's age.
    if (create_folder_all(config.feed_seen_file.parent_path())) {
        (void)write_file_atomically(config.feed_seen_file, utc_time_text(created) + "\n");
    }
}

// One endpoint's feed: the manifest and its signature, fetched within the manifest time limit,
// the signature verified over the manifest's bytes, the manifest read and its age checked.
Result<Manifest> fetch_feed(const UpdaterConfig& config, const std::string& url, const MinisignKey& key,
                            const std::atomic<bool>* cancel) {
    // One deadline covers both requests. With a 30 s limit, a manifest that took 12 s leaves 18 s
    // for the signature.
    const auto deadline = std::chrono::steady_clock::now() + config.manifest_time_limit;
    // Must be called anew right before each request, because the remaining time is computed at the
    // call. It is kept at 1 ms or more, so a passed deadline never becomes a zero or negative
    // limit.
    const auto options = [&](std::uint64_t max_bytes) {
        auto o = https_options(config, max_bytes, cancel);
        o.time_limit = std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(
                                                     deadline - std::chrono::steady_clock::now()));
        o.too_slow = url + ": the update feed did not answer within " + seconds_text(config.manifest_time_limit);
        return o;
    };
    auto answer = https_get(url, options(config.max_manifest_bytes));
    if (!answer) return fail(answer.error());
    if (answer->status != 200) {
        return fail(url + ": answered HTTP status " + std::to_string(answer->status) +
                    " instead of a signed release manifest");
    }
    auto signature_text = https_get(url + ".minisig", options(max_signature_bytes));
    if (!signature_text) return fail(url + ": the update feed is not signed: " + signature_text.error());
    auto signature = parse_minisign_signature(signature_text->body, "update feed");
    if (!signature) return fail(url + ": " + signature.error());
    // Verified over the exact bytes received and before read_manifest, so that nothing in an
    // unsigned manifest is interpreted.
    if (auto verified = verify_minisign_bytes(answer->body, *signature, key, "update feed"); !verified) {
        return fail(url + ": " + verified.error());
    }
    auto manifest = read_manifest(answer->body, config.target);
    if (!manifest) return fail(url + ": " + manifest.error());

    const std::string out_of_date = url + ": the update feed is out of date: it was made on " +
                                    utc_time_text(manifest->created);
    // A feed exactly as old as the limit still passes; only an older one is refused.
    if (config.now() - manifest->created > config.max_feed_age) {
        return fail(out_of_date + ", more than " + age_text(config.max_feed_age) + " ago");
    }
    // Guards against an older, validly signed feed being served again. An equal time must pass,
    // since the same feed is read again when the install call repeats the check.
    if (auto seen = newest_seen(config); seen && manifest->created < *seen) {
        return fail(out_of_date + ", before the feed of " + utc_time_text(*seen) + " that this install already read");
    }
    return manifest;
}

// Hashes the file in 64 KiB pieces, so memory use does not grow with the package, and returns
// lower-case hex, which the caller compares with the announced text as it stands.
Result<std::string> sha256_of_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read the downloaded update");
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> piece(1 << 16);
    // The last, short read puts the stream in a failed state but still delivers bytes, hence the
    // gcount test. For 150000 bytes the pieces are 65536, 65536 and 18928, and the next read ends
    // the loop.
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // The loop ends the same way at the end of the file and on a read error; only the latter sets
    // bad().
    if (in.bad()) return fail("cannot read the downloaded update");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Whole MiB, rounded down, from 1 MiB up: 1572864 gives "1 MiB". Smaller sizes are given in bytes.
std::string size_text(std::uint64_t bytes) {
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

// Runs the checks that need no download first, then those on the downloaded file, from the cheap
// size comparison to the signature. Each failure returns before install_archive is reached.
Result<void> download_verify_install(const UpdaterConfig& config, const Version& current, const UpdateOffer& offer,
                                     const std::function<void(const DownloadProgress&)>& report,
                                     const std::atomic<bool>* cancel) {
    auto key = parse_minisign_key(config.public_key);
    if (!key) return fail(key.error());
    auto signature = parse_minisign_signature(offer.signature);
    if (!signature) return fail(signature.error());
    // The signed comment binds the archive to the release, file and platform it is offered as.
    const std::string comment = archive_trusted_comment(offer.version, offer.file, config.target);
    // At this point the comment is only text from the offer. It is verify_minisign, after the
    // download, that proves it was signed, so both steps are needed for the binding to hold.
    if (signature->trusted_comment != comment) {
        return fail("the update's signature is for `" + signature->trusted_comment + "`, not `" + comment + "`");
    }
    if (offer.size > config.max_package_bytes) {
        return fail("the update is " + size_text(offer.size) + ", more than the limit of " +
                    size_text(config.max_package_bytes));
    }
    // Refused before anything is downloaded: a system install is updated by its package manager.
    if (auto replaceable = check_replaceable(config.install_root); !replaceable) return replaceable;

    // Has to stay in scope until install_archive returns, as the package lies in this folder and
    // the installation is given its path.
    auto staging = make_staging_folder(config.install_root);
    if (!staging) return fail(staging.error());
    const auto package = staging->path() / "package.tar.gz";
    auto options = https_options(config, offer.size, cancel);
    // At least 1, because the time limit below divides by it.
    const auto floor = std::max<std::uint64_t>(1, config.floor_bytes_per_second);
    // The window plus the time the announced size takes at the slowest allowed speed: 48 MiB at 16
    // KiB/s is 3072 s, and with a 30 s window 3102 s in all.
    options.time_limit = config.floor_window + milliseconds(offer.size * 1000 / floor);
    options.floor_bytes_per_second = floor;
    options.floor_window = config.floor_window;
    options.too_slow = "the download is too slow: " + offer.url + " sent less than " +
                       (floor >= 1024 ? std::to_string(floor / 1024) + " KiB/s" : std::to_string(floor) + " bytes/s");
    if (auto downloaded = https_download(offer.url, package, options, report); !downloaded) return downloaded;

    std::error_code ec;
    // A size that cannot be read counts as a mismatch and is reported as 0 bytes.
    if (auto size = std::filesystem::file_size(package, ec); ec || size != offer.size) {
        return fail("the downloaded update is " + std::to_string(ec ? 0 : size) + " bytes, not the announced " +
                    std::to_string(offer.size));
    }
    auto sha256 = sha256_of_file(package);
    if (!sha256) return fail(sha256.error());
    if (*sha256 != offer.sha256) return fail("the downloaded update's SHA-256 is not the one the update feed announced");
    if (auto verified = verify_minisign(package, *signature, *key); !verified) return verified;
    // The last point where a cancel takes effect: install_archive is not given the flag, so a
    // replacement that has begun is not stopped by it.
    if (cancel != nullptr && *cancel) return fail(std::string(cancelled_message));
    return install_archive(package, staging->path(), config.install_root, offer.version, current, config.target);
}

}  // namespace

// The first accepted feed that is not newer, or that has a package, ends the search; later
// endpoints are asked only after a failure.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config, const std::atomic<bool>* cancel) {
    auto current = parse_version(config.current_version);
    if (!current) return fail(current.error());
    auto key = parse_minisign_key(config.public_key);
    if (!key) return fail(key.error());
    if (config.endpoints.empty()) return fail("no update endpoint is configured");
    std::string failures;
    for (const auto& endpoint : config.endpoints) {
        std::string url = fill_endpoint(endpoint, config.current_version, config.target, arch_of(config.target), "tar.gz");
        auto manifest = fetch_feed(config, url, *key, cancel);
        if (manifest) {
            // Kept as soon as the feed is accepted, even when its release is not newer or has no
            // package for this target.
            remember_seen(config, manifest->created);
            if (compare_versions(*parse_version(manifest->version), *current) <= 0) return std::nullopt;
            if (manifest->package) return manifest->package;
            // Turned into a failure so that the next endpoint is tried and the reason appears in
            // the joined error.
            manifest = fail(url + ": release " + manifest->version + " has no package for " + config.target);
        }
        // A cancelled request comes back as an ordinary failure. Without this test the loop would
        // go on to the next endpoint and report a list of failures instead of the cancellation.
        if (cancel != nullptr && *cancel) return fail(std::string(cancelled_message));
        failures += (failures.empty() ? "" : "; ") + manifest.error();
    }
    return fail(failures);
}

Result<void> download_and_install(const UpdaterConfig& config, const UpdateOffer& offer,
                                  const std::function<void(const DownloadProgress&)>& report,
                                  const std::atomic<bool>* cancel) {
    if (auto system = system_install_message(config.install_root)) return fail(*system);
    auto current = parse_version(config.current_version);
    if (!current) return fail(current.error());
    // Kept in a variable so that the clean-up below runs after success and failure alike, once the
    // staging object of this call is gone.
    auto installed = download_verify_install(config, *current, offer, report, cancel);
    // Also what an earlier, interrupted update left.
    remove_leftover_staging(config.install_root);
    return installed;
}

Json download_event_json(const DownloadProgress& progress) {
    switch (progress.kind) {
        case DownloadProgress::Kind::started: {
            Json data = Json::object();
            // Left out, not set to zero, when the server gave no length.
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
    // Held by shared pointer in the handlers, so it outlives this function. Page calls run on
    // worker threads of their own, so the flags are atomic and the configuration is const.
    struct State {
        const UpdaterConfig config;
        std::atomic<bool> busy = false;
        std::atomic<bool> cancel = false;
    };
    auto state = std::make_shared<State>(std::move(config));
    const auto& root = state->config.install_root;
    // Clean-up is limited to a tree that holds the release file and is not a system install, so
    // other folders are left untouched.
    if (!root.empty() && !system_install_message(root) && std::filesystem::exists(root / release_file)) {
        remove_leftover_staging(root);
    }
    return Service{
        "updater",
        {{"check",
          [state](const Json&) -> Result<Json> {
              // Passes no cancel flag and does not look at busy: a plain check can run beside an
              // install, and "cancel" does not end it.
              auto offer = check_for_update(state->config);
              if (!offer) return fail(offer.error());
              if (!*offer) return Json(nullptr);
              return offer_json(**offer, state->config.current_version);
          }},
         {"download_and_install",
          [state, emit](const Json& args) -> Result<Json> {
              auto wanted = string_argument(args, "updater.download_and_install", "version");
              if (!wanted) return fail(wanted.error());
              // Claims the flag in one step, so of two simultaneous calls one gets the error. That
              // return comes before Release exists and so leaves the running install's flag set.
              if (state->busy.exchange(true)) return fail("an update is already being installed");
              // Clears busy on every way out, exceptions included; otherwise one failed install
              // would block all later ones.
              struct Release {
                  std::atomic<bool>& flag;
                  ~Release() { flag = false; }
              } release{state->busy};
              // An earlier cancelled install leaves the flag set. It is reset only after busy is
              // claimed, so a refused second call cannot undo a cancel meant for the running
              // install.
              state->cancel = false;
              // The page sends only a version; address, hash and signature come from a freshly
              // verified feed.
              auto offer = check_for_update(state->config, &state->cancel);
              if (!offer) return fail(offer.error());
              if (!*offer) return fail("version " + *wanted + " is no longer offered");
              // If the page showed 2.1.0 and the feed now offers 2.2.0, the call fails, so nothing
              // is installed that the user did not pick.
              if ((*offer)->version != *wanted) {
                  return fail("version " + *wanted + " is no longer offered (the newest is " + (*offer)->version + ")");
              }
              auto installed = download_and_install(
                  state->config, **offer,
                  [&](const DownloadProgress& progress) {
                      emit(Json{{"event", update_event_name}, {"payload", download_event_json(progress)}});
                  },
                  &state->cancel);
              if (!installed) return fail(installed.error());
              return Json(nullptr);
          }},
         {"cancel",
          [state](const Json&) -> Result<Json> {
              // Only sets the flag and answers at once; the running install notices it later and
              // reports the cancellation in its own answer.
              if (state->busy) state->cancel = true;
              return Json(nullptr);
          }},
         {"system_install", [state](const Json&) -> Result<Json> {
              auto message = system_install_message(state->config.install_root);
              return message ? Json(*message) : Json(nullptr);
          }}}};
}

}  // namespace colvane
