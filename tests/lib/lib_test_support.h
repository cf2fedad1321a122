#pragma once
// Temporary folders and file helpers for the settings and preset tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace colvane::testing {

namespace fs = std::filesystem;

// A fresh folder per test, removed at the end. All of them lie in one folder of the test process,
// removed when the process ends: the settings stores stay open for the whole process, and saving
// every open store may create a finished test's folder again.
class TempFolder {
public:
    TempFolder() : TempFolder(process_root()) {}
    explicit TempFolder(const fs::path& parent) {
        std::string pattern = (parent / "colvane-lib-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    static const fs::path& process_root() {
        static const TempFolder root(fs::temp_directory_path());
        return root.path();
    }
    fs::path path_;
};

inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the entries in `folder`; empty when it does not exist.
inline std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace colvane::testing
