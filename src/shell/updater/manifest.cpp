/*
 * Turns the text of an update feed into checked values and builds the texts that go with it.
 * Reading runs from the outside in: the JSON object, its version and creation time, then the entry
 * for one platform, and it stops at the first problem with a message naming it. A platform without
 * an entry is a normal result, while an incomplete entry is an error. The time functions are
 * inverses for four-digit years, and the reader uses the strict parser for the creation time.
 */
#include "shell/updater/manifest.h"

#include <algorithm>
#include <cstdio>

namespace colvane {
namespace {

// A member that must be a string when present; absent reads as empty.
Result<std::string> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    // A JSON null counts as absent, so "notes": null and no notes at all give the same empty text.
    if (it == object.end() || it->is_null()) return std::string();
    if (!it->is_string()) return fail(std::string("the release manifest's `") + key + "` is not a text");
    return it->get<std::string>();
}

}  // namespace

Result<Manifest> read_manifest(std::string_view body, std::string_view target) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // line tests.
    Json manifest = Json::parse(body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return fail("the release manifest is not a JSON object");
    auto version_it = manifest.find("version");
    if (version_it == manifest.end() || !version_it->is_string()) {
        return fail("the release manifest has no `version`");
    }
    Manifest read;
    read.version = version_it->get<std::string>();
    // The parsed version is used only to refuse bad text; the manifest keeps the text as written.
    if (auto version = parse_version(read.version); !version) {
        return fail("the release manifest has an " + version.error());
    }
    auto created = optional_text(manifest, "created");
    if (!created) return fail(created.error());
    // A missing `created` arrives here as empty text and fails the length test of the parser, so
    // the member is required in effect.
    auto created_time = parse_utc_time(*created);
    if (!created_time) return fail("the release manifest has no `created` time of the form 2026-12-01T00:00:00Z");
    read.created = *created_time;

    auto notes = optional_text(manifest, "notes");
    if (!notes) return fail(notes.error());
    // Unlike `created`, this date is passed on as plain text and its form is not checked.
    auto date = optional_text(manifest, "pub_date");
    if (!date) return fail(date.error());

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) return fail("the release manifest has no `platforms`");
    auto platform = platforms->find(std::string(target));
    // The result then carries the version and time but no package, which callers must test for
    // before using it.
    if (platform == platforms->end()) return read;

    const auto bad_entry = [&] {
        return fail("the release manifest's entry for " + std::string(target) +
                    " needs a `url`, a `file`, a `size`, a `sha256` and a `signature`");
    };
    if (!platform->is_object()) return bad_entry();
    // Missing, non-text and empty members all read as nothing, so one test below covers the three
    // cases.
    const auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = platform->find(key);
        if (it == platform->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return {};
        return it->get<std::string>();
    };
    auto url = text("url"), file = text("file"), sha256 = text("sha256"), signature = text("signature");
    auto size = platform->find("size");
    // is_number_unsigned refuses -1, 1.5 and "100", so the later conversion to 64 bits neither
    // wraps nor rounds.
    if (!url || !file || !sha256 || !signature || size == platform->end() || !size->is_number_unsigned()) {
        return bad_entry();
    }
    // Capital digits are refused, which leaves each hash exactly one spelling.
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    if (sha256->size() != 64 || !std::all_of(sha256->begin(), sha256->end(), hex)) {
        return fail("the release manifest's `sha256` for " + std::string(target) + " is not 64 lower-case hex digits");
    }
    // Refuses names that would lead to another folder when joined to a path, such as "../x" or
    // "a/b.tar.gz".
    if (file->find('/') != std::string::npos || *file == "." || *file == "..") {
        return fail("the release manifest's `file` for " + std::string(target) + " is not a file name");
    }
    // The version is copied because the manifest keeps its own; the other texts are moved out and
    // must not be read after this.
    read.package = UpdateOffer{read.version,         std::move(*notes),  std::move(*date), std::move(*url),
                               std::move(*file),     size->get<std::uint64_t>(), std::move(*sha256),
                               std::move(*signature)};
    return read;
}

// The result has to match the signed comment byte for byte, so the order and the single spaces
// matter: "colvane version=0.1.4 file=a.tar.gz platform=linux-x86_64".
std::string archive_trusted_comment(std::string_view version, std::string_view file, std::string_view target) {
    return "colvane version=" + std::string(version) + " file=" + std::string(file) + " platform=" + std::string(target);
}

std::optional<std::chrono::sys_seconds> parse_utc_time(std::string_view text) {
    // 2026-12-01T00:00:00Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    // Reads digits only, so signs and spaces are refused. For "12" it goes from 0 to 1 to 1 * 10 +
    // 2 = 12; with at most four digits an int cannot overflow.
    const auto number = [&](std::size_t at, std::size_t length, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    // The fixed positions follow from the length test above. A leap second written as :60 is
    // refused.
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second) || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Catches days that the calendar lacks: 2026-02-30 and month 13 fail, 2028-02-29 passes.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

std::string utc_time_text(std::chrono::sys_seconds time) {
    // floor rounds down for times before 1970 as well: one second before the epoch falls on day -1
    // with 86399 seconds left, which prints as 1969-12-31T23:59:59Z.
    const auto days = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(days);
    const std::chrono::hh_mm_ss clock(time - days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// With target "linux", "/{{target}}/{{arch}}/{{target}}" becomes "/linux/{{arch}}/linux" in that
// target's pass. Unknown placeholders stay as they are.
std::string fill_endpoint(std::string endpoint, std::string_view current_version, std::string_view target,
                          std::string_view arch, std::string_view bundle_type) {
    const std::pair<std::string_view, std::string_view> fills[] = {{"{{current_version}}", current_version},
                                                                   {"{{target}}", target},
                                                                   {"{{arch}}", arch},
                                                                   {"{{bundle_type}}", bundle_type}};
    for (const auto& [placeholder, value] : fills) {
        // The search goes on behind the inserted value, so a value that contains its own
        // placeholder cannot make the loop endless.
        for (auto at = endpoint.find(placeholder); at != std::string::npos;
             at = endpoint.find(placeholder, at + value.size())) {
            endpoint.replace(at, placeholder.size(), value);
        }
    }
    return endpoint;
}

// The address, hash and signature of the offer are left out of what the page gets.
Json offer_json(const UpdateOffer& offer, std::string_view current_version) {
    return Json{{"version", offer.version},
                {"currentVersion", current_version},
                {"notes", offer.notes},
                {"date", offer.pub_date}};
}

}  // namespace colvane
