#pragma once
// A reader of compound files (OLE2 / MS-CFB), the container of XLS workbooks.
//
// Layout: a 512-byte header, then sectors of 512 (version 3) or 4096 (version 4) bytes. The FAT
// (its sectors listed by the header's DIFAT array and the DIFAT chain) links sectors into
// chains; the directory (a chain) holds 128-byte entries naming the streams. Streams smaller
// than the mini-stream cutoff live in 64-byte mini sectors inside the root entry's stream,
// linked by the mini FAT. Every sector number is checked against the file, and a chain longer
// than the number of sectors is a loop.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/result.h"

namespace colvane {

class CompoundFile {
public:
    // `bytes` is the whole file. Failure details carry no prefix.
    static Result<CompoundFile> parse(std::string bytes);

    // Whether a stream of this name (ASCII, compared without case) sits in the root storage.
    // Streams of embedded storages (an attached OLE object) are not the workbook's own.
    bool has_stream(std::string_view name) const;
    // The root stream's bytes; "missing stream NAME" when there is none.
    Result<std::string> read_stream(std::string_view name) const;

private:
    struct Entry {
        std::string name;  // ASCII letters of the UTF-16 name; others as '?'
        std::uint8_t type = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
        std::uint32_t left = 0xFFFFFFFF;   // siblings and first child: a red-black tree per storage
        std::uint32_t right = 0xFFFFFFFF;
        std::uint32_t child = 0xFFFFFFFF;
        bool in_root = false;  // a direct child of the root storage
    };
    void mark_root_children();
    Result<std::vector<std::uint32_t>> chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                             std::uint64_t limit) const;
    Result<std::string> read_chain(std::uint32_t start, std::uint64_t size) const;
    Result<std::string> read_mini(std::uint32_t start, std::uint64_t size) const;
    const Entry* find(std::string_view name) const;

    std::string bytes_;  // padded to whole sectors
    std::uint32_t sector_size_ = 512;
    std::uint64_t sector_count_ = 0;
    std::uint32_t mini_cutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<Entry> entries_;
    std::string mini_stream_;
};

}  // namespace colvane
