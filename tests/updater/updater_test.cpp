// The self-updater against a loopback HTTPS server (tests/updater/update_server.py) with a test
// certificate authority, and packages signed with keys made by Debian's minisign
// (make_release_fixtures.sh), both made fresh for the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/updater/install_tree.h"
#include "shell/updater/minisign.h"
#include "shell/updater/updater.h"

extern char** environ;

namespace colvane {
namespace {
namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string base64_of_file(const fs::path& path) {
    std::string text = read_text(path);
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) n |= static_cast<unsigned char>(text[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < text.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? digits[n & 63] : '=';
    }
    return out;
}

// The fixtures, the server and its address, shared by every test of the suite.
struct Release {
    fs::path dir;
    pid_t server = 0;
    std::string base;  // https://127.0.0.1:PORT
};
Release* release = nullptr;

class Updater : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        release = new Release;
        release->dir = fs::temp_directory_path() / ("colvane-updater-" + std::to_string(getpid()));
        fs::remove_all(release->dir);
        std::string make = std::string(COLVANE_TESTS_DIR) + "/updater/make_release_fixtures.sh " + release->dir.string();
        ASSERT_EQ(std::system(make.c_str()), 0);

        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = std::string(COLVANE_TESTS_DIR) + "/updater/update_server.py";
        const std::string cert = (release->dir / "server.pem").string(), key = (release->dir / "server.key").string();
        const std::string root = release->dir.string();
        const char* argv[] = {"/usr/bin/python3", script.c_str(), cert.c_str(), key.c_str(), root.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&release->server, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::FILE* port_line = fdopen(out[0], "r");
        char port[32] = "";
        ASSERT_NE(std::fgets(port, sizeof port, port_line), nullptr) << "the update server did not start";
        std::fclose(port_line);
        release->base = "https://127.0.0.1:" + std::string(port, std::strcspn(port, "\n"));
    }

    static void TearDownTestSuite() {
        if (release->server > 0) {
            kill(release->server, SIGTERM);
            waitpid(release->server, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(release->dir, ignored);
        delete release;
    }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = release->dir / "homes" / info->name();
        fs::remove_all(home);
        // The running program's per-user tree, version 0.1.3.
        root = home / "opt" / "colvane";
        write_text(root / program_file, "#!/bin/sh\necho 0.1.3\n");
        fs::permissions(root / program_file, fs::perms::owner_all);
        write_text(root / release_file, "version=0.1.3\ntarget=linux-x86_64\n");
    }

    void TearDown() override {
        std::error_code ignored;
        fs::permissions(home / "opt", fs::perms::owner_all, ignored);
        fs::remove_all(home, ignored);
    }

    // A manifest for `version` offering `package` (a path of the server) with a signature file.
    std::string publish(const std::string& name, const std::string& version, const std::string& package,
                        const std::string& signature_file) {
        Json manifest{{"version", version},
                      {"notes", "Faster merges"},
                      {"pub_date", "2026-12-01T00:00:00Z"},
                      {"platforms",
                       {{"linux-x86_64",
                         {{"url", release->base + package},
                          {"signature", base64_of_file(release->dir / signature_file)}}}}}};
        write_text(release->dir / "manifests" / name / "colvane/latest.json", manifest.dump());
        return release->base + "/files/manifests/" + name + "/colvane/latest.json";
    }

    UpdaterConfig config(std::vector<std::string> endpoints) const {
        UpdaterConfig c;
        c.endpoints = std::move(endpoints);
        c.public_key = base64_of_file(release->dir / "trusted.pub");
        c.ca_file = (release->dir / "ca.pem").string();
        c.current_version = "0.1.3";
        c.install_root = root;
        return c;
    }

    // The version the installed program reports.
    std::string installed_version() const {
        std::string text = read_text(root / program_file);
        return text.substr(text.rfind(' ') + 1, text.find('\n', text.rfind(' ')) - text.rfind(' ') - 1);
    }

    // Only the install tree is left in its folder: no staging folder stays behind.
    std::vector<std::string> beside_root() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.parent_path())) names.push_back(entry.path().filename());
        return names;
    }

    fs::path home, root;
};

