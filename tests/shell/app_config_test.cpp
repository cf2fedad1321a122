// The built-in configuration and the embedded page's lookup.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/app_config.h"
#include "types/json.h"

namespace colvane {
namespace {

// Checks that valid updater settings build the configuration, that broken parts are refused with a
// specific message, and that embedded files are found by path and unpacked to their original text.
// Two texts are compressed when the program starts and listed in a table that points into the
// compressed buffers, so texts, buffers and table must stay declared in that order. The lookup and
// damage tests read the table or its data; the configuration tests pass it on with settings that
// differ from the valid ones in one place.
std::vector<unsigned char> brotli(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    std::size_t size = out.size();
    // The size goes in as the buffer's capacity and comes back as the number of bytes written,
    // which is why the vector is cut to it afterwards.
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

const std::string index_html = "<!doctype html><title>Colvane</title>";
const std::string script = std::string(5000, 'x') + "console.log(1)";
const std::vector<unsigned char> index_data = brotli(index_html);
const std::vector<unsigned char> script_data = brotli(script);

// Each entry carries the compressed length and then the unpacked length, 5014 bytes for the
// script. The script comes first because a later test takes a span of one entry to get a page
// without an index.
const EmbeddedFile page[] = {
    {"assets/index.js", "text/javascript; charset=utf-8", script_data.data(), script_data.size(), script.size()},
    {"index.html", "text/html; charset=utf-8", index_data.data(), index_data.size(), index_html.size()},
};

UpdaterSettings good_updater() {
    return {{"https://cdn.example.com/colvane/latest.json", "https://updates.example.com/colvane/latest.json"},
            std::string(148, 'A') + "Cg=="};
}

std::string error_of(const Result<AppConfig>& config) { return config ? "(built)" : config.error(); }

TEST(EmbeddedPage, ServesIndexAtTheRootAndFilesByPath) {
    for (const char* path : {"", "/", "index.html", "/index.html"}) {
        const EmbeddedFile* file = find_page_file(page, path);
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(decompress(*file), index_html);
    }
    const EmbeddedFile* js = find_page_file(page, "/assets/index.js");
    ASSERT_NE(js, nullptr);
    EXPECT_EQ(js->content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(decompress(*js), script);
    // Matching is exact: a folder name, a parent step and a different letter case all find
    // nothing.
    for (const char* path : {"/missing.js", "/assets", "/../index.html", "/ASSETS/index.js"}) {
        EXPECT_EQ(find_page_file(page, path), nullptr) << path;
    }
}

TEST(EmbeddedPage, DamagedDataIsAnError) {
    // Half of the compressed stream, with the full unpacked size still declared. The vector must
    // outlive the entry, which holds a bare pointer into it.
    std::vector<unsigned char> cut(script_data.begin(), script_data.begin() + script_data.size() / 2);
    EmbeddedFile damaged{"assets/index.js", "text/javascript", cut.data(), cut.size(), script.size()};
    EXPECT_EQ(decompress(damaged), Result<std::string>(fail("the embedded file assets/index.js is damaged")));
    // The stream is intact here and the declared size is one byte too large, so decoding without
    // an error is not enough: the lengths must agree too.
    EmbeddedFile wrong_size{"index.html", "text/html", index_data.data(), index_data.size(), index_html.size() + 1};
    EXPECT_EQ(decompress(wrong_size), Result<std::string>(fail("the embedded file index.html is damaged")));
}

TEST(AppConfig, BuiltInIdentityAndWindow) {
    auto config = build_app_config(page, good_updater());
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->identity.product_name, "Colvane");
    // One version everywhere: the build's project version and the page's package version.
    EXPECT_EQ(config->identity.version, COLVANE_PROJECT_VERSION);
    std::ifstream package(std::string(COLVANE_TESTS_DIR) + "/../ui/package.json");
    ASSERT_TRUE(package.good());
    EXPECT_EQ(config->identity.version, Json::parse(package).at("version").get<std::string>());
    EXPECT_EQ(config->identity.identifier, "com.colvane.app");
    EXPECT_EQ(config->identity.description, "Colvane \xE2\x80\x94 Excel/CSV/TSV file merger");
    EXPECT_EQ(config->window.label, "main");
    EXPECT_EQ(config->window.title, "Colvane");
    EXPECT_EQ(std::pair(config->window.width, config->window.height), std::pair(1600, 600));
    EXPECT_EQ(std::pair(config->window.min_width, config->window.min_height), std::pair(200, 100));
}

TEST(AppConfig, RefusesAPageWithoutIndexAndMisformedUpdaterSettings) {
    EXPECT_EQ(error_of(build_app_config(std::span(page, 1), good_updater())), "the embedded page has no index.html");

    auto http = good_updater();
    http.endpoints[1] = "http://updates.example.com/colvane/latest.json";
    EXPECT_EQ(error_of(build_app_config(page, http)),
              "updater endpoint is not an https address of /colvane/latest.json: http://updates.example.com/colvane/latest.json");

    auto other_path = good_updater();
    other_path.endpoints[0] = "https://cdn.example.com/latest.json";
    EXPECT_EQ(error_of(build_app_config(page, other_path)),
              "updater endpoint is not an https address of /colvane/latest.json: https://cdn.example.com/latest.json");

    auto one = good_updater();
    one.endpoints.pop_back();
    EXPECT_EQ(error_of(build_app_config(page, one)), "the updater needs two endpoints");

    // After the empty key, 151 and 153 characters are not multiples of four. The last three keys
    // are 152 long and fail on content: a character outside the alphabet, data after padding, and
    // padding split by a letter.
    for (std::string key : {std::string(), std::string(151, 'A'), std::string(153, 'A'), std::string(151, 'A') + "!",
                            std::string(148, 'A') + "=AAA", std::string(148, 'A') + "A=A="}) {
        auto bad_key = good_updater();
        bad_key.public_key = key;
        EXPECT_EQ(error_of(build_app_config(page, bad_key)), "the updater public key is not base64 text") << key;
    }
    // minisign writes the key ID in the comment without leading zeros, so a key file can be
    // shorter than the usual 152 characters of base64.
    for (std::string key : {std::string(148, 'A'), std::string(144, 'A') + "AA==", std::string(148, 'A') + "AAA="}) {
        // Lengths 148, 148 and 152, with no, two and one padding signs, all pass, so the check
        // must not demand one fixed length.
        auto short_key = good_updater();
        short_key.public_key = key;
        EXPECT_EQ(error_of(build_app_config(page, short_key)), "(built)") << key;
    }
}

}  // namespace
}  // namespace colvane
