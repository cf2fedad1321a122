// What the result writer does with what already sits at the output path: links, permissions,
// pipes, folders, and names near the system's length limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "export/result_writer.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;
namespace fs = std::filesystem;

ExportSettings settings_for(const std::string& path, const std::string& format) {
    ExportSettings settings;
    settings.outputPath = path;
    settings.format = format;
    settings.includeHeader = true;
    return settings;
}

Result<std::string> write_sample(const std::string& path, const std::string& format) {
    return write_result(table_of({{"A", {"1"}}}), settings_for(path, format), {});
}

// The written output as it should read: the CSV text, or the start of a zip archive.
void expect_output(const std::string& content, const std::string& format) {
    if (format == "csv") {
        EXPECT_EQ(content, "A\n1\n");
    } else {
        EXPECT_TRUE(content.starts_with("PK\x03\x04")) << content.substr(0, 8);
    }
}

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputTarget : public ::testing::TestWithParam<std::string> {
protected:
    TempDir dir;
    const std::string& format() const { return GetParam(); }
};

TEST_P(OutputTarget, SymbolicLinksAreFollowedAndStayLinks) {
    fs::create_directory(dir.path() / "data");
    const std::string real = dir.write("data/real", "old");
    struct Case {
        const char* link;
        std::string points_to;
        std::string written;  // the file that receives the output
    };
    const Case cases[] = {
        {"relative", "data/real", real},
        {"absolute", real, real},
        {"chain", "relative", real},                                    // a link to a link
        {"dangling", "data/created", dir.file("data/created")},         // the target is created
    };
    for (const Case& c : cases) {
        fs::create_symlink(c.points_to, dir.path() / c.link);
        auto written = write_sample(dir.file(c.link), format());
        ASSERT_TRUE(written.has_value()) << c.link << ": " << written.error();
        EXPECT_EQ(*written, dir.file(c.link)) << "the answer is the path as given";
        EXPECT_TRUE(fs::is_symlink(dir.path() / c.link)) << c.link;
        EXPECT_EQ(fs::read_symlink(dir.path() / c.link).string(), c.points_to) << c.link;
        expect_output(read_text(c.written), format());
    }
    EXPECT_EQ(entries_of(dir.path() / "data"), (std::vector<std::string>{"created", "real"})) << "no temporary left";

    // A loop of links is the system's error, and nothing is written.
    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");
    auto looped = write_sample(dir.file("loop-a"), format());
    ASSERT_FALSE(looped.has_value());
    EXPECT_TRUE(looped.error().ends_with("Too many levels of symbolic links (os error 40)")) << looped.error();
}

TEST_P(OutputTarget, ReplacedFileKeepsItsPermissionsAndOwner) {
    const std::string path = dir.write("private", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);  // only root may give a file away
    }
    fs::create_symlink("private", dir.path() / "link");

    for (const std::string& target : {path, dir.file("link")}) {
        ASSERT_TRUE(write_sample(target, format()).has_value());
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << target;
        if (root) {
            EXPECT_EQ(info.st_uid, 4321u);
            EXPECT_EQ(info.st_gid, 4322u);
        }
        expect_output(read_text(path), format());
    }

    // A new file gets the usual permissions (0666 less the file-creation mask).
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write_sample(dir.file("fresh"), format()).has_value());
    ::umask(mask);
    struct stat fresh {};
    ASSERT_EQ(::stat(dir.file("fresh").c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0644u);
}

// The descriptors of this process that name a file of `folder` removed since it was opened.
std::vector<std::string> held_removed_files(const fs::path& folder) {
    std::vector<std::string> held;
    const std::string prefix = fs::canonical(folder).string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string name = fs::read_symlink(entry.path(), error).string();
        if (!error && name.starts_with(prefix) && name.ends_with(" (deleted)")) held.push_back(name);
    }
    return held;
}

TEST_P(OutputTarget, AReplacedFileIsLetGo) {
    const std::string path = dir.write("report", std::string(1 << 20, 'x'));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(write_sample(path, format()).has_value());
        expect_output(read_text(path), format());
    }
    for (int wait = 0; wait < 500 && !held_removed_files(dir.path()).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(held_removed_files(dir.path()), std::vector<std::string>{}) << "a replaced file is still open";
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"report"});
}

TEST_P(OutputTarget, NamedPipeIsWrittenIntoAndNotReplaced) {
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A second name for the pipe, so that the reader can be released whatever the writer did.
    fs::create_directory(dir.path() / "spare");
    const std::string spare = dir.file("spare/pipe");
    ASSERT_EQ(::link(pipe.c_str(), spare.c_str()), 0);
    auto reader = std::async(std::launch::async, [&] { return read_text(spare); });
    auto written = write_sample(pipe, format());
    if (int fd = ::open(spare.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    ASSERT_TRUE(written.has_value()) << written.error();
    expect_output(reader.get(), format());
    struct stat info {};
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"pipe", "spare"}));
}

TEST_P(OutputTarget, NameNearTheLengthLimit) {
    // 81 three-byte characters and the extension: 247 bytes, within the limit of 255, which a
    // temporary name built from the target's name would exceed.
    std::string name;
    for (int i = 0; i < 81; ++i) name += "\xe8\xa1\xa8";  // 表
    name += "." + format();
    ASSERT_TRUE(write_sample(dir.file(name), format()).has_value());
    expect_output(read_text(dir.file(name)), format());
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{name});
}

TEST_P(OutputTarget, FolderIsRefusedBeforeAnythingIsWritten) {
    fs::create_directories(dir.path() / "folder" / "inside");
    auto written = write_sample(dir.file("folder"), format());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), std::string(format() == "csv" ? "Could not create file: " : "Failed to save XLSX: ") +
                                   "Is a directory (os error 21)");
    EXPECT_EQ(entries_of(dir.path() / "folder"), std::vector<std::string>{"inside"});
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"folder"});
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputTarget, ::testing::Values("csv", "xlsx"));

}  // namespace
}  // namespace colvane