struct Recorder {
    std::vector<Json> events;
    std::function<void(const DownloadProgress&)> sink() {
        return [this](const DownloadProgress& p) { events.push_back(download_event_json(p)); };
    }
};

TEST_F(Updater, CheckAnswersNothingFor204AndForReleasesThatAreNotNewer) {
    auto empty = check_for_update(config({release->base + "/empty/colvane/latest.json"}));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_FALSE(*empty);
    for (const char* version : {"0.1.3", "0.1.2", "0.1.3-rc.1"}) {
        auto same = check_for_update(config({publish("not-newer", version, "/files/update-0.1.4.tar.gz",
                                                     "update-0.1.4.tar.gz.minisig")}));
        ASSERT_TRUE(same) << same.error();
        EXPECT_FALSE(*same) << version;
    }
}

TEST_F(Updater, CheckFindsANewerReleaseTryingTheEndpointsInOrder) {
    std::string good = publish("newer", "0.1.4", "/files/update-0.1.4.tar.gz", "update-0.1.4.tar.gz.minisig");
    auto offer = check_for_update(config({"https://127.0.0.1:1/colvane/latest.json", good}));
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_TRUE(*offer);
    EXPECT_EQ((*offer)->version, "0.1.4");
    EXPECT_EQ((*offer)->notes, "Faster merges");
    EXPECT_EQ(offer_json(**offer, "0.1.3"),
              (Json{{"version", "0.1.4"}, {"currentVersion", "0.1.3"}, {"notes", "Faster merges"},
                    {"date", "2026-12-01T00:00:00Z"}}));
    // The first endpoint that answers decides, even when the second knows of a release.
    auto first = check_for_update(config({release->base + "/empty/colvane/latest.json", good}));
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first);
}

TEST_F(Updater, CheckFailuresSayWhy) {
    const std::string http = "http://127.0.0.1:8/colvane/latest.json";
    write_text(release->dir / "manifests/broken/colvane/latest.json", "{\"version\": ");
    write_text(release->dir / "manifests/other-target/colvane/latest.json",
               R"({"version": "0.2.0", "platforms": {"darwin-aarch64": {"url": "https://x/y", "signature": "s"}}})");
    struct Case {
        std::string endpoint, error;
    } cases[] = {
        {http, "refused to fetch " + http + ": only https addresses are allowed"},
        {"https://127.0.0.1:1/colvane/latest.json", "could not fetch https://127.0.0.1:1/colvane/latest.json: "},
        {release->base + "/to-http/manifests/broken/colvane/latest.json",
         "refused to follow " + release->base + "/to-http/manifests/broken/colvane/latest.json to an address that is not https"},
        {release->base + "/files/missing/colvane/latest.json",
         "could not fetch " + release->base + "/files/missing/colvane/latest.json: "},
        {release->base + "/files/manifests/broken/colvane/latest.json",
         release->base + "/files/manifests/broken/colvane/latest.json: the release manifest is not a JSON object"},
        {release->base + "/files/manifests/other-target/colvane/latest.json",
         release->base + "/files/manifests/other-target/colvane/latest.json: release 0.2.0 has no package for linux-x86_64"},
    };
    for (const auto& c : cases) {
        auto answer = check_for_update(config({c.endpoint}));
        ASSERT_FALSE(answer) << c.endpoint;
        EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    }
    // A redirect to another https address is followed.
    publish("moved", "0.1.4", "/files/update-0.1.4.tar.gz", "update-0.1.4.tar.gz.minisig");
    auto moved = check_for_update(config({release->base + "/to-https/manifests/moved/colvane/latest.json"}));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(*moved);
    // Both endpoints failing: both failures are named, in order.
    auto both = check_for_update(config({http, "https://127.0.0.1:1/colvane/latest.json"}));
    ASSERT_FALSE(both);
    EXPECT_NE(both.error().find("; could not fetch https://127.0.0.1:1/"), std::string::npos) << both.error();
}

TEST_F(Updater, DownloadsInPiecesVerifiesAndSwapsTheTree) {
    Recorder recorder;
    auto offer = check_for_update(
        config({publish("pieces", "0.1.4", "/files/update-0.1.4.tar.gz", "update-0.1.4.tar.gz.minisig")}));
    ASSERT_TRUE(offer && *offer);
    auto installed = download_and_install(config({}), **offer, recorder.sink());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed_version(), "0.1.4");
    EXPECT_EQ(beside_root(), std::vector<std::string>{"colvane"});

    const auto size = fs::file_size(release->dir / "update-0.1.4.tar.gz");
    ASSERT_GE(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", size}}}}));
    EXPECT_EQ(recorder.events.back(), (Json{{"event", "Finished"}}));
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < recorder.events.size(); ++i) {
        ASSERT_EQ(recorder.events[i]["event"], "Progress");
        received += recorder.events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, size);
}

