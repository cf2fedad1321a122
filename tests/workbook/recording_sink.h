#pragma once
// Test helpers: a sink that records cells with their kinds, and builders of zip and compound
// files whose every byte the test controls.
#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <iterator>
#include <unistd.h>

#include "parse/workbook/cell.h"
#include "parse/workbook/workbook.h"

namespace colvane::testing {

struct RecordedCell {
    std::uint32_t row;
    std::uint32_t column;
    CellKind kind;
    std::string text;  // cell_to_string
    bool is_duration = false;
};

class RecordingSink final : public CellSink {
public:
    Result<void> add(std::uint32_t row, std::uint32_t column, const WorkbookCell& cell, bool) override {
        cells.push_back({row, column, cell.kind, cell_to_string(cell), cell.is_duration});
        return {};
    }
    void restart() override { cells.clear(); }
    std::vector<RecordedCell> cells;
};

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
    std::int64_t declared_size = -1;  // the size written in the headers; -1 for the true one
};

// A zip file written by hand, so that a test can state sizes that are lies.
inline std::string make_zip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        std::string payload = entry.data;
        if (entry.deflate) {
            libdeflate_compressor* c = libdeflate_alloc_compressor(6);
            std::string packed(libdeflate_deflate_compress_bound(c, entry.data.size()), '\0');
            packed.resize(libdeflate_deflate_compress(c, entry.data.data(), entry.data.size(), packed.data(), packed.size()));
            libdeflate_free_compressor(c);
            payload = packed;
        }
        std::uint32_t crc = libdeflate_crc32(0, entry.data.data(), entry.data.size());
        std::uint32_t size = entry.declared_size >= 0 ? static_cast<std::uint32_t>(entry.declared_size)
                                                      : static_cast<std::uint32_t>(entry.data.size());
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        std::uint16_t method = entry.deflate ? 8 : 0;
        put32(out, 0x04034b50);
        put16(out, 20); put16(out, 0); put16(out, method); put16(out, 0); put16(out, 0x21);
        put32(out, crc); put32(out, static_cast<std::uint32_t>(payload.size())); put32(out, size);
        put16(out, static_cast<std::uint32_t>(entry.name.size())); put16(out, 0);
        out += entry.name;
        out += payload;
        put32(directory, 0x02014b50);
        put16(directory, 20); put16(directory, 20); put16(directory, 0); put16(directory, method);
        put16(directory, 0); put16(directory, 0x21);
        put32(directory, crc); put32(directory, static_cast<std::uint32_t>(payload.size())); put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, 0); put16(directory, 0); put16(directory, 0); put16(directory, 0);
        put32(directory, 0); put32(directory, offset);
        directory += entry.name;
    }
    std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0); put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size())); put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size())); put32(out, directory_offset);
    put16(out, 0);
    return out;
}

// One 128-byte directory entry of a compound file: its name, type (2 stream, 1 storage, 5 root),
// right sibling and first child in the directory tree, first sector and size.
inline std::string compound_entry(const std::string& name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                                  std::uint32_t start, std::uint32_t size) {
    std::string e;
    for (char c : name) put16(e, static_cast<unsigned char>(c));
    put16(e, 0);
    e.resize(64, '\0');
    put16(e, static_cast<std::uint32_t>(name.size() + 1) * 2);
    e += static_cast<char>(type);
    e += static_cast<char>(1);
    put32(e, 0xFFFFFFFF);
    put32(e, right);
    put32(e, child);
    e.resize(0x74, '\0');
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
}

