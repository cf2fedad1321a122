#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "parse/text_decoding.h"
#include "parse/utf8.h"

namespace colvane {
namespace {

namespace fs = std::filesystem;

class TempFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("colvane-decoding-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, std::string_view bytes) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    Result<std::string> decode(std::string_view bytes) {
        auto text = read_file_to_string(write("f.csv", bytes));
        if (!text) return fail(text.error());
        return std::string(text->text);
    }

    fs::path dir_;
};

using namespace std::string_literals;

TEST_F(TempFiles, DecodesByByteOrderMark) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"a", "a"},
        {"\xFF\xFE"s, ""},
        {"\xFE\xFF"s, ""},
        {"\xEF\xBB\xBF"s, ""},
        {"\xEF\xBB\xBF" "a,b\r\n\xEF\xBB\xBF"s, "a,b\r\n\xEF\xBB\xBF"s},  // only the leading mark is dropped
        {"\xFF\xFE" "a\0\xE9\0"s, "a\xC3\xA9"},                           // UTF-16 LE
        {"\xFE\xFF" "\0a\0\xE9"s, "a\xC3\xA9"},                           // UTF-16 BE
        {"\xFF\xFE" "a\0b"s, "a"},                                        // odd last byte ignored
        {"\xFF\xFE" "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},             // surrogate pair U+1F600
        {"a\0b\0"s, "a\0b\0"s},                                           // UTF-16 without a mark reads as UTF-8
        {"x\r\ny\rz"s, "x\r\ny\rz"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto text = decode(cases[i].bytes);
        ASSERT_TRUE(text) << i << ": " << text.error();
        EXPECT_EQ(*text, cases[i].text) << i;
    }
}

