// The self-updater against a loopback HTTPS server (tests/updater/update_server.py) with a test
// certificate authority, and feeds and packages signed with keys made by Debian's minisign
// (make_release_fixtures.sh), both made fresh for the run. The attacks an update must withstand
// are tables of cases: each must be refused with a message naming its cause, and leave the
// installed tree working with nothing beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <thread>

#include "shell/updater/archive_check.h"
#include "shell/updater/install_tree.h"
#include "shell/updater/minisign.h"
#include "shell/updater/updater.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the update
// server inherits the environment of the tests.
extern char** environ;

namespace colvane {
namespace {
namespace fs = std::filesystem;

// Reads bytes without any conversion, so it serves archives as well as text. A file that cannot be
// opened gives an empty string and no error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the folders on the way, so callers can name a deep path directly, and replaces a file
// that is already there. The stream is a temporary, so the file is flushed and closed before the
// function returns.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Encodes a whole key or signature file, comment lines included, which is the form the updater's
// configuration and the feed carry. Three bytes make 24 bits, written as four digits of 6 bits; a
// short last group is filled up with `=`. The single byte "M" (0x4D) gives the digits 19 and 16,
// so "TQ==".
std::string base64_of_file(const fs::path& path) {
    std::string text = read_text(path);
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        // Without the cast a byte from 0x80 up could be negative as a char, and its sign bits
        // would spoil the other digits of the group.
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

// Answers the digest in lower-case hexadecimal, two digits a byte with the high half first: 0xAF
// becomes "af". offer_of announces this text in the feed.
std::string sha256_of(const fs::path& path) {
    const std::string bytes = read_text(path);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string hex;
    for (unsigned char b : digest) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

// Runs the program and answers the first line it prints, without the line break. A program that is
// missing or prints nothing gives an empty string, so a broken install shows up as a wrong version
// in the comparison.
std::string run_program(const fs::path& program) {
    // The deleter is pclose, which also waits for the child, so no return path leaves a process
    // behind.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(popen(program.c_str(), "r"), pclose);
    if (!out) return "";
    char line[256] = "";
    if (!std::fgets(line, sizeof line, out.get())) return "";
    return std::string(line, std::strcspn(line, "\n"));
}

// Cut to whole seconds because the feed's times are written without fractions; a finer time would
// not compare equal after passing through the text.
std::chrono::sys_seconds now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

// The fixtures, the server and its address, shared by every test of the suite.
struct Release {
    fs::path dir;
    // Stays 0 until posix_spawn fills it in. TearDownTestSuite tests for that, because kill with
    // process id 0 would signal the whole process group of the tests.
    pid_t server = 0;
    std::string base;  // https://127.0.0.1:PORT
};
// Made in SetUpTestSuite and deleted in TearDownTestSuite, so only tests of the Updater fixture
// may use it; the plain TEST cases in this file do without.
Release* release = nullptr;

// Fixtures and server are made once for the suite, while each test gets its own home folder with a
// small installed program of version 0.1.3. The usual path is offer_of, which describes an
// archive, then publish, which puts that offer into a signed feed and answers its address, then
// config, which points the updater at the address and at this test's tree.
class Updater : public ::testing::Test {
protected:
    // The order matters: the script makes the certificate and key that the server is started with,
    // and the server then reports its port through a pipe. The ASSERT macros return from this
    // function at once, so a failed step skips the rest.
    static void SetUpTestSuite() {
        release = new Release;
        // The process id keeps test processes that run at the same time apart. A folder left by an
        // earlier process with the same id is removed first.
        release->dir = fs::temp_directory_path() / ("colvane-updater-" + std::to_string(getpid()));
        fs::remove_all(release->dir);
        std::string make = std::string(COLVANE_TESTS_DIR) + "/updater/make_release_fixtures.sh " + release->dir.string();
        ASSERT_EQ(std::system(make.c_str()), 0);

        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, which is how its port
        // reaches this process. The child has no use for the read end and closes it.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = std::string(COLVANE_TESTS_DIR) + "/updater/update_server.py";
        // These strings have names because argv holds only pointers into them, and they must live
        // until posix_spawn has returned.
        const std::string cert = (release->dir / "server.pem").string(), key = (release->dir / "server.key").string();
        const std::string root = release->dir.string();
        const char* argv[] = {"/usr/bin/python3", script.c_str(), cert.c_str(), key.c_str(), root.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&release->server, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its own copy of the write end. Otherwise a server that dies
        // before printing would never cause an end of file, and the fgets below would wait for
        // ever.
        close(out[1]);
        std::FILE* port_line = fdopen(out[0], "r");
        char port[32] = "";
        // Blocks until the server has printed its first line, so no test begins before the address
        // is known.
        ASSERT_NE(std::fgets(port, sizeof port, port_line), nullptr) << "the update server did not start";
        // Closes the descriptor out[0] as well, since fdopen took it over.
        std::fclose(port_line);
        release->base = "https://127.0.0.1:" + std::string(port, std::strcspn(port, "\n"));
    }

    static void TearDownTestSuite() {
        if (release->server > 0) {
            kill(release->server, SIGTERM);
            // Waits until the server has really ended, so that it is no longer using the folder
            // removed next and does not stay as a zombie.
            waitpid(release->server, nullptr, 0);
        }
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // fail the suite.
        std::error_code ignored;
        fs::remove_all(release->dir, ignored);
        delete release;
    }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named after the test, so tests do not see each other's install tree or feed mark.
        home = release->dir / "homes" / info->name();
        fs::remove_all(home);
        // The running program's per-user tree, version 0.1.3.
        root = home / "opt" / "colvane";
        // A shell script stands in for the program. It can really be run, so installed_version
        // tests a working file and not merely its presence; for that it needs the execute
        // permission set on the next line.
        write_text(root / program_file, "#!/bin/sh\necho 0.1.3\n");
        fs::permissions(root / program_file, fs::perms::owner_all);
        // This file marks the tree as installed from an update archive. Without it the updater
        // refuses to touch the tree, as ASystemInstallIsLeftToThePackageManager shows.
        write_text(root / release_file, "version=0.1.3\ntarget=linux-x86_64\n");
    }

    void TearDown() override {
        std::error_code ignored;
        // One test takes the write permission away from this folder. It has to come back first, or
        // the tree inside could not be deleted.
        fs::permissions(home / "opt", fs::perms::owner_all, ignored);
        fs::remove_all(home, ignored);
    }

    // An offer of the archive `archive` (a file of the fixtures) served under `mode` ("/files",
    // "/drip"...), with the signature file `signature_file`, as the feed would describe it.
    UpdateOffer offer_of(const std::string& mode, const std::string& archive,
                         const std::string& signature_file = "", const std::string& version = "0.1.4") const {
        // Size, hash and signature are taken from the real files, so an offer is consistent until
        // a test changes it. `version` is only the label of the offer and need not match what the
        // archive holds. Without a `signature_file` the archive's own `.minisig` is used.
        const fs::path file = release->dir / archive;
        return UpdateOffer{version,
                           "Faster merges",
                           "2026-12-01T00:00:00Z",
                           release->base + mode + "/" + archive,
                           archive,
                           fs::file_size(file),
                           sha256_of(file),
                           base64_of_file(release->dir / (signature_file.empty() ? archive + ".minisig" : signature_file))};
    }

    // Writes the manifest `manifest` as feed `name`, signed with `key` ("trusted", "other", or ""
    // for no signature); answers its address under `mode`.
    std::string publish_manifest(const std::string& name, const Json& manifest, const std::string& key = "trusted",
                                 const std::string& mode = "/files") const {
        const fs::path file = release->dir / "manifests" / name / "colvane/latest.json";
        write_text(file, manifest.dump(2));
        // A name can be published more than once, and an unsigned feed must not find a signature
        // left from an earlier round.
        fs::remove(file.string() + ".minisig");
        if (!key.empty()) {
            // Signed after the manifest is written, since the signature covers the exact bytes of
            // the file. Any later edit breaks it, which the "edited" case of
            // FeedAttacksFailTheCheckAndSayWhy uses.
            const std::string sign = "minisign -S -s " + (release->dir / (key + ".key")).string() + " -m " + file.string() +
                                     " -t 'colvane feed' >/dev/null";
            EXPECT_EQ(std::system(sign.c_str()), 0);
        }
        return release->base + mode + "/manifests/" + name + "/colvane/latest.json";
    }

    // The feed of `offer`, made at `created`.
    static Json manifest_of(const UpdateOffer& offer, std::chrono::sys_seconds created = now() - std::chrono::hours(1)) {
        // The default time of one hour ago lies well inside the allowed age, so tests that are not
        // about age need not think of it.
        return Json{{"version", offer.version},
                    {"notes", offer.notes},
                    {"pub_date", offer.pub_date},
                    {"created", utc_time_text(created)},
                    {"platforms",
                     {{"linux-x86_64",
                       {{"url", offer.url},
                        {"file", offer.file},
                        {"size", offer.size},
                        {"sha256", offer.sha256},
                        {"signature", offer.signature}}}}}};
    }

    // The ordinary feed: signed with the trusted key and made an hour ago.
    std::string publish(const std::string& name, const UpdateOffer& offer) const {
        return publish_manifest(name, manifest_of(offer));
    }

    // Settings that accept everything the fixtures sign. An empty list of endpoints is enough for
    // download_and_install, which is handed its offer directly; only a check needs an address.
    UpdaterConfig config(std::vector<std::string> endpoints) const {
        UpdaterConfig c;
        c.endpoints = std::move(endpoints);
        c.public_key = base64_of_file(release->dir / "trusted.pub");
        // Makes the updater accept the certificate of the loopback server. Tests that set
        // `other-ca.pem` instead get a failed connection.
        c.ca_file = (release->dir / "ca.pem").string();
        c.current_version = "0.1.3";
        c.install_root = root;
        // Lies outside `opt`, so writing the mark never shows up in beside_root. Every config of
        // one test shares this file, so the feeds of one test must not go back in time unless that
        // is what is being tested.
        c.feed_seen_file = home / "data" / "update-feed-seen";
        return c;
    }

    // The version the installed program reports when run.
    std::string installed_version() const { return run_program(root / program_file); }

    // Only the install tree is left in its folder: no staging folder stays behind.
    std::vector<std::string> beside_root() const {
        // Lists hidden entries too, which matters because the update folders begin with a dot. The
        // names are sorted because a directory iterator gives them in no fixed order.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.parent_path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // `home` is the folder of the running test and `root` the install tree inside it,
    // home/opt/colvane.
    fs::path home, root;
};

// Keeps the progress reports in their JSON form, so the tests check the events themselves. The
// function made by sink points back at the recorder, which therefore has to outlive the download.
struct Recorder {
    std::vector<Json> events;
    std::function<void(const DownloadProgress&)> sink() {
        return [this](const DownloadProgress& p) { events.push_back(download_event_json(p)); };
    }
};

// For tests that look only at the result of an install.
void ignore_progress(const DownloadProgress&) {}

// The same version, an older one and a pre-release of the running one all count as not newer. The
// answer is then a success without an offer, not an error, so the two layers of the result are
// checked separately.
TEST_F(Updater, CheckAnswersNothingForReleasesThatAreNotNewer) {
    for (const char* version : {"0.1.3", "0.1.2", "0.1.3-rc.1"}) {
        // Each round publishes again under the same name, with a feed time no earlier than the
        // last, so the mark of the newest feed seen does not get in the way.
        auto same = check_for_update(config({publish("not-newer", offer_of("/files", "update-0.1.4.tar.gz", "", version))}));
        ASSERT_TRUE(same) << same.error();
        EXPECT_FALSE(*same) << version;
    }
}

TEST_F(Updater, CheckFindsANewerReleaseTryingTheEndpointsInOrder) {
    const UpdateOffer offer = offer_of("/files", "update-0.1.4.tar.gz");
    std::string good = publish("newer", offer);
    // An unreachable endpoint and one whose feed is refused both give way to the next.
    auto found = check_for_update(config({"https://127.0.0.1:1/colvane/latest.json",
                                          release->base + "/empty/colvane/latest.json", good}));
    // The outer test is for a check that succeeded, the inner one for an offer being there; the
    // first can hold without the second.
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "0.1.4");
    EXPECT_EQ((*found)->url, offer.url);
    EXPECT_EQ((*found)->sha256, offer.sha256);
    // The running version is passed in by the caller and goes out as `currentVersion`. Address,
    // size, hash and signature are not part of this form.
    EXPECT_EQ(offer_json(**found, "0.1.3"),
              (Json{{"version", "0.1.4"}, {"currentVersion", "0.1.3"}, {"notes", "Faster merges"},
                    {"date", "2026-12-01T00:00:00Z"}}));
    // A redirect to another https address is followed.
    auto moved = check_for_update(config({release->base + "/to-https/manifests/newer/colvane/latest.json"}));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(*moved);
}

// Three checks share one mark file: the feed of t0 sets the mark, the feed of t0 + 1 day moves it
// on, and the feed of t0 is then refused although its signature is good. Its age alone, three
// days, would have been allowed.
TEST_F(Updater, TheNewestFeedSeenIsKeptAndAnOlderOneIsOutOfDate) {
    const UpdateOffer offer = offer_of("/files", "update-0.1.4.tar.gz");
    const auto t0 = now() - std::chrono::days(3);
    auto settings = config({publish_manifest("seen", manifest_of(offer, t0))});
    ASSERT_TRUE(check_for_update(settings));
    // The mark is the time of the feed that was read, not the time of the check, as one line of
    // text.
    EXPECT_EQ(read_text(settings.feed_seen_file), utc_time_text(t0) + "\n");
    // A newer feed moves the mark on; the older one is then refused, from any endpoint.
    settings.endpoints = {publish_manifest("seen-later", manifest_of(offer, t0 + std::chrono::days(1)))};
    ASSERT_TRUE(check_for_update(settings));
    EXPECT_EQ(read_text(settings.feed_seen_file), utc_time_text(t0 + std::chrono::days(1)) + "\n");
    // The first feed is still on the server, so naming its address again is enough to play back an
    // old answer.
    settings.endpoints = {release->base + "/files/manifests/seen/colvane/latest.json"};
    auto rolled_back = check_for_update(settings);
    ASSERT_FALSE(rolled_back);
    EXPECT_EQ(rolled_back.error(), settings.endpoints[0] + ": the update feed is out of date: it was made on " +
                                       utc_time_text(t0) + ", before the feed of " +
                                       utc_time_text(t0 + std::chrono::days(1)) + " that this install already read");
    // The age is measured with the install's clock, and the limit is a setting.
    settings.now = [t0] { return t0 + std::chrono::days(31); };
    // The later feed was made at t0 + 1 day and the clock stands at t0 + 31 days, so it is exactly
    // 30 days old and still accepted. Its time equals the mark, which shows that only an earlier
    // feed counts as going back.
    settings.endpoints = {release->base + "/files/manifests/seen-later/colvane/latest.json"};
    EXPECT_TRUE(check_for_update(settings));
    // The clock is now at t0 + 30 days and 1 second, which makes the feed 29 days and 1 second
    // old: one second over the new limit is enough for a refusal.
    settings.max_feed_age = std::chrono::days(29);
    settings.now = [t0] { return t0 + std::chrono::days(30) + std::chrono::seconds(1); };
    auto aged = check_for_update(settings);
    ASSERT_FALSE(aged);
    EXPECT_EQ(aged.error(), settings.endpoints[0] + ": the update feed is out of date: it was made on " +
                                utc_time_text(t0 + std::chrono::days(1)) + ", more than 29 days ago");
}

// Every way of lying about the feed is refused as a failed check, never as "no update".
TEST_F(Updater, FeedAttacksFailTheCheckAndSayWhy) {
    // One valid offer and manifest are the base of the cases below. Each case spoils a single
    // thing, so that the expected message can only come from that.
    const UpdateOffer offer = offer_of("/files", "update-0.1.4.tar.gz");
    const Json manifest = manifest_of(offer);
    const std::string unsigned_feed = publish_manifest("unsigned", manifest, "");
    const std::string other_key = publish_manifest("other-key", manifest, "other");
    const std::string edited = publish_manifest("edited", manifest);
    {
        std::string text = read_text(release->dir / "manifests/edited/colvane/latest.json");
        // The replacement has the same length and is made after signing, so the signature next to
        // the file no longer fits its bytes.
        text.replace(text.find("0.1.4"), 5, "0.9.9");
        write_text(release->dir / "manifests/edited/colvane/latest.json", text);
    }
    const std::string stale = publish_manifest("stale", manifest_of(offer, now() - std::chrono::days(40)));
    // 4 << 20 is 4194304, so the notes alone are 4 MiB, four times the limit named in the expected
    // message. The feed is correctly signed; size is the only ground for refusing it.
    const std::string big = publish_manifest("big", Json{{"version", "0.1.4"}, {"notes", std::string(4 << 20, 'x')}});
    // Nothing has to listen on this port, because the address is refused for its scheme.
    const std::string plain_http = "http://127.0.0.1:8/colvane/latest.json";
    const std::string to_http = release->base + "/to-http/manifests/other-key/colvane/latest.json";
    const std::string dripping = publish_manifest("drip", manifest, "trusted", "/drip");
    const std::string stalling = publish_manifest("stall", manifest, "trusted", "/stall");
    const std::string empty = release->base + "/empty/colvane/latest.json";
    const std::string good = publish("good", offer);
    // Built from a copy, so the shared manifest keeps its time. The result is signed like a good
    // feed, which leaves the missing member as the only fault.
    const Json no_created = [&] {
        Json m = manifest;
        m.erase("created");
        return m;
    }();
    const std::string undated = publish_manifest("undated", no_created);
    // The keys are new in each run, so their ids in the expected messages are worked out from the
    // key files.
    const auto key_id = [](const char* name) {
        return key_id_text(parse_minisign_key(base64_of_file(release->dir / name))->key_id);
    };
    // `error` is the beginning of the expected message, since some messages end with a time or a
    // network error that varies. `ca_file` has a default that only the "untrusted certificate" row
    // replaces; that row uses a good feed, so the certificate alone makes it fail.
    struct Case {
        const char* attack;
        std::string endpoint, error;
        std::string ca_file = (release->dir / "ca.pem").string();
    } cases[] = {
        {"unsigned manifest", unsigned_feed, unsigned_feed + ": the update feed is not signed: could not fetch " +
                                                 unsigned_feed + ".minisig: "},
        {"manifest signed with another key", other_key, other_key + ": the update feed is signed with key " +
                                                            key_id("other.pub") + ", not the trusted key " +
                                                            key_id("trusted.pub")},
        {"manifest edited after signing", edited, edited + ": the update feed's signature does not verify"},
        {"204 for ever", empty, empty + ": answered HTTP status 204 instead of a signed release manifest"},
        {"frozen at an old manifest", stale, stale + ": the update feed is out of date: it was made on "},
        {"manifest without its time", undated,
         undated + ": the release manifest has no `created` time of the form 2026-12-01T00:00:00Z"},
        {"4 MiB manifest", big, big + " is larger than the limit of 1 MiB"},
        {"http manifest address", plain_http, "refused to fetch " + plain_http + ": only https addresses are allowed"},
        {"redirect to http", to_http, "refused to follow " + to_http + " to an address that is not https"},
        {"untrusted certificate", good, "could not fetch " + good + ": ", (release->dir / "other-ca.pem").string()},
        {"manifest dripped a few bytes a second", dripping, dripping + ": the update feed did not answer within 2 s"},
        {"stalled manifest", stalling, stalling + ": the update feed did not answer within 2 s"},
    };
    for (const auto& c : cases) {
        // A single endpoint, so that no other one can answer in place of the refused feed.
        auto settings = config({c.endpoint});
        settings.ca_file = c.ca_file;
        // Keeps the two slow cases short. The limit of 1500 ms appears in their messages as 2 s.
        settings.manifest_time_limit = std::chrono::milliseconds(1500);
        const auto started = std::chrono::steady_clock::now();
        auto answer = check_for_update(settings);
        ASSERT_FALSE(answer) << c.attack;
        EXPECT_TRUE(answer.error().starts_with(c.error)) << c.attack << ": " << answer.error();
        // Guards against a limit that is reported but not kept: a feed that drips or stalls has to
        // be given up, not waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.attack;
        // A refused feed must not leave its time as the mark. Otherwise a forged feed with a late
        // date would make the genuine ones look out of date.
        EXPECT_FALSE(fs::exists(settings.feed_seen_file)) << c.attack;
    }
}

// Goes the whole way from the check through the download to the swapped tree, and then runs the
// new program. It also fixes the order of the progress events: Started once, then the pieces, then
// Finished.
TEST_F(Updater, DownloadsInPiecesVerifiesAndSwapsTheTree) {
    Recorder recorder;
    auto offer = check_for_update(config({publish("pieces", offer_of("/files", "update-0.1.4.tar.gz"))}));
    ASSERT_TRUE(offer && *offer);
    auto installed = download_and_install(config({}), **offer, recorder.sink());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed_version(), "0.1.4");
    EXPECT_EQ(beside_root(), std::vector<std::string>{"colvane"});
    // The link inside the tree and the long path came along.
    EXPECT_EQ(fs::read_symlink(root / "share/colvane/data-link"), "../colvane/data.bin");
    // Reading through the link gives the bytes of the real file, so the relative target also
    // resolves where the tree finally stands.
    EXPECT_EQ(read_text(root / "share/colvane/data-link"), read_text(root / "share/colvane/data.bin"));

    const auto size = fs::file_size(release->dir / "update-0.1.4.tar.gz");
    // Started, Finished and at least two pieces between them, so the package was not reported as
    // one block.
    ASSERT_GE(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", size}}}}));
    EXPECT_EQ(recorder.events.back(), (Json{{"event", "Finished"}}));
    std::uint64_t received = 0;
    // Leaves out the first and last events, checked above. The pieces must add up to the file
    // size, so none is lost or reported twice.
    for (std::size_t i = 1; i + 1 < recorder.events.size(); ++i) {
        ASSERT_EQ(recorder.events[i]["event"], "Progress");
        received += recorder.events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, size);
}

TEST_F(Updater, InstallsADownloadWithoutLengthAndALegacySignature) {
    Recorder recorder;
    auto installed = download_and_install(
        config({}), offer_of("/nolength", "update-0.1.4.tar.gz", "update-0.1.4.tar.gz.legacy.minisig"), recorder.sink());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed_version(), "0.1.4");
    // The offer knows the size here, but the event has no `contentLength`. Whoever reads the
    // events has to cope with an unknown total.
    EXPECT_EQ(recorder.events.front(), (Json{{"event", "Started"}, {"data", Json::object()}}));
}

// Every package an attacker could offer leaves the installed program working, and nothing beside it.
TEST_F(Updater, PackageAttacksAreRefusedAndLeaveTheInstallWorking) {
    // The genuine 0.1.4 package, served in the way `mode` names. The cases start from this offer
    // where the package itself is not at fault.
    const auto good = [&](const std::string& mode) { return offer_of(mode, "update-0.1.4.tar.gz"); };
    // Takes the offer by value, changes that copy and hands it back, so a row can state its one
    // difference in place.
    const auto with = [](UpdateOffer offer, auto change) {
        change(offer);
        return offer;
    };
    const std::string package = release->base + "/files/update-0.1.4.tar.gz";
    const auto key_id = [](const char* name) {
        return key_id_text(parse_minisign_key(base64_of_file(release->dir / name))->key_id);
    };
    // The trusted comment that belongs to the genuine package. The expected messages quote it
    // against the comment of another release or file.
    const std::string comment = "colvane version=0.1.4 file=update-0.1.4.tar.gz platform=linux-x86_64";
    // This file's signature by the trusted key, made with a comment for 0.1.5 and edited to name
    // 0.1.4: a forged trusted comment.
    const std::string forged = [&] {
        // Both texts have 13 characters, so only one digit of the comment changes and the rest of
        // the signature file stays as the trusted key made it.
        std::string text = read_text(release->dir / "update-0.1.4.tar.gz.v015.minisig");
        text.replace(text.find("version=0.1.5"), 13, "version=0.1.4");
        return base64_of_file([&] {
            write_text(home / "forged.minisig", text);
            return home / "forged.minisig";
        }());
    }();
    // The archive with one byte flipped, announced with its own size and SHA-256.
    {
        std::string bytes = read_text(release->dir / "update-0.1.4.tar.gz");
        // Flips the lowest bit of the middle byte, so the length stays the same. The copy goes
        // into a folder of its own, which leaves the good archive untouched for other cases.
        bytes[bytes.size() / 2] ^= 1;
        write_text(release->dir / "flipped/update-0.1.4.tar.gz", bytes);
    }
    // The path the "absolute path" archive names for its entry. It is also used at the end of the
    // loop to prove that nothing was written there.
    const std::string absolute = (release->dir / "outside" / std::string(100, 'a')).string();
    // These archives are offered with their own size, hash and signature file, so it is the
    // entries inside that must get them refused.
    const auto evil = [&](const std::string& name) { return offer_of("/files", "evil-" + name + ".tar.gz"); };
    const auto refused = [](const std::string& entry, const std::string& cause) {
        return "the update package is refused: `" + entry + "` " + cause;
    };
    // `error` is again only the beginning of the message, because some end with a limit or a
    // network error. In the row announced by the feed, 1 << 40 bytes are 1048576 MiB, the number
    // its message has to show.
    struct Case {
        const char* attack;
        UpdateOffer offer;
        std::string error;
    } cases[] = {
        {"flipped byte", good("/files"),  // served changed under the feed's hash
         "the downloaded update's SHA-256 is not the one the update feed announced"},
        {"flipped byte, announced as such",
         with(offer_of("/files", "flipped/update-0.1.4.tar.gz", "update-0.1.4.tar.gz.minisig"),
              [](UpdateOffer& o) { o.file = "update-0.1.4.tar.gz"; }),
         "the update's signature does not verify"},
        {"other key", with(good("/files"), [&](UpdateOffer& o) {
             // A signature of the right file by the wrong key, so only the key id can give it
             // away.
             o.signature = base64_of_file(release->dir / "update-0.1.4.tar.gz.wrong.minisig");
         }),
         "the update is signed with key " + key_id("other.pub") + ", not the trusted key " + key_id("trusted.pub")},
        {"offered-version mismatch",
         with(offer_of("/files", "update-0.1.2.tar.gz", "update-0.1.2.tar.gz.mislabelled.minisig"), [](UpdateOffer&) {}),
         "the update package is damaged: it holds version 0.1.2, not the offered 0.1.4"},
        {"forged trusted comment", with(good("/files"), [&](UpdateOffer& o) { o.signature = forged; }),
         "the update signature's trusted comment does not verify"},
        {"trusted comment of another release",
         with(good("/files"), [&](UpdateOffer& o) {
             // A genuine signature by the trusted key, but for the 0.1.2 package. The expected
             // message shows that the mismatch is reported by what the comment says, which tells a
             // user more than a failed signature would.
             o.signature = base64_of_file(release->dir / "update-0.1.2.tar.gz.minisig");
         }),
         "the update's signature is for `colvane version=0.1.2 file=update-0.1.2.tar.gz platform=linux-x86_64`, not `" +
             comment + "`"},
        {"trusted comment of another file", with(good("/files"), [](UpdateOffer& o) { o.file = "colvane-0.1.4.tar.gz"; }),
         "the update's signature is for `" + comment +
             "`, not `colvane version=0.1.4 file=colvane-0.1.4.tar.gz platform=linux-x86_64`"},
        {"http address", with(good("/files"), [](UpdateOffer& o) { o.url = "http://127.0.0.1:1/update-0.1.4.tar.gz"; }),
         "refused to fetch http://127.0.0.1:1/update-0.1.4.tar.gz: only https addresses are allowed"},
        {"redirect to http", good("/to-http"),
         "refused to follow " + release->base + "/to-http/update-0.1.4.tar.gz to an address that is not https"},
        {"1 TiB announced by the server", good("/huge"),
         release->base + "/huge/update-0.1.4.tar.gz is larger than the limit of "},
        {"1 TiB announced by the feed", with(good("/files"), [](UpdateOffer& o) { o.size = std::uint64_t(1) << 40; }),
         "the update is 1048576 MiB, more than the limit of 512 MiB"},
        {"endless download", good("/endless"),
         release->base + "/endless/update-0.1.4.tar.gz is larger than the limit of "},
        {"cut short", good("/cut"), "could not fetch " + release->base + "/cut/update-0.1.4.tar.gz: "},
        {"stall", good("/stall"),
         "the download is too slow: " + release->base + "/stall/update-0.1.4.tar.gz sent less than 16 KiB/s"},
        {"a few bytes a second", good("/drip"),
         "the download is too slow: " + release->base + "/drip/update-0.1.4.tar.gz sent less than 16 KiB/s"},
        {"../ entry", evil("dotdot"), refused("colvane/../escaped", "climbs out of its folder with `..`")},
        {"absolute path", evil("absolute"), refused(absolute, "is an absolute path")},
        {"top-level symlink", evil("top-symlink"),
         refused("colvane", "is a symbolic link, not the top folder itself")},
        {"symlink out, then a file through it", evil("through-symlink"),
         refused("colvane/share/up", "is a symbolic link to `../../..`, outside the colvane folder")},
        {"symlink inside, then a file under it", evil("under-symlink"),
         refused("colvane/share/docs/extra", "lies under the symbolic link `colvane/share/docs`")},
        {"hard link", evil("hardlink"), refused("colvane/share/passwd", "is a hard link")},
        {"named pipe", evil("fifo"), refused("colvane/share/pipe", "is a named pipe")},
    };
    // The flipped archive is served where the good one was announced.
    cases[0].offer.url = release->base + "/files/flipped/update-0.1.4.tar.gz";
    for (const auto& c : cases) {
        UpdaterConfig settings = config({});
        // The speed is judged over this window, so one second lets the stalled and dripping
        // downloads fail quickly. The floor itself stays at 16 KiB/s.
        settings.floor_window = std::chrono::seconds(1);
        const auto started = std::chrono::steady_clock::now();
        auto installed = download_and_install(settings, c.offer, ignore_progress);
        ASSERT_FALSE(installed) << c.attack;
        EXPECT_TRUE(installed.error().starts_with(c.error)) << c.attack << ": " << installed.error();
        // Some of these downloads would not end by themselves, so the time is bounded as well as
        // the message.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.attack;
        // Runs the old program after each refusal. Since all cases share one tree, damage done by
        // one case would also spoil the later ones.
        EXPECT_EQ(installed_version(), "0.1.3") << c.attack;
        EXPECT_EQ(beside_root(), std::vector<std::string>{"colvane"}) << c.attack;
        EXPECT_FALSE(fs::exists(release->dir / "escaped")) << c.attack;
        EXPECT_FALSE(fs::exists(absolute)) << c.attack;
    }
}

// The offer is genuine and only the certificate authority is the wrong one.
// FeedAttacksFailTheCheckAndSayWhy covers the same fault for the feed; this one covers the
// package, which is fetched separately.
TEST_F(Updater, AnUntrustedCertificateStopsTheDownload) {
    auto settings = config({});
    settings.ca_file = (release->dir / "other-ca.pem").string();
    auto installed = download_and_install(settings, offer_of("/files", "update-0.1.4.tar.gz"), ignore_progress);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with("could not fetch " + release->base + "/files/update-0.1.4.tar.gz: "))
        << installed.error();
    EXPECT_EQ(installed_version(), "0.1.3");
    EXPECT_EQ(beside_root(), std::vector<std::string>{"colvane"});
}

TEST_F(Updater, ADowngradeSignedAndLabelledAsItselfIsNeverInstalled) {
    // A validly signed old package offered under its own number is refused by the version inside.
    auto installed =
        download_and_install(config({}), offer_of("/files", "update-0.1.2.tar.gz", "", "0.1.2"), ignore_progress);
    // The offered number and the one inside agree here, so the mismatch refusal of the cases above
    // does not apply. What stops this package is the comparison with the running version, 0.1.3.
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "the update holds version 0.1.2, which is not newer than the running one");
    EXPECT_EQ(installed_version(), "0.1.3");
}

// Goes through three trees the updater must not replace: one under /usr, one without the release
// file, and one whose parent folder cannot be written. Each has its own message, and all three
// point to the package manager.
TEST_F(Updater, ASystemInstallIsLeftToThePackageManager) {
    const UpdateOffer offer = offer_of("/files", "update-0.1.4.tar.gz");
    // A tree under /usr is the system package's: the card says so, and nothing is downloaded.
    auto usr = config({});
    usr.install_root = "/usr";
    Service service = updater_service(usr, [](const Json&) {});
    // The operation answers a text when the system owns the install, and JSON null for a tree the
    // updater may replace, as the per-user tree further down shows.
    EXPECT_EQ(service.operations.at("system_install")(Json::object()),
              Result<Json>(Json("Installed by the system's package manager: update it with apt")));
    EXPECT_EQ(download_and_install(usr, offer, ignore_progress),
              Result<void>(fail("Installed by the system's package manager: update it with apt")));
    EXPECT_EQ(updater_service(config({}), [](const Json&) {}).operations.at("system_install")(Json::object()),
              Result<Json>(Json(nullptr)));

    // The tree is still under the user's home, so now the missing file alone decides, and the
    // message names the folder.
    fs::remove(root / release_file);
    auto other = download_and_install(config({}), offer, ignore_progress);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "Colvane in " + root.string() +
                                 " was not installed from the update archive: update it with the system's package "
                                 "manager (apt)");

