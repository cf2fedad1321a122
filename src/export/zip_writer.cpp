/*
 * Lays out a zip file through one descriptor, keeping in entries_ what the closing directory must
 * repeat about each member. Bytes are written forward and counted in offset_, which supplies each
 * entry's start and the directory's position. A stored entry gets its complete header at once; a
 * deflated one gets a provisional header that end_deflated overwrites by position. Calls must
 * therefore run begin_deflated, append as often as needed, end_deflated, before another entry
 * starts, and finish comes last. Sizes and offsets that do not fit 32 bits are replaced by a
 * marker and carried in ZIP64 fields.
 */
#include "export/zip_writer.h"

#include <isa-l/crc.h>

#include <limits>

#include "export/fd_write.h"

namespace colvane {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;       // deflate
constexpr std::uint16_t kVersionZip64 = 45;  // ZIP64 records
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// A fixed time stamp (1980-01-01 00:00, the earliest DOS date): the same table gives the same file.
constexpr std::uint16_t kDosTime = 0;
// Month sits in bits 5 to 8 and day in bits 0 to 4, both counted from 1, so January 1 is 32 + 1 =
// 33; the year bits count from 1980 and stay 0.
constexpr std::uint16_t kDosDate = (1 << 5) | 1;
// Offsets inside a local header: CRC-32, then the compressed and inflated sizes.
constexpr std::size_t kLocalCrcAt = 14;

// Zip numbers are little-endian whatever the host: 0x1234 is written as the bytes 34 12.
void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void put64(std::string& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
// All ones is the ZIP64 marker for "look in the 64-bit field", so the value 0xFFFFFFFF itself
// already counts as too large.
std::uint32_t clamp32(std::uint64_t value) { return value >= kMax32 ? kMax32 : static_cast<std::uint32_t>(value); }

}  // namespace

// offset_ advances only after a successful write, and it matches the file position only if all
// sequential output passes through here.
Result<void> ZipWriter::write(std::string_view bytes) {
    if (auto written = write_all(fd_, bytes.data(), bytes.size()); !written) return written;
    offset_ += bytes.size();
    return {};
}

// The length depends only on the name and zip64, not on the CRC or sizes. end_deflated relies on
// this to rewrite a header without touching the data behind it.
std::string ZipWriter::local_header(const Entry& entry) const {
    std::string out;
    put32(out, kLocalHeader);
    put16(out, entry.zip64 ? kVersionZip64 : kVersion);
    put16(out, 0);  // flags
    put16(out, entry.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, entry.crc);
    put32(out, entry.zip64 ? kMax32 : static_cast<std::uint32_t>(entry.compressed));
    put32(out, entry.zip64 ? kMax32 : static_cast<std::uint32_t>(entry.size));
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    // The extra field is a 2-byte tag, a 2-byte length and two 8-byte sizes: 2 + 2 + 16 = 20.
    put16(out, entry.zip64 ? 20 : 0);
    out += entry.name;
    if (entry.zip64) {
        put16(out, kZip64ExtraTag);
        put16(out, 16);
        // The inflated size comes first here, the reverse of the order of the 32-bit fields above.
        put64(out, entry.size);
        put64(out, entry.compressed);
    }
    return out;
}

Result<void> ZipWriter::add_stored(std::string_view name, std::string_view bytes) {
    Entry entry;
    entry.name = name;
    entry.method = kStored;
    entry.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    entry.compressed = entry.size = bytes.size();
    // Taken before the header is written, since the directory must point at the header and not at
    // the data.
    entry.offset = offset_;
    entry.zip64 = bytes.size() >= kMax32;
    if (auto written = write(local_header(entry)); !written) return written;
    if (auto written = write(bytes); !written) return written;
    entries_.push_back(std::move(entry));
    return {};
}

Result<void> ZipWriter::begin_deflated(std::string_view name, bool may_reach_4gib) {
    Entry entry;
    entry.name = name;
    entry.method = kDeflated;
    entry.offset = offset_;
    // Fixed for the life of the entry: the ZIP64 extra takes 20 bytes, and room for it cannot be
    // inserted once data follows.
    entry.zip64 = may_reach_4gib;
    // The CRC and, in the plain form, the sizes go out as zeros; end_deflated supplies the real
    // ones.
    if (auto written = write(local_header(entry)); !written) return written;
    entries_.push_back(std::move(entry));
    return {};
}

Result<void> ZipWriter::append(const char* data, std::size_t size) {
    if (auto written = write({data, size}); !written) return written;
    // The bytes count towards the entry added last, so no other entry may be added while this one
    // is open.
    entries_.back().compressed += size;
    return {};
}

Result<void> ZipWriter::end_deflated(std::uint32_t crc, std::uint64_t size) {
    Entry& entry = entries_.back();
    entry.crc = crc;
    entry.size = size;
    // A plain header has no place for a 64-bit size, so the call fails rather than write a
    // truncated one.
    if (!entry.zip64 && (entry.size >= kMax32 || entry.compressed >= kMax32)) {
        return fail("the entry " + entry.name + " outgrew the size announced for it");
    }
    // Rewrite the header in place: same length, now with the CRC and sizes.
    std::string header = local_header(entry);
    // The first 14 bytes do not change, so for an entry at offset 100 writing resumes at 114. This
    // is a positioned write outside write(), so offset_ still marks the end of the data.
    return write_all_at(fd_, header.data() + kLocalCrcAt, header.size() - kLocalCrcAt,
                        static_cast<off_t>(entry.offset + kLocalCrcAt));
}

Result<void> ZipWriter::finish() {
    const std::uint64_t directory_offset = offset_;
    std::string directory;
    for (const Entry& entry : entries_) {
        // Both sizes move to the extra field together, even when just one is too large or the
        // entry was merely announced as large.
        const bool big_sizes = entry.zip64 || entry.size >= kMax32 || entry.compressed >= kMax32;
        const bool big_offset = entry.offset >= kMax32;
        std::string extra;
        if (big_sizes || big_offset) {
            std::string values;
            // Only values whose 32-bit field holds the marker may appear, in this order. A small
            // entry starting beyond 4 GiB carries just its offset, 8 bytes; with large sizes as
            // well it carries 24.
            if (big_sizes) {
                put64(values, entry.size);
                put64(values, entry.compressed);
            }
            if (big_offset) put64(values, entry.offset);
            put16(extra, kZip64ExtraTag);
            put16(extra, static_cast<std::uint16_t>(values.size()));
            extra += values;
        }
        const bool zip64 = !extra.empty();
        put32(directory, kCentralHeader);
        put16(directory, zip64 ? kVersionZip64 : kVersion);  // made by (MS-DOS attributes)
        put16(directory, zip64 ? kVersionZip64 : kVersion);  // needed
        put16(directory, 0);
        put16(directory, entry.method);
        put16(directory, kDosTime);
        put16(directory, kDosDate);
        put32(directory, entry.crc);
        put32(directory, big_sizes ? kMax32 : static_cast<std::uint32_t>(entry.compressed));
        put32(directory, big_sizes ? kMax32 : static_cast<std::uint32_t>(entry.size));
        put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        put16(directory, static_cast<std::uint16_t>(extra.size()));
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, big_offset ? kMax32 : static_cast<std::uint32_t>(entry.offset));
        directory += entry.name;
        directory += extra;
    }
    // Measured before the end records are appended to the same string, because they are not part
    // of the directory.
    const std::uint64_t directory_size = directory.size();
    const std::uint64_t directory_end = directory_offset + directory_size;
    if (directory_offset >= kMax32 || directory_end >= kMax32) {
        put32(directory, kZip64EndOfDirectory);
        // Leaves out the signature and this field itself: 2 + 2 + 4 + 4 + 4 × 8 = 44.
        put64(directory, 44);  // size of the rest of this record
        put16(directory, kVersionZip64);
        put16(directory, kVersionZip64);
        put32(directory, 0);  // this disk
        put32(directory, 0);  // disk of the directory
        put64(directory, entries_.size());
        put64(directory, entries_.size());
        put64(directory, directory_size);
        put64(directory, directory_offset);
        put32(directory, kZip64Locator);
        put32(directory, 0);
        put64(directory, directory_end);  // where the ZIP64 record starts
        put32(directory, 1);              // disks
    }
    put32(directory, kEndOfDirectory);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, static_cast<std::uint16_t>(entries_.size()));
    put16(directory, static_cast<std::uint16_t>(entries_.size()));
    // A marker here sends the reader to the ZIP64 record. The size cannot reach the limit without
    // directory_end reaching it too, so that record is then present.
    put32(directory, clamp32(directory_size));
    put32(directory, clamp32(directory_offset));
    put16(directory, 0);  // comment
    return write(directory);
}

}  // namespace colvane
