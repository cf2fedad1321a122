/*
 * Opens an OLE2 container held in memory and hands out the root storage's streams by name. parse
 * builds the state in a fixed order: sector size and count, then the FAT, since read_chain needs
 * them to fetch the directory, whose root entry in turn locates the mini stream. Afterwards the
 * object is only read: read_stream finds the entry and picks read_mini or read_chain by its
 * declared size, and both follow their links through chain.
 */
#include "parse/workbook/compound_file.h"

#include <cstring>

namespace colvane {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Little-endian: the bytes 00 02 give 0x0200. Neither this nor u32 and u64 check bounds, so
// callers must know that all the bytes read lie within b.
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}
std::uint64_t u64(const std::string& b, std::size_t at) {
    return static_cast<std::uint64_t>(u32(b, at)) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] | 0x20) : b[i];
        if (x != y) return false;
    }
    return true;
}

}  // namespace

Result<CompoundFile> CompoundFile::parse(std::string bytes) {
    // 512 bytes cover every fixed header read below: the last FAT number in the header starts at
    // 0x4C + 4 * 108 = 508 and ends at 512.
    if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        return fail("not a compound document");
    }
    CompoundFile file;
    std::uint16_t shift = u16(bytes, 0x1E);
    if (shift != 9 && shift != 12) return fail("unsupported sector size");
    file.sector_size_ = 1u << shift;
    if (u16(bytes, 0x20) != 6) return fail("unsupported mini sector size");
    file.mini_cutoff_ = u32(bytes, 0x38);
    std::uint32_t fat_sectors = u32(bytes, 0x2C);
    std::uint32_t first_directory = u32(bytes, 0x30);
    std::uint32_t first_mini_fat = u32(bytes, 0x3C);
    std::uint32_t first_difat = u32(bytes, 0x44);
    std::uint32_t difat_sectors = u32(bytes, 0x48);

    // Sector n starts at (n + 1) * sector size; a short last sector is padded with zeros.
    std::uint32_t size = file.sector_size_;
    // Rounds up: 1025 bytes give 1024 / 512 = 2 sectors and padding to 1536, while 1024 bytes give
    // 1. With the padding, a sector number below sector_count_ can be read whole.
    file.sector_count_ = (bytes.size() - 1) / size;  // the header takes the first sector's room
    bytes.resize((file.sector_count_ + 1) * size, '\0');
    file.bytes_ = std::move(bytes);
    const std::string& b = file.bytes_;
    if (fat_sectors > file.sector_count_) return fail("FAT sector count exceeds the file");

    // FAT sector numbers: 109 in the header, the rest in the DIFAT chain.
    std::vector<std::uint32_t> fat_ids;
    for (std::uint32_t i = 0; i < 109 && fat_ids.size() < fat_sectors; ++i) fat_ids.push_back(u32(b, 0x4C + 4 * i));
    std::uint32_t difat = first_difat;
    std::uint64_t steps = 0;
    while (fat_ids.size() < fat_sectors && difat != kEndOfChain && difat != kFreeSector) {
        if (difat >= file.sector_count_) return fail("DIFAT chain points outside the file");
        if (++steps > difat_sectors + 1 || steps > file.sector_count_) return fail("DIFAT chain loops");
        std::size_t base = (std::size_t{difat} + 1) * size;
        // The last four bytes of a DIFAT sector link to the next one, so a 512-byte sector lists
        // 127 FAT sectors, not 128.
        for (std::uint32_t i = 0; i + 1 < size / 4 && fat_ids.size() < fat_sectors; ++i) {
            fat_ids.push_back(u32(b, base + 4 * i));
        }
        difat = u32(b, base + size - 4);
    }
    if (fat_ids.size() < fat_sectors) return fail("FAT is incomplete");
    file.fat_.reserve(std::size_t{fat_sectors} * (size / 4));
    // The order of fat_ids matters: entry n of the joined table is the successor of sector n, so
    // with 512-byte sectors the second FAT sector supplies entries 128 to 255.
    for (std::uint32_t id : fat_ids) {
        if (id >= file.sector_count_) return fail("FAT sector lies outside the file");
        std::size_t base = (std::size_t{id} + 1) * size;
        for (std::uint32_t i = 0; i < size / 4; ++i) file.fat_.push_back(u32(b, base + 4 * i));
    }

    // Directory.
    auto directory = file.read_chain(first_directory, UINT64_MAX);
    if (!directory) return fail(directory.error());
    for (std::size_t at = 0; at + 128 <= directory->size(); at += 128) {
        Entry entry;
        std::uint16_t name_bytes = u16(*directory, at + 0x40);
        // A declared length beyond the 64-byte name field is cut, so as not to run into the fields
        // after it.
        for (std::size_t i = 0; i + 2 <= std::min<std::size_t>(name_bytes, 64); i += 2) {
            std::uint16_t c = u16(*directory, at + i);
            if (c == 0) break;
            entry.name += c < 0x80 ? static_cast<char>(c) : '?';
        }
        entry.type = static_cast<std::uint8_t>((*directory)[at + 0x42]);
        entry.left = u32(*directory, at + 0x44);
        entry.right = u32(*directory, at + 0x48);
        entry.child = u32(*directory, at + 0x4C);
        entry.start = u32(*directory, at + 0x74);
        entry.size = u64(*directory, at + 0x78);
        if (file.sector_size_ == 512) entry.size &= 0xFFFFFFFF;  // version 3 keeps only 32 bits
        // Unused entries are kept too, because left, right and child are indexes into this list.
        file.entries_.push_back(std::move(entry));
    }
    if (file.entries_.empty() || file.entries_[0].type != 5) return fail("compound document has no root entry");
    file.mark_root_children();

    // Mini FAT and mini stream, for the small streams.
    if (first_mini_fat != kEndOfChain && first_mini_fat != kFreeSector) {
        // The mini FAT and the mini stream are themselves ordinary chains in the main FAT. Without
        // a mini FAT both stay empty, and read_mini then fails for any start but the end marker.
        auto mini_fat = file.read_chain(first_mini_fat, UINT64_MAX);
        if (!mini_fat) return fail(mini_fat.error());
        for (std::size_t i = 0; i + 4 <= mini_fat->size(); i += 4) file.mini_fat_.push_back(u32(*mini_fat, i));
        const Entry& root = file.entries_[0];
        auto mini_stream = file.read_chain(root.start, root.size);
        if (!mini_stream) return fail(mini_stream.error());
        file.mini_stream_ = std::move(*mini_stream);
    }
    return file;
}