    // Puts the file back, so that the next refusal can only come from the folder's permissions.
    write_text(root / release_file, "version=0.1.3\ntarget=linux-x86_64\n");
    if (geteuid() != 0) {  // root writes anywhere
        // The parent folder is locked, not the tree itself, because replacing the tree means
        // making and renaming entries beside it. TearDown gives the permission back.
        fs::permissions(root.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        auto locked = download_and_install(config({}), offer, ignore_progress);
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error(), "cannot write to " + root.parent_path().string() +
                                      ": Permission denied (os error 13); update it with the system's package "
                                      "manager (apt)");
    }
    EXPECT_EQ(installed_version(), "0.1.3");
}

// Three folders with the updater's prefix are left at different moments and must go at the next
// start or attempt. One whose lock is held has to stay until the lock is released.
TEST_F(Updater, LeftoversOfInterruptedUpdatesAreRemovedButNotARunningOne) {
    const fs::path opt = root.parent_path();
    // Builds the kind of folder a killed update leaves behind, with a half-finished tree inside,
    // and answers its path.
    const auto leftover = [&](const std::string& name) {
        write_text(opt / name / "unpacked/colvane/bin/colvane", "old");
        return opt / name;
    };
    leftover(".colvane-update-killed1");
    // One that another process is still working in: its lock is held.
    const fs::path running = leftover(".colvane-update-running");
    // An flock belongs to the opened file and not to the process. The updater opens the lock file
    // again for itself, so it meets this lock as if another process held it.
    int lock = open((running / ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // Shares the beginning of its name with the install tree but has nothing to do with updates,
    // so it must survive each round of removal.
    write_text(opt / "colvane-notes.txt", "not ours");

    // At start.
    updater_service(config({}), [](const Json&) {});
    EXPECT_EQ(beside_root(), (std::vector<std::string>{".colvane-update-running", "colvane", "colvane-notes.txt"}));
    // After an update attempt, failed or not.
    leftover(".colvane-update-killed2");
    // The download breaks off, but the folder left before it is removed all the same, along with
    // the one this attempt made.
    EXPECT_FALSE(download_and_install(config({}), offer_of("/cut", "update-0.1.4.tar.gz"), ignore_progress));
    EXPECT_EQ(beside_root(), (std::vector<std::string>{".colvane-update-running", "colvane", "colvane-notes.txt"}));
    // Closing the only descriptor releases the lock. The folder then counts as abandoned, and the
    // next update removes it together with the third leftover.
    close(lock);
    leftover(".colvane-update-killed3");
    ASSERT_TRUE(download_and_install(config({}), offer_of("/files", "update-0.1.4.tar.gz"), ignore_progress));
    EXPECT_EQ(beside_root(), (std::vector<std::string>{"colvane", "colvane-notes.txt"}));
}

// Runs the install in a second thread against a slow download, tries a second install meanwhile,
// cancels, and then installs again through the same service.
TEST_F(Updater, ACancelledDownloadStopsAtOnceAndCanBeRetried) {
    const std::string feed = publish("cancel", offer_of("/drip", "update-0.1.4.tar.gz"));
    std::vector<Json> events;
    // Events arrive from the thread that downloads, while this one looks at the list, so both
    // sides take the lock.
    std::mutex mutex;
    Service service = updater_service(config({feed}), [&](const Json& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    });
    // A reference into the service's own table, so `service` has to live as long as it is used.
    const auto& install = service.operations.at("download_and_install");
    Result<Json> first = Json(nullptr);
    std::thread download([&] { first = install(Json{{"version", "0.1.4"}}); });
    // Waits at most 100 times 50 ms, about 5 s, for the first event. The lock is taken after each
    // sleep and released at the end of each round, so the download can report in between.
    for (int i = 0; i < 100; ++i) {  // until the download has started
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex);
        if (!events.empty()) break;
    }
    // Only one install runs at a time. The second is refused at once; it is neither queued nor
    // does it disturb the first.
    EXPECT_EQ(install(Json{{"version", "0.1.4"}}), Result<Json>(fail("an update is already being installed")));
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_EQ(service.operations.at("cancel")(Json::object()), Result<Json>(Json(nullptr)));
    // `first` is written by the other thread, so it may be read only after the join.
    download.join();
    EXPECT_EQ(first, Result<Json>(fail("the update was cancelled")));
    // The dripping server would go on sending for longer, so a quick end shows that the cancel
    // reaches a transfer in progress and does not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(3));
    EXPECT_EQ(installed_version(), "0.1.3");
    EXPECT_EQ(beside_root(), std::vector<std::string>{"colvane"});

    // Retried at once, from a feed that now serves the package at full speed.
    publish("cancel", offer_of("/files", "update-0.1.4.tar.gz"));
    // The feed address is the same as before; only the offer behind it has changed. Success here
    // proves that an earlier cancel does not carry over and that the first install gave up its
    // claim.
    EXPECT_EQ(install(Json{{"version", "0.1.4"}}), Result<Json>(Json(nullptr)));
    EXPECT_EQ(installed_version(), "0.1.4");
}

// A minisign file holds two signatures, one over the package and one that also covers the trusted
// comment. Changing only the comment must therefore fail, even though the package still matches.
TEST_F(Updater, TheTrustedCommentIsCoveredByTheGlobalSignature) {
    const auto package = release->dir / "update-0.1.4.tar.gz";
    auto key = parse_minisign_key(base64_of_file(release->dir / "trusted.pub"));
    ASSERT_TRUE(key) << key.error();
    for (const char* file : {"update-0.1.4.tar.gz.minisig", "update-0.1.4.tar.gz.legacy.minisig"}) {
        auto signature = parse_minisign_signature(read_text(release->dir / file));  // plain text works too
        ASSERT_TRUE(signature) << signature.error();
        // The newer form signs a hash of the file, the legacy form the file itself. Both have to
        // be recognised, since verification differs.
        EXPECT_EQ(signature->prehashed, std::string(file).find("legacy") == std::string::npos);
        EXPECT_EQ(signature->trusted_comment, archive_trusted_comment("0.1.4", "update-0.1.4.tar.gz", "linux-x86_64"));
        EXPECT_TRUE(verify_minisign(package, *signature, *key)) << file;
        // The package and its own signature are untouched, so the failure below can come only from
        // the changed comment.
        signature->trusted_comment = archive_trusted_comment("9.9.9", "update-0.1.4.tar.gz", "linux-x86_64");
        EXPECT_EQ(verify_minisign(package, *signature, *key),
                  Result<void>(fail("the update signature's trusted comment does not verify")));
    }
}

// The entry rules on their own, over entries as a tar header reader gives them.
TEST(ArchiveEntries, OnlyFilesFoldersAndLinksInsideTheTreePass) {
    using Kind = ArchiveEntry::Kind;
    // The members are the kind, the path, the link target and the type character of the tar
    // header. The last one matters for kinds the updater does not know, where the message shows
    // it.
    const ArchiveEntry top{Kind::folder, "colvane/", "", '5'};
    const ArchiveEntry program{Kind::file, "colvane/bin/colvane", "", '0'};
    // Link targets are followed from the folder of the link. From colvane/a/b, `../../bin/colvane`
    // goes up to colvane and stays inside, while from colvane/a, `../../bin` leaves it.
    // `b/../../x` would end at colvane/x, inside, yet is refused for going up again after going
    // down, since `b` could itself be a link. A folder implied by an earlier path counts as given,
    // so a link cannot take its place later.
    struct Case {
        std::vector<ArchiveEntry> entries;
        std::string error;  // empty: accepted
    } cases[] = {
        {{top, program}, ""},
        {{program}, ""},  // folders may be implied
        {{{Kind::file, "./colvane/./bin/colvane", "", '0'}}, ""},
        {{top, {Kind::symlink, "colvane/a/b/link", "../../bin/colvane", '2'}}, ""},
        {{top, {Kind::symlink, "colvane/a/link", "../../bin", '2'}},
         "`colvane/a/link` is a symbolic link to `../../bin`, outside the colvane folder"},
        {{top, {Kind::symlink, "colvane/a/link", "b/../../x", '2'}},
         "`colvane/a/link` is a symbolic link to `b/../../x`, which climbs back up after going down"},
        {{top, {Kind::symlink, "colvane/link", "/usr/bin", '2'}},
         "`colvane/link` is a symbolic link to the absolute path `/usr/bin`"},
        {{top, {Kind::symlink, "colvane/link", "", '2'}}, "`colvane/link` has no target"},
        {{{Kind::symlink, "colvane", "/opt/elsewhere", '2'}}, "`colvane` is a symbolic link, not the top folder itself"},
        {{{Kind::file, "colvane", "", '0'}}, "`colvane` is a file, not the top folder"},
        {{top, {Kind::file, "other/file", "", '0'}}, "`other/file` lies outside the colvane folder"},
        {{top, {Kind::file, "/colvane/bin/x", "", '0'}}, "`/colvane/bin/x` is an absolute path"},
        {{top, {Kind::file, "colvane/bin/../../x", "", '0'}}, "`colvane/bin/../../x` climbs out of its folder with `..`"},
        {{top, program, program}, "`colvane/bin/colvane` is given twice"},
        {{top, program, {Kind::symlink, "colvane/bin", "share", '2'}}, "`colvane/bin` is given twice"},
        {{top, program, {Kind::file, "colvane/bin/colvane/x", "", '0'}},
         "`colvane/bin/colvane/x` lies under the file `colvane/bin/colvane`"},
        {{top, {Kind::device, "colvane/dev", "", '3'}}, "`colvane/dev` is a device file"},
        {{top, {Kind::other, "colvane/old", "", 'N'}}, "`colvane/old` has the unsupported entry type `N`"},
        {{}, "the update package is damaged: it is empty"},
    };
    for (const auto& c : cases) {
        auto checked = check_archive_entries(c.entries);
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.error;
            // The rows hold only the end of each message, because the text before the entry's name
            // is the same for all refused entries.
            EXPECT_TRUE(checked.error().ends_with(c.error)) << checked.error();
        }
    }
}

