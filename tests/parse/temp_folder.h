/*
 * Names a directory after the process id and the running test's suite and name, so tests in
 * parallel processes do not share files; it must be constructed while a test is running.
 */
#pragma once
// A folder of scratch files for one test, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace colvane::testing {

class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("colvane-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Clears leftovers from an earlier run that had the same process id.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // Restores rights a test may have taken from the folder, so that removal can succeed;
        // errors are dropped because a destructor must not throw.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(std::string_view name) const { return (dir_ / name).string(); }
    std::string write(std::string_view name, std::string_view bytes) const {
        std::string p = path(name);
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace colvane::testing
