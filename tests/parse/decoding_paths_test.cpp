// Decoding paths beyond ASCII and Latin-1: UTF-16 characters that take three UTF-8 bytes, and
// files that are pipes rather than regular files (their size is unknown until the end).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "parse/probe.h"
#include "parse/temp_folder.h"
#include "parse/text_decoding.h"

namespace colvane {
namespace {

using namespace std::string_literals;
using testing::TempFolder;

// UTF-16 LE and BE bytes, with their mark, of the given code units.
std::string utf16(std::u16string_view units, bool little_endian) {
    std::string out = little_endian ? "\xFF\xFE"s : "\xFE\xFF"s;
    for (char16_t u : units) {
        char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return out;
}

TEST(Utf16Decoding, CharactersOfEveryUtf8Length) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {u"\u007F\u0080", "\x7F\xC2\x80"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},  // the last two-byte and the first three-byte character
        {u"\u20AC 12,50", "\xE2\x82\xAC 12,50"},
        {u"\u4E2D\u6587;\u65E5\u672C\u8A9E", "\xE4\xB8\xAD\xE6\x96\x87;\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {u"\uD7FF\uE000\uFFFD\uFFFF", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xEF\xBF\xBF"},  // around the surrogates
        {u"\U0001F600\u20AC", "\xF0\x9F\x98\x80\xE2\x82\xAC"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        for (bool little_endian : {true, false}) {
            auto text = read_file_to_string(folder.write("wide.txt", utf16(c.units, little_endian)));
            ASSERT_TRUE(text.has_value()) << text.error();
            EXPECT_EQ(text->text, c.utf8) << (little_endian ? "LE " : "BE ") << c.utf8;
        }
    }
    // Through the probe: a header and a row of three-byte characters.
    auto meta = parse_file(folder.write("wide.csv", utf16(u"\u20AC;\u4E2D\n\u65E5;x\n", true)));
    ASSERT_TRUE(meta.has_value()) << meta.error();
    EXPECT_EQ(meta->columns, (std::vector<std::string>{"\xE2\x82\xAC", "\xE4\xB8\xAD"}));
    EXPECT_EQ(meta->previewRows, (std::vector<std::vector<std::string>>{{"\xE6\x97\xA5", "x"}}));
}

TEST(PipeInput, ReadsToTheEndWhateverTheSize) {
    TempFolder folder;
    // Larger than the first read buffer a file of unknown size gets, so that it has to grow.
    std::string content = "id,text\n";
    for (int i = 0; content.size() < 300000; ++i) content += std::to_string(i) + ",caf\xC3\xA9 " + std::to_string(i * 7) + "\n";
    for (const std::string& bytes : {content, utf16(u"a;\u20AC\n1;2\n", true), std::string()}) {
        const std::string path = folder.path("fifo.csv");
        ::unlink(path.c_str());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::thread writer([&] {
            FILE* out = std::fopen(path.c_str(), "wb");
            if (out == nullptr) return;
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        });
        auto text = read_file_to_string(path);
        writer.join();
        ASSERT_TRUE(text.has_value()) << text.error();
        if (bytes.starts_with("\xFF\xFE")) {
            EXPECT_EQ(text->text, "a;\xE2\x82\xAC\n1;2\n");
        } else {
            EXPECT_EQ(text->text, bytes);
        }
    }
}

}  // namespace
}  // namespace colvane