// Tar headers have 100 bytes for a name, and GNU tar and pax each store longer ones in extra
// records of their own. A reader that missed those would check a shortened name and not the one
// that gets unpacked.
TEST_F(Updater, TheTarReaderSeesGnuAndPaxNamesAndRefusesDamage) {
    // GNU long names (make_release_fixtures.sh) and pax names (Python's tarfile) both come through.
    auto gnu = read_archive_entries(release->dir / "update-0.1.4.tar.gz");
    ASSERT_TRUE(gnu) << gnu.error();
    EXPECT_TRUE(std::any_of(gnu->begin(), gnu->end(), [](const ArchiveEntry& e) {
        return e.path.size() > 100 && e.path.ends_with(std::string(60, 'b')) && e.kind == ArchiveEntry::Kind::file;
    }));
    EXPECT_TRUE(std::any_of(gnu->begin(), gnu->end(), [](const ArchiveEntry& e) {
        return e.path == "colvane/share/colvane/data-link" && e.link == "../colvane/data.bin";
    }));
    auto pax = read_archive_entries(release->dir / "evil-absolute.tar.gz");
    ASSERT_TRUE(pax) << pax.error();
    // The long absolute name has to come through whole, since the rule on absolute paths can judge
    // only the name it is given.
    EXPECT_EQ(pax->back().path, (release->dir / "outside" / std::string(100, 'a')).string());

    // Every truncation is damage, never a shorter list of entries.
    const std::string whole = read_text(release->dir / "update-0.1.4.tar.gz");
    const fs::path cut = home / "cut.tar.gz";
    // Nothing at all, 10 bytes, which is just a gzip header, a third of the archive, and all but
    // the last 30 bytes. The last cut is the subtle one: most entries can still be read, but the
    // gzip trailer is gone.
    for (std::size_t size : {std::size_t(0), std::size_t(10), whole.size() / 3, whole.size() - 30}) {
        write_text(cut, whole.substr(0, size));
        auto entries = read_archive_entries(cut);
        ASSERT_FALSE(entries) << size;
        EXPECT_TRUE(entries.error().starts_with("the update package is damaged: ")) << entries.error();
    }
}

