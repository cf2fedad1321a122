// Every input that ever made a fuzz target fail (fuzz/regressions/TARGET/) and every seed
// (fuzz/seeds/TARGET/) runs through its target again: a crash, a sanitizer report or a broken
// promise of the target fails this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_targets.h"

namespace colvane {
namespace {

std::vector<std::filesystem::path> inputs(const std::string& folder) {
    std::vector<std::filesystem::path> out;
    std::filesystem::path dir = std::filesystem::path(COLVANE_FUZZ_DIR) / folder;
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void replay(fuzz::Target target, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(path.string());
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(FuzzReplay, SeedsAndPastFindingsOfEveryTarget) {
    for (const fuzz::NamedTarget& target : fuzz::targets()) {
        auto seeds = inputs("seeds/" + std::string(target.name));
        EXPECT_FALSE(seeds.empty()) << "no seeds for " << target.name;
        for (const auto& path : seeds) replay(target.run, path);
        for (const auto& path : inputs("regressions/" + std::string(target.name))) replay(target.run, path);
    }
}

TEST(FuzzReplay, EveryRegressionFolderNamesATarget) {
    std::filesystem::path dir = std::filesystem::path(COLVANE_FUZZ_DIR) / "regressions";
    if (!std::filesystem::is_directory(dir)) return;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_directory()) continue;
        EXPECT_NE(fuzz::find_target(entry.path().filename().string()), nullptr) << entry.path();
    }
}

}  // namespace
}  // namespace colvane
