// Workbooks written by the XLSX writer, read back by our reader and by openpyxl, a reader that
// shares no code with us: every text must come back exactly, whatever characters it holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <random>

#include "dataframe/load.h"
#include "export/deflate_pipe.h"
#include "export/export_support.h"
#include "export/result_writer.h"
#include "export/zip_writer.h"
#include "merge/test_tables.h"
#include "parse/workbook/zip_archive.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Writes workbooks and zip archives and reads them back with the project's own reader and with an
// independent one, so a mistake shared by writer and reader would still show. The workbook tests
// send tables through write_result and compare what load returns, cell by cell. The zip tests
// drive the layers below by hand: an entry is begun, a DeflatePipe feeds it compressed data, and
// the CRC and size from the pipe's finish close the entry before the archive itself is finished.
// The remaining tests cover a write that fails midway and entry sizes around 4 GiB.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        // Six low bits go to the last byte and the rest to the lead: U+0085 gives 0xC0 | 2 and
        // 0x80 | 5, the bytes C2 85.
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        // U+FFFE becomes EF BF BE. A surrogate would be encoded here as well, giving invalid
        // UTF-8, so callers must keep surrogates out.
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        // U+1FFFE becomes F0 9F BF BE; the largest code point, U+10FFFF, starts with F4.
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Random text that leans on what is hard to store: controls, markup, noncharacters, astral
// characters, white space at the ends and literal escape sequences.
class TextMaker {
public:
    // The argument counts picks, not characters: an escape sequence adds seven characters in one
    // pick, so the result holds at least that many characters and often more.
    std::string make(std::size_t characters) {
        std::string out;
        for (std::size_t i = 0; i < characters; ++i) {
            switch (pick(10)) {
                case 0: append_utf8(out, static_cast<char32_t>(pick(0x20))); break;        // C0 controls
                case 1: append_utf8(out, static_cast<char32_t>(0x7F + pick(0x21))); break; // DEL, C1 controls
                case 2: out += "&<>\"' _"[pick(7)]; break;
                // These already look like stored escapes. Unless the writer escapes their
                // underscore, a reader would turn _x0041_ into the letter A.
                case 3: out += std::array<const char*, 4>{"_x0041_", "_x000D_", "_xFFFE_", "_x005F_"}[pick(4)]; break;
                case 4: append_utf8(out, std::array<char32_t, 6>{0xFFFE, 0xFFFF, 0xFDD0, 0xFDEF, 0x1FFFE, 0x10FFFF}[pick(6)]); break;
                case 5: append_utf8(out, static_cast<char32_t>(0x10000 + pick(0x100000))); break;  // astral
                case 6: {  // elsewhere in the basic plane, surrogates excluded
                    // The pick covers 0x80 to 0xFFFF, which still includes the surrogates.
                    char32_t code = static_cast<char32_t>(0x80 + pick(0xFF80));
                    // Moving a surrogate down by 0x800 lands it in 0xD000 to 0xD7FF, which are
                    // ordinary characters.
                    append_utf8(out, code >= 0xD800 && code <= 0xDFFF ? code - 0x800 : code);
                    break;
                }
                // Picks 7, 8 and 9 end here, so about three in ten are plain letters.
                default: out += static_cast<char>('a' + pick(26));
            }
        }
        return out;
    }
    // Both bounds of the distribution are inclusive, hence n - 1. n must be at least 1, since 0
    // would wrap round to the largest size.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    // The fixed seed makes a failure repeatable. Each pick advances this one generator, so adding
    // or moving a call changes all the text that follows.
    std::mt19937_64 random_{20261215};
};

