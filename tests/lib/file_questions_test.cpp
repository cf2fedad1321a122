// The page's follow-up questions after a failure: which listed files are gone, and which encoding
// reads a file that UTF-8 refused. Through the command table, as the page calls them.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/command.h"
#include "lib/command_table.h"
#include "lib/lib_test_support.h"

namespace colvane {
namespace {

using namespace colvane::testing;
using namespace std::string_literals;

// The outer value is empty when the table has no such command, the inner Result holds the
// command's own success or error. A missing name is recorded as a failure and turned into an
// error, so the caller never dereferences an empty value.
Result<Json> call(std::string_view name, const Json& args) {
    auto answer = invoke_command(command_table(), name, args.dump(), ShellContext{});
    EXPECT_TRUE(answer.has_value()) << name;
    return answer ? *answer : fail("no such command");
}

TEST(FileQuestions, MissingFilesNamesOnlyThePathsThatAreGone) {
    TempFolder temp;
    const std::string kept = (temp.path() / "kept.csv").string();
    const std::string gone = (temp.path() / "gone.csv").string();
    const std::string folder_gone = (temp.path() / "moved" / "a.xlsx").string();
    // kept.csv is a regular file, so nothing can lie below it; such a path counts as gone just
    // like one whose folder is missing.
    const std::string under_a_file = (temp.path() / "kept.csv" / "x.csv").string();
    const std::string locked = (temp.path() / "locked" / "b.csv").string();
    write_text(kept, "a\n1\n");
    write_text(locked, "b\n");
    fs::permissions(temp.path() / "locked", fs::perms::none);
    const bool permissions_hold = ::access(locked.c_str(), F_OK) != 0;  // not when run as root

    // The path given twice is answered twice, so the answer keeps the order and the duplicates of
    // the request.
    const Json answer = *call("missing_files", {{"paths", {kept, gone, folder_gone, under_a_file, locked, gone}}});
    EXPECT_EQ(answer, Json({gone, folder_gone, under_a_file, gone}))
        << "a file that cannot be reached is not reported gone (permissions " << permissions_hold << ")";
    EXPECT_EQ(*call("missing_files", {{"paths", Json::array()}}), Json::array());
    auto refused = call("missing_files", {{"paths", "a.csv"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("invalid args `paths` for command `missing_files`: ")) << refused.error();
}

TEST(FileQuestions, SuggestEncodingAnswersWindows1252OrNull) {
    TempFolder temp;
    const fs::path latin = temp.path() / "latin.csv";
    const fs::path utf8 = temp.path() / "utf8.csv";
    // E9 and F6 are é and ö in Windows-1252. In UTF-8, E9 must be followed by continuation bytes,
    // which a semicolon is not.
    write_text(latin, "Name;City\nRen\xE9;K\xF6ln\n"s);
    write_text(utf8, "Name\nRen\xC3\xA9\n"s);
    EXPECT_EQ(*call("suggest_encoding", {{"path", latin.string()}}), Json("windows-1252"));
    EXPECT_EQ(*call("suggest_encoding", {{"path", utf8.string()}}), Json(nullptr));
    // A file that cannot be found gives null, not an error.
    EXPECT_EQ(*call("suggest_encoding", {{"path", (temp.path() / "none.csv").string()}}), Json(nullptr));
}

}  // namespace
}  // namespace colvane