// Numbers compare as numbers, so 0.1.3 comes before 0.1.10 and beta.2 before beta.11. A
// pre-release comes before its release, a numeric part before a word, and a shorter list of parts
// before a longer one that begins the same way.
TEST(Version, PrecedenceFollowsSemanticVersioning) {
    // Each version sorts strictly before the next.
    const char* ordered[] = {"0.1.2",        "0.1.3-alpha",  "0.1.3-alpha.1", "0.1.3-alpha.beta", "0.1.3-beta",
                             "0.1.3-beta.2", "0.1.3-beta.11", "0.1.3-rc.1",   "0.1.3",            "0.1.10",
                             "0.2.0",        "1.0.0",         "10.0.0"};
    // Compares each version with its neighbour in both directions, so a comparison that is right
    // one way only does not pass.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
        EXPECT_EQ(compare_versions(*a, *b), std::strong_ordering::less) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_EQ(compare_versions(*b, *a), std::strong_ordering::greater) << ordered[i + 1] << " > " << ordered[i];
    }
    // Build metadata after the plus sign has no part in precedence, so such a version is neither
    // newer nor older.
    EXPECT_EQ(compare_versions(*parse_version("0.1.3+build.7"), *parse_version("0.1.3")), std::strong_ordering::equal);
    // Leading zeros are refused in a number and in a numeric pre-release part, and so are an empty
    // part after `-` or `+`, a `v` in front and a leading space. A refusal quotes the text as it
    // was given.
    for (const char* bad : {"", "0.1", "0.1.3.4", "v0.1.3", "01.1.3", "0.1.3-", "0.1.3-01", "0.1.x", "0.1.3+", " 0.1.3"}) {
        auto parsed = parse_version(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error(), "invalid version `" + std::string(bad) + "`");
    }
}

}  // namespace
}  // namespace colvane