TEST_F(Updater, InstallsADownloadWithoutLengthAndALegacySignature) {
    Recorder recorder;
    UpdateOffer offer{"0.1.4", "", "", release->base + "/nolength/update-0.1.4.tar.gz",
                      base64_of_file(release->dir / "update-0.1.4.tar.gz.legacy.minisig")};
    auto installed = download_and_install(config({}), offer, recorder.sink());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed_version(), "0.1.4");
    EXPECT_EQ(recorder.events.front(), (Json{{"event", "Started"}, {"data", Json::object()}}));
}

TEST_F(Updater, EveryBadPackageLeavesTheInstalledVersionAndSaysWhy) {
    const std::string package = release->base + "/files/update-0.1.4.tar.gz";
    const std::string signature = base64_of_file(release->dir / "update-0.1.4.tar.gz.minisig");
    // Another file's signature by the trusted key: the signature is well formed but does not match.
    const std::string other_file = base64_of_file(release->dir / "update-0.1.2.tar.gz.minisig");
    const auto other_key = parse_minisign_key(base64_of_file(release->dir / "other.pub"));
    const auto trusted_key = parse_minisign_key(base64_of_file(release->dir / "trusted.pub"));
    ASSERT_TRUE(other_key && trusted_key);
    struct Case {
        const char* what;
        UpdateOffer offer;
        std::string error;
        std::uint64_t cap = std::uint64_t(512) << 20;
    } cases[] = {
        {"bad signature", {"0.1.4", "", "", package, other_file}, "the update's signature does not verify"},
        {"wrong key",
         {"0.1.4", "", "", package, base64_of_file(release->dir / "update-0.1.4.tar.gz.wrong.minisig")},
         "the update is signed with key " + key_id_text(other_key->key_id) + ", not the trusted key " +
             key_id_text(trusted_key->key_id)},
        {"not a signature", {"0.1.4", "", "", package, "c2lnbmF0dXJl"}, "the update's signature is not a minisign signature"},
        {"downgrade",
         {"0.1.4", "", "", release->base + "/files/update-0.1.2.tar.gz", other_file},
         "the update package is damaged: it holds version 0.1.2, not the offered 0.1.4"},
        {"interrupted download", {"0.1.4", "", "", release->base + "/cut/update-0.1.4.tar.gz", signature},
         "could not fetch " + release->base + "/cut/update-0.1.4.tar.gz: "},
        {"plain http", {"0.1.4", "", "", "http://127.0.0.1:1/update.tar.gz", signature},
         "refused to fetch http://127.0.0.1:1/update.tar.gz: only https addresses are allowed"},
        {"too large", {"0.1.4", "", "", package, signature}, package + " is larger than the limit of 1000 bytes", 1000},
        {"too large, no length", {"0.1.4", "", "", release->base + "/nolength/update-0.1.4.tar.gz", signature},
         release->base + "/nolength/update-0.1.4.tar.gz is larger than the limit of 1000 bytes", 1000},
    };
    for (const auto& c : cases) {
        UpdaterConfig settings = config({});
        settings.max_package_bytes = c.cap;
        auto installed = download_and_install(settings, c.offer, [](const DownloadProgress&) {});
        ASSERT_FALSE(installed) << c.what;
        EXPECT_TRUE(installed.error().starts_with(c.error)) << c.what << ": " << installed.error();
        EXPECT_EQ(installed_version(), "0.1.3") << c.what;
        EXPECT_EQ(beside_root(), std::vector<std::string>{"colvane"}) << c.what;
    }
}