TEST_F(TempFiles, ReportsDecodingErrorsExactly) {
    struct Case {
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"0123456789\xE9 rest"s, "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 10"},
        {"0123456789\xE9"s, "UTF-8 decode error: incomplete utf-8 byte sequence from index 10"},
        {"\xEF\xBB\xBF" "abcd\xFF"s, "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 4"},
        {"\xF0\x9F\x98" "A"s, "UTF-8 decode error: invalid utf-8 sequence of 3 bytes from index 0"},
        {"ab\xF0\x9F"s, "UTF-8 decode error: incomplete utf-8 byte sequence from index 2"},
        {"\xE2\x82" "x"s, "UTF-8 decode error: invalid utf-8 sequence of 2 bytes from index 0"},
        {"\xEF\xBB"s, "UTF-8 decode error: incomplete utf-8 byte sequence from index 0"},
        {"\xC0\x80"s, "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},   // overlong
        {"\xED\xA0\x80"s, "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
        {"\xF4\x90\x80\x80"s, "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},  // > U+10FFFF
        {"\x80"s, "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xFF\xFE" "\x3D\xD8" "a\0"s, "UTF-16 LE decode error: invalid utf-16: lone surrogate found"},
        {"\xFF\xFE" "\x00\xDE"s, "UTF-16 LE decode error: invalid utf-16: lone surrogate found"},
        {"\xFF\xFE" "\x3D\xD8"s, "UTF-16 LE decode error: invalid utf-16: lone surrogate found"},
        {"\xFE\xFF" "\xD8\x3D"s, "UTF-16 BE decode error: invalid utf-16: lone surrogate found"},
    };
    for (const auto& c : cases) {
        auto text = decode(c.bytes);
        ASSERT_FALSE(text) << c.message;
        EXPECT_EQ(text.error(), c.message);
    }
}

TEST_F(TempFiles, DecodesInTheNamedEncoding) {
    struct Case {
        TextEncoding encoding;
        std::string bytes;
        Result<std::string> text;
    };
    const std::vector<Case> cases = {
        // Windows-1252: letters, the euro sign and curly quotes in 0x80-0x9F
        {TextEncoding::Windows1252, "Caf\xE9;\x80;\x93q\x94\r\n"s, "Caf\xC3\xA9;\xE2\x82\xAC;\xE2\x80\x9Cq\xE2\x80\x9D\r\n"s},
        {TextEncoding::Windows1252, "ab\x81"s,
         fail("Windows-1252 decode error: byte 0x81 at offset 2 stands for no character")},
        // Long runs of plain ASCII around them, and a byte without a character after one
        {TextEncoding::Windows1252, "0123456789abcdef\x80 0123456789\x9F"s,
         "0123456789abcdef\xE2\x82\xAC 0123456789\xC5\xB8"s},
        {TextEncoding::Windows1252, "0123456789abcdefgh\x9D"s,
         fail("Windows-1252 decode error: byte 0x9D at offset 18 stands for no character")},
        // Latin-1: every byte is the code point of its value
        {TextEncoding::Latin1, "Caf\xE9;\x80\x81"s, "Caf\xC3\xA9;\xC2\x80\xC2\x81"s},
        {TextEncoding::Latin1, ""s, ""s},
        // UTF-16 without a mark; a leading mark of the named order is dropped all the same
        {TextEncoding::Utf16Le, "a\0\xE9\0"s, "a\xC3\xA9"s},
        {TextEncoding::Utf16Le, "\xFF\xFE" "a\0"s, "a"s},
        {TextEncoding::Utf16Be, "\0a\0\xE9"s, "a\xC3\xA9"s},
        {TextEncoding::Utf16Be, "\xD8\x3D"s, fail("UTF-16 BE decode error: invalid utf-16: lone surrogate found")},
        // Named UTF-16 wins over a UTF-8 mark (it reads as the characters those bytes are)
        {TextEncoding::Latin1, "\xEF\xBB\xBFx"s, "\xC3\xAF\xC2\xBB\xC2\xBFx"s},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto decoded = read_file_to_string(write("f.csv", cases[i].bytes), cases[i].encoding);
        Result<std::string> text = decoded ? Result<std::string>(std::string(decoded->text)) : fail(decoded.error());
        EXPECT_EQ(text, cases[i].text) << i;
    }
    // The five bytes Windows-1252 leaves without a character, and only those.
    for (int b = 0x80; b < 0xA0; ++b) {
        const bool none = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        auto decoded = read_file_to_string(write("b.csv", std::string(9, 'x') + static_cast<char>(b)), TextEncoding::Windows1252);
        EXPECT_EQ(decoded.has_value(), !none) << b;
    }
    // Without a name the rule is unchanged: these bytes are refused as UTF-8.
    EXPECT_EQ(read_file_to_string(write("f.csv", "Caf\xE9!"s)).error(),
              "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3");
    EXPECT_EQ(detect_delimiter(write("g.csv", "a\xE9;b;c,d\n"s), TextEncoding::Windows1252), ';');
}

// Every byte of the two code pages, each at another place among runs of plain ASCII, against the
// code pages' own tables: Latin-1 is each byte's code point, and so is Windows-1252 but for
// 0x80-0x9F.
TEST_F(TempFiles, DecodesEveryByteOfTheSingleByteCodePages) {
    const char32_t windows_1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    auto utf8 = [](char32_t cp) {
        std::string out;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    };
    for (TextEncoding encoding : {TextEncoding::Windows1252, TextEncoding::Latin1}) {
        std::string bytes, expected;
        for (int b = 0; b < 256; ++b) {
            const bool table = encoding == TextEncoding::Windows1252 && b >= 0x80 && b < 0xA0;
            const char32_t cp = table ? windows_1252[b - 0x80] : static_cast<char32_t>(b);
            if (table && cp == 0) continue;  // no character
            const std::string run(static_cast<std::size_t>(b % 11), 'a');
            bytes += run + static_cast<char>(b);
            expected += run + utf8(cp);
        }
        auto decoded = read_file_to_string(write("all.csv", bytes), encoding);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->text, expected) << text_encoding_label(encoding);
    }
}

// A file UTF-8 refuses gets Windows-1252 suggested only when its bytes are that code page's text.
TEST_F(TempFiles, SuggestsWindows1252OnlyForItsText) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<TextEncoding> suggested;
    };
    const Case cases[] = {
        {"accented letters, euro sign, curly quotes", "Name;Caf\xE9\r\n\x80 5;\x93q\x94\f\tx\n"s, TextEncoding::Windows1252},
        {"ends inside a UTF-8 sequence", "Caf\xE9"s, TextEncoding::Windows1252},
        {"valid UTF-8 needs no other encoding", "Caf\xC3\xA9\n"s, std::nullopt},
        {"empty", ""s, std::nullopt},
        {"a byte the code page leaves unassigned", "Caf\xE9 \x81"s, std::nullopt},
        {"0x9D, unassigned too", "\x9D\xE9"s, std::nullopt},
        {"a NUL byte (binary, or UTF-16 without its mark)", "a\0\xE9\0"s, std::nullopt},
        {"another control character", "\x01\xE9"s, std::nullopt},
        {"DEL", "\x7F\xE9"s, std::nullopt},
        {"UTF-16 LE mark", "\xFF\xFE\xE9\0"s, std::nullopt},
        {"UTF-8 mark before bad bytes", "\xEF\xBB\xBF\xE9"s, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(suggest_text_encoding(write("f.csv", c.bytes)), c.suggested) << c.what;
    }
    EXPECT_EQ(suggest_text_encoding((dir_ / "missing.csv").string()), std::nullopt);
    // What is suggested reads the file.
    EXPECT_TRUE(read_file_to_string(write("g.csv", cases[0].bytes), TextEncoding::Windows1252).has_value());
}

TEST(Utf8Validation, LongAsciiRunsAroundAnErrorKeepTheirIndex) {
    // The ASCII fast path works in blocks of 16: put the bad byte at every offset of a block.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string bytes(64, 'a');
        bytes[at] = '\xC3';
        bytes[at + 1] = 'a';
        EXPECT_EQ(validate_utf8(bytes), "invalid utf-8 sequence of 1 bytes from index " + std::to_string(at));
    }
    std::string multibyte;
    for (int i = 0; i < 100; ++i) multibyte += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 abc";
    EXPECT_EQ(validate_utf8(multibyte), std::nullopt);
}

