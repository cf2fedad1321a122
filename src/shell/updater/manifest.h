#pragma once
// The release manifest served at the update endpoints. "204 No Content" means there is no update;
// any other successful answer is a JSON object:
//
//   {"version": "0.1.4", "notes": "...", "pub_date": "2026-12-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../colvane-0.1.4-linux-x86_64.tar.gz",
//                                   "signature": "<base64 of the .minisig file>"}}}
#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/version.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

// A release newer than the running program, with this build's package.
struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// Reads one endpoint's answer: nothing when it is 204 or the release is not newer than `current`.
// A newer release without a package for `target` is an error, as is anything malformed.
Result<std::optional<UpdateOffer>> read_manifest(long status, std::string_view body, const Version& current,
                                                 std::string_view target);

// Fills the placeholders {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} of an
// endpoint address.
std::string fill_endpoint(std::string endpoint, std::string_view current_version, std::string_view target,
                          std::string_view arch, std::string_view bundle_type);

// What the page receives for an offer.
Json offer_json(const UpdateOffer& offer, std::string_view current_version);

}  // namespace colvane