TEST_F(Updater, ADowngradeSignedAndLabelledAsItselfIsNeverInstalled) {
    // A validly signed old package offered under a newer version number in the manifest is refused
    // by the version inside the package; offered under its own number it is not offered at all.
    UpdateOffer offer{"0.1.2", "", "", release->base + "/files/update-0.1.2.tar.gz",
                      base64_of_file(release->dir / "update-0.1.2.tar.gz.minisig")};
    auto installed = download_and_install(config({}), offer, [](const DownloadProgress&) {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "the update holds version 0.1.2, which is not newer than the running one");
    EXPECT_EQ(installed_version(), "0.1.3");
}

TEST_F(Updater, ASystemInstallIsLeftToThePackageManager) {
    UpdateOffer offer{"0.1.4", "", "", release->base + "/files/update-0.1.4.tar.gz",
                      base64_of_file(release->dir / "update-0.1.4.tar.gz.minisig")};
    fs::remove(root / release_file);
    auto system = download_and_install(config({}), offer, [](const DownloadProgress&) {});
    ASSERT_FALSE(system);
    EXPECT_EQ(system.error(), "Colvane in " + root.string() +
                                  " was not installed from the update archive: update it with the system's package "
                                  "manager (apt)");

    write_text(root / release_file, "version=0.1.3\ntarget=linux-x86_64\n");
    if (geteuid() != 0) {  // root writes anywhere
        fs::permissions(root.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        auto locked = download_and_install(config({}), offer, [](const DownloadProgress&) {});
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error(), "cannot write to " + root.parent_path().string() +
                                      ": Permission denied (os error 13); update it with the system's package "
                                      "manager (apt)");
    }
    EXPECT_EQ(installed_version(), "0.1.3");
}

TEST_F(Updater, TheTrustedCommentIsCoveredByTheGlobalSignature) {
    const auto package = release->dir / "update-0.1.4.tar.gz";
    auto key = parse_minisign_key(base64_of_file(release->dir / "trusted.pub"));
    ASSERT_TRUE(key) << key.error();
    for (const char* file : {"update-0.1.4.tar.gz.minisig", "update-0.1.4.tar.gz.legacy.minisig"}) {
        auto signature = parse_minisign_signature(read_text(release->dir / file));  // plain text works too
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature->prehashed, std::string(file).find("legacy") == std::string::npos);
        EXPECT_EQ(signature->trusted_comment, "colvane 0.1.4");
        EXPECT_TRUE(verify_minisign(package, *signature, *key)) << file;
        signature->trusted_comment = "colvane 9.9.9";
        EXPECT_EQ(verify_minisign(package, *signature, *key),
                  Result<void>(fail("the update signature's trusted comment does not verify")));
    }
}

TEST(Version, PrecedenceFollowsSemanticVersioning) {
    // Each version sorts strictly before the next.
    const char* ordered[] = {"0.1.2",        "0.1.3-alpha",  "0.1.3-alpha.1", "0.1.3-alpha.beta", "0.1.3-beta",
                             "0.1.3-beta.2", "0.1.3-beta.11", "0.1.3-rc.1",   "0.1.3",            "0.1.10",
                             "0.2.0",        "1.0.0",         "10.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
        EXPECT_EQ(compare_versions(*a, *b), std::strong_ordering::less) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_EQ(compare_versions(*b, *a), std::strong_ordering::greater) << ordered[i + 1] << " > " << ordered[i];
    }
    EXPECT_EQ(compare_versions(*parse_version("0.1.3+build.7"), *parse_version("0.1.3")), std::strong_ordering::equal);
    for (const char* bad : {"", "0.1", "0.1.3.4", "v0.1.3", "01.1.3", "0.1.3-", "0.1.3-01", "0.1.x", "0.1.3+", " 0.1.3"}) {
        auto parsed = parse_version(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error(), "invalid version `" + std::string(bad) + "`");
    }
}

}  // namespace
}  // namespace colvane
