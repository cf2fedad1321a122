#pragma once
// The update feed: the release manifest served at each update endpoint, with its minisign
// signature beside it (the endpoint's address followed by ".minisig"), made with the release key
// over the manifest's exact bytes. The manifest is a JSON object:
//
//   {"version": "0.1.4", "notes": "...", "pub_date": "2026-12-01T00:00:00Z",
//    "created": "2026-12-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../colvane-0.1.4-linux-x86_64.tar.gz",
//                                   "file": "colvane-0.1.4-linux-x86_64.tar.gz",
//                                   "size": 31457280, "sha256": "<64 hex digits>",
//                                   "signature": "<base64 of the archive's .minisig file>"}}}
//
// `created` is when the manifest was made and signed. A feed is re-signed with a new `created`
// at least as often as installs accept (the updater's maximum feed age), so that whoever serves
// the feed cannot hold installs on an old release by answering an old manifest.
//
// The archive's own signature carries the trusted comment "colvane version=V file=F platform=P",
// which must name the offered version, file and platform.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/version.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

// One release's package for this build's platform.
struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    std::string signature;
};

// What a manifest says: its release, when it was made, and the package for the asked platform
// (none when the manifest has none).
struct Manifest {
    std::string version;
    std::chrono::sys_seconds created;
    std::optional<UpdateOffer> package;
};

// Reads a manifest's text; anything malformed is an error that says what.
Result<Manifest> read_manifest(std::string_view body, std::string_view target);

// The trusted comment an archive's signature must carry.
std::string archive_trusted_comment(std::string_view version, std::string_view file, std::string_view target);

// "YYYY-MM-DDTHH:MM:SSZ", the only form of time the feed uses, and back.
std::optional<std::chrono::sys_seconds> parse_utc_time(std::string_view text);
std::string utc_time_text(std::chrono::sys_seconds time);

// Fills the placeholders {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} of an
// endpoint address.
std::string fill_endpoint(std::string endpoint, std::string_view current_version, std::string_view target,
                          std::string_view arch, std::string_view bundle_type);

// What the page receives for an offer.
Json offer_json(const UpdateOffer& offer, std::string_view current_version);

}  // namespace colvane