// limit is the number of sectors that exist. Every accepted number is below it, so a chain without
// repeats holds at most limit entries and a further one proves a loop. With limit 3 and sectors 0
// and 1 linked to each other, 0, 1, 0 are taken and the fourth step is refused.
Result<std::vector<std::uint32_t>> CompoundFile::chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                                       std::uint64_t limit) const {
    std::vector<std::uint32_t> sectors;
    std::uint32_t s = start;
    while (s != kEndOfChain) {
        if (s > kMaxRegularSector || s >= table.size() || s >= limit) {
            return fail("sector chain points outside the file");
        }
        if (sectors.size() >= limit) return fail("sector chain loops");
        sectors.push_back(s);
        s = table[s];
    }
    return sectors;
}

// A size of UINT64_MAX means the whole chain, for the directory and the mini FAT. Otherwise the
// surplus of the last sectors is cut: 700 bytes in 512-byte sectors are read as 1024, then
// shortened by 324.
Result<std::string> CompoundFile::read_chain(std::uint32_t start, std::uint64_t size) const {
    std::string out;
    if (size == 0 && start == kEndOfChain) return out;
    auto sectors = chain(fat_, start, sector_count_);
    if (!sectors) return fail(sectors.error());
    std::uint64_t available = std::uint64_t{sectors->size()} * sector_size_;
    if (size != UINT64_MAX && size > available) return fail("stream is shorter than its declared size");
    out.reserve(available);
    for (std::uint32_t s : *sectors) out.append(bytes_, (std::size_t{s} + 1) * sector_size_, sector_size_);
    if (size != UINT64_MAX) out.resize(size);
    return out;
}

Result<std::string> CompoundFile::read_mini(std::uint32_t start, std::uint64_t size) const {
    std::uint64_t mini_count = mini_stream_.size() / 64;
    auto sectors = chain(mini_fat_, start, mini_count);
    if (!sectors) return fail(sectors.error());
    if (size > std::uint64_t{sectors->size()} * 64) return fail("stream is shorter than its declared size");
    std::string out;
    out.reserve(sectors->size() * 64);
    for (std::uint32_t s : *sectors) out.append(mini_stream_, std::size_t{s} * 64, 64);
    out.resize(size);
    return out;
}

void CompoundFile::mark_root_children() {
    // The root's children are the tree under its child link, walked through sibling links only;
    // a damaged tree cannot loop because every entry is visited at most once.
    std::vector<std::uint32_t> pending{entries_[0].child};
    std::vector<bool> seen(entries_.size(), false);
    while (!pending.empty()) {
        std::uint32_t id = pending.back();
        pending.pop_back();
        // Drops the 0xFFFFFFFF that stands for no link, damaged numbers past the list, and links
        // back to the root.
        if (id >= entries_.size() || id == 0 || seen[id]) continue;
        seen[id] = true;
        entries_[id].in_root = true;
        pending.push_back(entries_[id].left);
        pending.push_back(entries_[id].right);
    }
}

const CompoundFile::Entry* CompoundFile::find(std::string_view name) const {
    for (const Entry& entry : entries_) {
        if (entry.type == 2 && entry.in_root && equal_ignoring_case(entry.name, name)) return &entry;
    }
    return nullptr;
}

bool CompoundFile::has_stream(std::string_view name) const { return find(name) != nullptr; }

Result<std::string> CompoundFile::read_stream(std::string_view name) const {
    const Entry* entry = find(name);
    if (!entry) return fail("missing stream " + std::string(name));
    // Also keeps a declared size of UINT64_MAX from reaching read_chain, where it would mean no
    // size at all.
    if (entry->size > bytes_.size()) return fail("stream " + entry->name + " is larger than the file");
    // The start number means a mini sector or a regular one depending on the size alone: with a
    // cutoff of 4096, 4095 bytes come from the mini stream and 4096 from regular sectors.
    if (entry->size < mini_cutoff_) return read_mini(entry->start, entry->size);
    return read_chain(entry->start, entry->size);
}

}  // namespace colvane