// The 512-byte header of a version-3 compound file: `fat` lists the FAT sectors (the first 109
// in the header itself, the rest in the DIFAT chain that starts at `first_difat`).
inline std::string compound_header(const std::vector<std::uint32_t>& fat, std::uint32_t directory,
                                   std::uint32_t first_difat = 0xFFFFFFFE, std::uint32_t difat_sectors = 0) {
    std::string header;
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    header.append(reinterpret_cast<const char*>(signature), 8);
    header.append(16, '\0');
    put16(header, 0x3E); put16(header, 3); put16(header, 0xFFFE); put16(header, 9); put16(header, 6);
    header.append(6, '\0');
    put32(header, 0);  // directory sectors (version 3: 0)
    put32(header, static_cast<std::uint32_t>(fat.size()));
    put32(header, directory);
    put32(header, 0);           // transaction signature
    put32(header, 4096);        // mini stream cutoff
    put32(header, 0xFFFFFFFE);  // first mini FAT sector
    put32(header, 0);
    put32(header, first_difat);
    put32(header, difat_sectors);
    for (std::size_t i = 0; i < 109; ++i) put32(header, i < fat.size() ? fat[i] : 0xFFFFFFFF);
    return header;
}

// One 512-byte directory sector: the root entry, then one stream entry.
inline std::string compound_directory(const std::string& stream_name, std::uint32_t start, std::uint32_t size) {
    auto entry = [](const std::string& name, std::uint8_t type, std::uint32_t first, std::uint32_t bytes) {
        return compound_entry(name, type, 0xFFFFFFFF, type == 5 ? 1 : 0xFFFFFFFF, first, bytes);  // root: child is entry 1
    };
    std::string directory = entry("Root Entry", 5, 0xFFFFFFFE, 0) + entry(stream_name, 2, start, size);
    directory.resize(512, '\0');
    return directory;
}

// A version-3 compound file (512-byte sectors) holding one stream named `stream_name`,
// padded to at least 4096 bytes so that it lives in regular sectors. Layout: sector 0 is the
// FAT, sector 1 the directory, sectors 2.. the stream. `fat_patch` may rewrite FAT entries.
inline std::string make_compound_file(std::string stream, const std::string& stream_name = "Workbook",
                                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& fat_patch = {}) {
    std::size_t declared = stream.size() < 4096 ? 4096 : stream.size();
    stream.resize((declared + 511) / 512 * 512, '\0');
    std::uint32_t stream_sectors = static_cast<std::uint32_t>(stream.size() / 512);

    std::vector<std::uint32_t> fat(128, 0xFFFFFFFF);
    fat[0] = 0xFFFFFFFD;  // FAT sector
    fat[1] = 0xFFFFFFFE;  // directory: one sector
    for (std::uint32_t i = 0; i < stream_sectors; ++i) fat[2 + i] = i + 1 == stream_sectors ? 0xFFFFFFFE : 3 + i;
    for (auto [index, value] : fat_patch) fat[index] = value;
    std::string fat_sector;
    for (std::uint32_t v : fat) put32(fat_sector, v);

    return compound_header({0}, 1) + fat_sector + compound_directory(stream_name, 2, static_cast<std::uint32_t>(declared)) +
           stream;
}

// BIFF record: type, length, data.
inline std::string biff_record(std::uint16_t type, const std::string& data) {
    std::string out;
    put16(out, type);
    put16(out, static_cast<std::uint32_t>(data.size()));
    return out + data;
}

inline std::string write_temp_file(const std::string& name, const std::string& bytes) {
    auto path = std::filesystem::temp_directory_path() / ("colvane-workbook-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Every sheet of a workbook file as rows of texts, or the failure description.
using SheetTexts = std::vector<std::vector<std::string>>;
inline Result<std::vector<SheetTexts>> read_all_sheets(const std::string& path) {
    auto reader = open_workbook(path);
    if (!reader) return fail(reader.error());
    std::vector<SheetTexts> sheets;
    for (std::size_t i = 0; i < (*reader)->sheet_names().size(); ++i) {
        auto rows = read_sheet_rows(**reader, i);
        if (!rows) return fail(rows.error());
        SheetTexts table;
        for (std::size_t r = 0; r < rows->size(); ++r) {
            auto row = rows->row(r);
            table.emplace_back(row.begin(), row.end());
        }
        sheets.push_back(std::move(table));
    }
    return sheets;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace colvane::testing