TEST(XlsxWriter, RandomTextReadsBackExactlyWithBothReaders) {
    TextMaker maker;
    std::string every_control;
    // Starts with a NUL, which std::string keeps because characters are appended one by one with
    // their length.
    for (char32_t c = 0; c < 0x20; ++c) append_utf8(every_control, c);
    for (char32_t c = 0x7F; c <= 0x9F; ++c) append_utf8(every_control, c);
    // The format's limit: 32,767 characters (code points), cut from a longer random text.
    std::string longest = maker.make(32767);
    // Continuation bytes (10xxxxxx) are not counted, so the count rises at the first byte of each
    // character. Cutting where the 32,768th begins leaves exactly 32,767 whole characters.
    for (std::size_t at = 0, count = 0; at < longest.size(); ++at) {
        if ((static_cast<unsigned char>(longest[at]) & 0xC0) != 0x80 && ++count > 32767) {
            longest.resize(at);
            break;
        }
    }

    const std::size_t rows = 300;
    // The blanks around this column name check that header cells keep their outer white space too.
    TableSpec spec{{"id", {}}, {"text", {}}, {" spaced ", {}}, {"more", {}}};
    for (std::size_t r = 0; r < rows; ++r) {
        spec[0].second.push_back("r" + std::to_string(r));  // no row is wholly empty
        for (std::size_t c = 1; c < spec.size(); ++c) {
            std::size_t roll = maker.pick(10);
            // One roll in ten gives a missing cell and one an empty text, which the two readers'
            // expectations below treat alike.
            spec[c].second.push_back(roll == 0 ? kMissing : roll == 1 ? std::optional<std::string>("")
                                                                      : maker.make(maker.pick(40)));
        }
    }
    // The three special texts go to different columns and rows, so none overwrites another or the
    // ids.
    spec[1].second[0] = every_control;
    spec[2].second[1] = longest;
    spec[3].second[2] = "  " + maker.make(20) + "\t";

    TempDir dir;
    const std::string path = dir.file("round.xlsx");
    auto written = write_result(table_of(spec), settings_for(path, "xlsx", true), {});
    ASSERT_TRUE(written.has_value()) << written.error();

    // Our reader: an empty text comes back missing, as for every input.
    auto loaded = load(config_of(path));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    TableSpec expected = spec;
    // Changes the copy alone; spec keeps the texts as they were written.
    for (auto& [name, texts] : expected) {
        for (auto& text : texts) {
            if (text && text->empty()) text = kMissing;
        }
    }
    TableSpec got = spec_of(*loaded);
    // The sizes are asserted before the loops index by them, so a short result ends the test
    // instead of reading out of range.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(got[c].first, expected[c].first);
        ASSERT_EQ(got[c].second.size(), rows);
        for (std::size_t r = 0; r < rows; ++r) EXPECT_EQ(got[c].second[r], expected[c].second[r]) << "row " << r << " column " << c;
    }

    // openpyxl: the stored cells, row by row, with every text as it went in.
    Json cells = Json::array();
    // Each entry is row, column, value and type, with rows and columns counted from 1; the header
    // takes row 1.
    for (std::size_t c = 0; c < spec.size(); ++c) cells.push_back(Json::array({1, c + 1, spec[c].first, "s"}));
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < spec.size(); ++c) {
            const auto& text = spec[c].second[r];
            // Data row 0 is sheet row 2, hence r + 2. Missing and empty texts are expected to
            // yield no entry at all.
            if (text && !text->empty()) cells.push_back(Json::array({r + 2, c + 1, *text, "s"}));
        }
    }
    Json seen = read_with_openpyxl(path);
    ASSERT_TRUE(seen.is_object());
    EXPECT_EQ(seen["sheets"], Json::array({"Sheet1"}));
    ASSERT_EQ(seen["cells"].size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(seen["cells"][i], cells[i]) << i;
}

TEST(XlsxWriter, SheetLargerThanManyChunksReadsBack) {
    // Enough rows that the sheet part is compressed in several chunks on the second thread.
    const std::size_t rows = 60000;
    Texts numbers, words;
    for (std::size_t r = 0; r < rows; ++r) {
        // The values jump about (0, 7919, 15838) and none repeats within these rows, so a lost or
        // swapped row shows up.
        numbers.push_back(std::to_string(r * 7919 % 1000003));
        // Each fifth word is missing, and the ampersand makes the others need escaping.
        words.push_back(r % 5 == 0 ? Texts::value_type(kMissing) : "w&" + std::to_string(r));
    }
    TempDir dir;
    const std::string path = dir.file("big.xlsx");
    ASSERT_TRUE(write_result(table_of({{"n", numbers}, {"w", words}}), settings_for(path, "xlsx", false), {}).has_value());
    auto loaded = load(config_of(path));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // Without a header row the first row names the columns.
    TableSpec expected{{*numbers[0], Texts(numbers.begin() + 1, numbers.end())}};
    EXPECT_EQ(loaded->height(), rows - 1);
    EXPECT_EQ(spec_of(*loaded)[0], expected[0]);
    // The first word is missing, as 0 % 5 is 0, so this column has no written name to compare. Its
    // last word, from row 59,999, is present and shows that the end of the sheet arrived.
    EXPECT_EQ(spec_of(*loaded)[1].second.back(), words.back());
}

TEST(XlsxWriter, FailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.write("out.xlsx", "old");
    TextMaker maker;  // random text compresses badly, so the file outgrows the limit quickly
    Texts texts;
    for (int i = 0; i < 4000; ++i) texts.push_back(maker.make(200));
    Result<std::string> written;
    // The limit makes the system refuse growth past 256 KiB, while the texts hold at least 800,000
    // characters.
    with_file_size_limit(256 * 1024, [&] { written = write_result(table_of({{"A", texts}}), settings_for(path, "xlsx", true), {}); });
    EXPECT_EQ(written.error(), "Failed to save XLSX: File too large (os error 27)");
    // The old content must survive a failure that strikes after writing has begun.
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.xlsx"}));
}