TEST(Utf8Validation, EveryCheckAgreesWithTheByteAtATimeReading) {
    // Bytes at the edges of each rule (leads, continuation ranges, bytes never allowed), in every
    // sequence of up to three and in many of four, placed across the 32-byte blocks of the vector
    // check, at the text's end and followed by more text; then random mixtures.
    const auto checks = runnable_utf8_checks();
    ASSERT_EQ(checks.front().first, "plain");
    const std::string edges("\x00\x41\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF4\xF5\xFF",
                            24);
    const auto agree = [&](const std::string& bytes) {
        const bool valid = checks.front().second(bytes);
        for (const auto& [name, check] : checks) {
            if (check(bytes) != valid) return ::testing::AssertionFailure() << name << " says " << !valid;
        }
        return ::testing::AssertionSuccess();
    };
    std::size_t valid_ones = 0;
    const auto place = [&](const std::string& sequence, std::initializer_list<std::size_t> offsets,
                           std::initializer_list<std::size_t> afters) {
        for (std::size_t offset : offsets) {
            for (std::size_t after : afters) {
                const std::string bytes = std::string(offset, 'a') + sequence + std::string(after, 'b');
                ASSERT_TRUE(agree(bytes)) << ::testing::PrintToString(bytes);
                valid_ones += checks.front().second(bytes);
            }
        }
    };
    for (char a : edges) {
        place({a}, {0, 31, 32}, {0, 1, 40});
        for (char b : edges) {
            place({a, b}, {0, 30, 31}, {0, 1, 33});
            for (char c : edges) place({a, b, c}, {0, 29, 30, 31}, {0, 33});
        }
    }
    const std::string fours("\x41\x80\x8F\x90\xBF\xC2\xE0\xED\xF0\xF4\xF5", 11);
    for (char a : fours) {
        for (char b : fours) {
            for (char c : fours) {
                for (char d : fours) place({a, b, c, d}, {28, 30}, {0, 2});
            }
        }
    }
    EXPECT_GT(valid_ones, 1000u);  // the cases hold valid texts as well as broken ones

    std::mt19937 random(11);
    const std::vector<std::string> pieces = {"a", ",", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF"};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const std::size_t length = random() % 200;
        while (bytes.size() < length) bytes += pieces[random() % pieces.size()];
        if (round % 2 == 1 && !bytes.empty()) bytes[random() % bytes.size()] = static_cast<char>(random());
        ASSERT_TRUE(agree(bytes)) << round;
    }
}

TEST_F(TempFiles, ReportsOperatingSystemErrors) {
    auto missing = read_file_to_string((dir_ / "missing.csv").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not read file: No such file or directory (os error 2)");

    auto folder = read_file_to_string(dir_.string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Could not read file: Is a directory (os error 21)");
}

TEST(DelimiterDetection, CountsTheFirstLine) {
    struct Case {
        std::string text;
        char delimiter;
    };
    const std::vector<Case> cases = {
        {"", '\t'},
        {"abc", '\t'},
        {"a,b,c,d", ','},
        {"a,b;c,d;e", ','},
        {"a,b;c;d;e", ';'},
        {"a\tb,c\td,e", '\t'},
        {"a\tb,c\td,e;f;g;h;i", ';'},
        {"a\tb,c,d,e,f;g;h;i;j", ','},
        {"a;b;c,d", ';'},
        {"a,b;c", ','},
        {"a\tb,c", '\t'},
        {"\"x,y\";z", ','},           // quotes are not considered
        {"\na,b,c", '\t'},            // empty first line
        {"\r\na,b,c", '\t'},
        {"a;b\r\nc,d,e,f", ';'},      // CR before LF is not part of the line
        {"a,b\rc;d\re;f\rg;h", ';'},  // CR-only line ends: one long first line
        {"Order ID|Note", '|'},       // a pipe wins outright...
        {"a|b|c,d;e\tf", '|'},
        {"a|b,c", ','},               // ...and only outright: ties keep the older answer
        {"a|b;c", ';'},
        {"a|b\tc", '\t'},
        {"a|b|c;d;e;f", ';'},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_delimiter_in(c.text), c.delimiter) << c.text;
}

TEST_F(TempFiles, DetectionReadsTheFileAndFallsBackToTab) {
    EXPECT_EQ(detect_delimiter(write("a.csv", "a;b;c\n1;2;3\n")), ';');
    EXPECT_EQ(detect_delimiter(write("b.csv", "\xFF\xFE" "a\0,\0b\0"s)), ',');
    EXPECT_EQ(detect_delimiter(write("c.csv", "a,b\xFF")), '\t');  // undecodable
    EXPECT_EQ(detect_delimiter((dir_ / "missing.csv").string()), '\t');
}

}  // namespace
}  // namespace colvane