TEST(ZipWriter, PlainAndZip64EntriesReadBackWithBothReaders) {
    std::string body;
    // At least three full chunks, so the pipe is pushed several times for one entry.
    for (int i = 0; body.size() < 3 * DeflatePipe::kChunk; ++i) body += "<row r=\"" + std::to_string(i) + "\"/>";
    for (bool zip64 : {false, true}) {
        TempDir dir;
        const std::string path = dir.file("archive.zip");
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            ZipWriter zip(fileno(file));
            ASSERT_TRUE(zip.add_stored("first.txt", "stored bytes").has_value());
            ASSERT_TRUE(zip.begin_deflated("dir/second.xml", zip64).has_value());
            // The pipe hands its compressed output to the entry that is open, so begin_deflated
            // has to come first.
            DeflatePipe pipe([&](const char* data, std::size_t size) { return zip.append(data, size); });
            for (std::size_t at = 0; at < body.size(); at += DeflatePipe::kChunk) {
                std::string chunk = pipe.take_buffer();
                // append stops at the end of body, so the last chunk may be shorter.
                chunk.append(body, at, DeflatePipe::kChunk);
                ASSERT_TRUE(pipe.push(std::move(chunk)).has_value());
            }
            // The CRC and the full size are known once all chunks are through, and end_deflated
            // needs both.
            auto summary = pipe.finish();
            ASSERT_TRUE(summary.has_value()) << summary.error();
            EXPECT_EQ(summary->size, body.size());
            ASSERT_TRUE(zip.end_deflated(summary->crc, summary->size).has_value());
            // An empty entry after the deflated one shows that the writer finds its place again
            // behind data of a size not known beforehand.
            ASSERT_TRUE(zip.add_stored("last.txt", "").has_value());
            ASSERT_TRUE(zip.finish().has_value());
            std::fclose(file);
        }
        auto archive = ZipArchive::open(path);
        ASSERT_TRUE(archive.has_value()) << archive.error();
        auto second = archive->read("dir/second.xml");
        ASSERT_TRUE(second.has_value()) << second.error();
        // Compared inside EXPECT_TRUE so that a mismatch does not print both bodies in full.
        EXPECT_TRUE(second->view() == body) << zip64;
        EXPECT_EQ(archive->read("first.txt")->view(), "stored bytes");
        EXPECT_EQ(archive->read("last.txt")->view(), "");
        // Python's zipfile checks every CRC and reads the local headers too.
        EXPECT_EQ(output_of("/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                            "print(z.testzip(), [i.file_size for i in z.infolist()], len(z.read('dir/second.xml')))\" '" +
                            path + "'"),
                  "None [12, " + std::to_string(body.size()) + ", 0] " + std::to_string(body.size()) + "\n");
    }
}

TEST(ZipWriter, PlainEntryRefusesSizesFromFourGibibytes) {
    // Written to /dev/null: only the sizes the writer is told or counts matter here.
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    struct Case {
        std::uint64_t inflated;
        bool zip64;
        bool ok;
    };
    // 0xFFFFFFFF itself marks a ZIP64 size, so a plain header cannot hold it either.
    const Case cases[] = {{k4GiB - 2, false, true}, {k4GiB - 1, false, false}, {k4GiB, false, false},
                          {k4GiB + 5, false, false}, {k4GiB + 5, true, true}};
    for (const Case& c : cases) {
        ZipWriter zip(fd);
        ASSERT_TRUE(zip.begin_deflated("sheet.xml", c.zip64).has_value());
        // The length is given because the second byte is a NUL. With two compressed bytes, a
        // refusal in this loop can come from the inflated size alone.
        ASSERT_TRUE(zip.append("\x03\x00", 2).has_value());
        auto ended = zip.end_deflated(0, c.inflated);
        EXPECT_EQ(ended.has_value(), c.ok) << c.inflated << " " << c.zip64;
        if (!c.ok) {
            EXPECT_EQ(ended.error(), "the entry sheet.xml outgrew the size announced for it");
        }
    }
    // The compressed size counts too, even when the inflated size would fit.
    ZipWriter zip(fd);
    ASSERT_TRUE(zip.begin_deflated("sheet.xml", false).has_value());
    // One 1 MiB block is sent 4,096 times, which reaches 4 GiB without holding it in memory.
    const std::string piece(std::size_t{1} << 20, '\0');
    for (std::uint64_t sent = 0; sent < k4GiB; sent += piece.size()) ASSERT_TRUE(zip.append(piece.data(), piece.size()).has_value());
    // The inflated size of 1,000 would fit, so the refusal must come from the bytes counted in
    // append.
    auto ended = zip.end_deflated(0, 1000);
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), "the entry sheet.xml outgrew the size announced for it");
    ::close(fd);
}

}  // namespace
}  // namespace colvane
