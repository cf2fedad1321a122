/*
 * Lists the entries of a compressed tar file and then judges that list, with nothing unpacked. The
 * reader walks the archive block by block through zlib, skips the contents, and folds long-name
 * and pax records into the entry that follows them. The check works on the resulting names, kinds
 * and link targets alone. It needs the entries in archive order, because it remembers earlier
 * paths to judge later ones. The small parsers answer false or nothing on bad data, and the reader
 * turns that into a message.
 */
#include "shell/updater/archive_check.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace colvane {
namespace {

constexpr std::size_t block_size = 512;
// Names and link targets longer than this (GNU long-name or pax records) are refused as damage.
constexpr std::uint64_t max_record_size = 1 << 20;

struct GzCloser {
    void operator()(gzFile_s* file) const { gzclose(file); }
};
using GzFile = std::unique_ptr<gzFile_s, GzCloser>;

std::unexpected<std::string> damaged(const std::string& why) { return fail("the update package is damaged: " + why); }

// Reads exactly `size` bytes; false at the end of the data or on a decompression error.
bool read_exact(gzFile_s* in, char* out, std::size_t size) {
    while (size > 0) {
        // gzread answers an int, so one request is kept to 1 GiB, which fits. The loop goes on
        // after a short read.
        const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        const int got = gzread(in, out, static_cast<unsigned>(chunk));
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads and discards instead of seeking, so contents that end too early are noticed here.
bool skip(gzFile_s* in, std::uint64_t size) {
    std::array<char, 1 << 16> scratch;
    while (size > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, scratch.size()));
        if (!read_exact(in, scratch.data(), chunk)) return false;
        size -= chunk;
    }
    return true;
}

// A NUL-terminated text field of a header (it may fill the whole field).
std::string field(const char* header, std::size_t at, std::size_t length) {
    return std::string(header + at, strnlen(header + at, length));
}

// A numeric field: octal digits, or GNU's base-256 form for large values.
std::optional<std::uint64_t> number_field(const char* header, std::size_t at, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header + at);
    std::uint64_t value = 0;
    if (bytes[0] & 0x80) {
        if (bytes[0] != 0x80) return std::nullopt;  // negative or too large
        // The remaining bytes are one big-endian number: an ending of 02 00 00 00 00 after zeros
        // gives 2 * 256^4 = 8589934592. If the top byte of `value` is in use, the next shift would
        // lose it, so the field is refused.
        for (std::size_t i = 1; i < length; ++i) {
            if (value >> 56) return std::nullopt;
            value = (value << 8) | bytes[i];
        }
        return value;
    }
    std::size_t i = 0;
    while (i < length && bytes[i] == ' ') ++i;
    // Stops at the first character that is not an octal digit, normally the closing NUL or space.
    // "00000001750" gives 512 + 448 + 40 = 1000, and a field without digits gives 0.
    for (; i < length && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
        // Below 2^60 the next step gives at most 2^63 - 1, so the value cannot wrap.
        if (value >> 60) return std::nullopt;
        value = value * 8 + (bytes[i] - '0');
    }
    return value;
}

// Adds up all 512 bytes of the header, with the checksum field itself counted as eight spaces, as
// it was when the sum was made. The bytes are taken as unsigned, so characters beyond ASCII in a
// name add their full value.
bool checksum_ok(const char* header) {
    auto stored = number_field(header, 148, 8);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < block_size; ++i) {
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    }
    return stored && *stored == sum;
}

// The "path" and "linkpath" records of a pax header ("LENGTH KEY=VALUE\n" each), and "size".
struct PaxRecords {
    std::optional<std::string> path, link;
    std::optional<std::uint64_t> size;
};

// Each record's length counts the whole record: its own digits, the space and the newline. In "16
// path=colvane\n" the space is at 2, so the record text starts at 3 and has 16 - 2 - 2 = 12
// characters. Unknown keys are passed over, and a repeated key keeps its last value.
std::optional<PaxRecords> read_pax(std::string_view data) {
    PaxRecords records;
    while (!data.empty()) {
        auto space = data.find(' ');
        if (space == std::string_view::npos || space == 0) return std::nullopt;
        std::size_t length = 0;
        for (char c : data.substr(0, space)) {
            // Testing `length` before each further digit keeps it from growing far past the data,
            // however many digits there are.
            if (c < '0' || c > '9' || length > data.size()) return std::nullopt;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        // The length must leave room after the space and stay within the data before the last
        // character may be looked at.
        if (length <= space + 1 || length > data.size() || data[length - 1] != '\n') return std::nullopt;
        std::string_view record = data.substr(space + 1, length - space - 2);
        auto eq = record.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
        if (key == "path") records.path = std::string(value);
        if (key == "linkpath") records.link = std::string(value);
        if (key == "size") {
            std::uint64_t size = 0;
            for (char c : value) {
                // Below 2^59, ten times the value plus a digit still fits in 64 bits.
                if (c < '0' || c > '9' || size >> 59) return std::nullopt;
                size = size * 10 + static_cast<std::uint64_t>(c - '0');
            }
            records.size = size;
        }
        data.remove_prefix(length);
    }
    return records;
}

ArchiveEntry::Kind kind_of(char type) {
    switch (type) {
        case '0':
        // Old tar files mark a regular file with a NUL type.
        case '\0':
            return ArchiveEntry::Kind::file;
        case '1':
            return ArchiveEntry::Kind::hard_link;
        case '2':
            return ArchiveEntry::Kind::symlink;
        case '3':
        case '4':
            return ArchiveEntry::Kind::device;
        case '5':
            return ArchiveEntry::Kind::folder;
        case '6':
            return ArchiveEntry::Kind::fifo;
        default:
            // Ends in a refusal by check_archive_entries(), so a type without a case here is not
            // unpacked as something else.
            return ArchiveEntry::Kind::other;
    }
}

// The parts of a path, without empty and "." parts.
std::vector<std::string_view> parts_of(std::string_view path) {
    // "./colvane//bin/" gives "colvane" and "bin". Parts of ".." are kept for the callers to
    // judge. The parts are views into `path`, so its text must outlive them.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Puts the first `count` parts back together with single slashes: two parts of colvane/bin/x give
// "colvane/bin".
std::string joined(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) path += '/';
        path += parts[i];
    }
    return path;
}

// Why the target of a symbolic link at `parts` may leave the tree, or nothing when it stays inside:
// only leading ".." parts are allowed, and no more of them than the folders below the top one.
std::optional<std::string> link_escape(const std::vector<std::string_view>& parts, std::string_view target) {
    if (target.empty()) return "has no target";
    if (target.front() == '/') return "is a symbolic link to the absolute path `" + std::string(target) + "`";
    // For a link at colvane/lib/x there are three parts. The target ../bin/y has `up` 1, and 1 + 1
    // is less than 3, so it stays inside; ../../y has `up` 2, and 2 + 1 reaches 3, so it is
    // refused.
    std::size_t up = 0;
    bool descended = false;
    for (auto part : parts_of(target)) {
        if (part != "..") {
            descended = true;
        } else if (descended) {
            return "is a symbolic link to `" + std::string(target) + "`, which climbs back up after going down";
        } else {
            ++up;
        }
    }
    // The link's own folder is parts.size() - 1 deep; the top folder is one deep.
    if (up + 1 >= parts.size()) {
        return "is a symbolic link to `" + std::string(target) + "`, outside the " + std::string(archive_top_folder) +
               " folder";
    }
    return std::nullopt;
}

std::string kind_refusal(const ArchiveEntry& entry) {
    switch (entry.kind) {
        case ArchiveEntry::Kind::hard_link:
            return "is a hard link";
        case ArchiveEntry::Kind::device:
            return "is a device file";
        case ArchiveEntry::Kind::fifo:
            return "is a named pipe";
        default:
            return std::string("has the unsupported entry type `") + entry.type + "`";
    }
}

}  // namespace

Result<std::vector<ArchiveEntry>> read_archive_entries(const std::filesystem::path& archive) {
    GzFile in(gzopen(archive.c_str(), "rb"));
    if (!in) return fail("cannot read the downloaded update");
    // Has an effect only before the first read.
    gzbuffer(in.get(), 1 << 17);
    std::vector<ArchiveEntry> entries;
    // These two and `pax` describe the entry that comes next; they are filled by the special
    // headers and cleared once that entry is listed.
    std::optional<std::string> long_path, long_link;
    PaxRecords pax;
    std::array<char, block_size> header;
    for (;;) {
        if (!read_exact(in.get(), header.data(), block_size)) {
            return damaged("the archive ends before its end marker");
        }
        // Must come before the checksum test: a block of zeros would fail it, with a sum of 8 * 32
        // = 256 against a stored 0.
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) break;
        if (!checksum_ok(header.data())) return damaged("an archive header's checksum is wrong");
        auto size = number_field(header.data(), 124, 12);
        if (!size) return damaged("an archive header has an unreadable size");
        // A pax size replaces the header's own, whose field may be too small for it.
        if (pax.size) size = pax.size;
        // Contents fill whole blocks: 1000 bytes take (1000 + 511) / 512 = 2 blocks, so 1024
        // bytes.
        const std::uint64_t padded = (*size + block_size - 1) / block_size * block_size;
        const char type = header[156];

        // Headers that describe the next entry.
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            // Tested before the buffer is made, so a header cannot ask for a huge one.
            if (*size > max_record_size) return damaged("an archive header record is too long");
            // The padding is read along with the record, which leaves the stream at the next
            // header; it is then cut off.
            std::string data(padded, '\0');
            if (!read_exact(in.get(), data.data(), data.size())) return damaged("the archive ends inside a header");
            data.resize(*size);
            if (type == 'L') long_path = field(data.data(), 0, data.size());
            if (type == 'K') long_link = field(data.data(), 0, data.size());
            if (type == 'x' || type == 'g') {
                auto records = read_pax(data);
                if (!records) return damaged("an extended archive header is malformed");
                // A global header's names would apply to every later entry: never in a release.
                if (type == 'g' && (records->path || records->link)) {
                    return damaged("a global archive header renames entries");
                }
                if (type == 'x') pax = std::move(*records);
            }
            // These headers are not entries themselves, so they do not appear in the list.
            continue;
        }

        ArchiveEntry entry{kind_of(type), {}, {}, type};
        // GNU headers have a different magic and use the prefix bytes for other things, so the
        // prefix counts only with the POSIX one.
        const bool posix = std::memcmp(header.data() + 257, "ustar\0", 6) == 0;
        std::string prefix = posix ? field(header.data(), 345, 155) : std::string();
        // The pax name goes first, then the GNU long name, then the header's own, which holds only
        // 100 bytes. With a prefix "colvane/share" and the name "a.png" the last gives
        // "colvane/share/a.png".
        entry.path = pax.path      ? *pax.path
                     : long_path   ? *long_path
                     : prefix.empty() ? field(header.data(), 0, 100)
                                      : prefix + "/" + field(header.data(), 0, 100);
        entry.link = pax.link ? *pax.link : long_link ? *long_link : field(header.data(), 157, 100);
        entries.push_back(std::move(entry));
        long_path.reset();
        long_link.reset();
        // Without these resets the next entry would take over this one's name, link or size.
        pax = PaxRecords{};
        if (!skip(in.get(), padded)) return damaged("the archive ends inside " + entries.back().path);
    }
    // The rest is padding; reading it to the end also checks the compressed stream's checksum.
    std::array<char, 1 << 16> rest;
    while (gzread(in.get(), rest.data(), rest.size()) > 0) {
    }
    // The loop also ends on an error or a stream that stops early, so zlib's error state has to
    // tell those from a proper end.
    int error = Z_OK;
    gzerror(in.get(), &error);
    if (error != Z_OK) return damaged("the archive is cut short or corrupt");
    return entries;
}

Result<void> check_archive_entries(const std::vector<ArchiveEntry>& entries) {
    using Kind = ArchiveEntry::Kind;
    // Every path given so far, with the kind it was given as; folders that entries imply are
    // recorded as folders.
    std::map<std::string, Kind, std::less<>> seen;
    for (const auto& entry : entries) {
        const auto refuse = [&](const std::string& cause) {
            return fail("the update package is refused: `" + entry.path + "` " + cause);
        };
        if (entry.path.empty()) return refuse("has an empty name");
        // Possible for a pax name, whose length is counted; C functions would see only the part
        // before the NUL.
        if (entry.path.find('\0') != std::string::npos) return refuse("has a NUL character in its name");
        if (entry.path.front() == '/') return refuse("is an absolute path");
        const auto parts = parts_of(entry.path);
        for (auto part : parts) {
            if (part == "..") return refuse("climbs out of its folder with `..`");
        }
        if (parts.empty() || parts.front() != archive_top_folder) {
            return refuse("lies outside the " + std::string(archive_top_folder) + " folder");
        }
        if (entry.kind != Kind::file && entry.kind != Kind::folder && entry.kind != Kind::symlink) {
            return refuse(kind_refusal(entry));
        }
        // If the top folder were a link, everything below it would be written elsewhere.
        if (parts.size() == 1 && entry.kind != Kind::folder) {
            return refuse(entry.kind == Kind::symlink ? "is a symbolic link, not the top folder itself"
                                                      : "is a file, not the top folder");
        }
        // Goes through each folder above the entry: for colvane/lib/x these are colvane and
        // colvane/lib. Recording the implied ones matters for later entries: a symbolic link
        // colvane/lib after that file is refused as given twice.
        for (std::size_t depth = 1; depth < parts.size(); ++depth) {
            const std::string above = joined(parts, depth);
            auto it = seen.find(above);
            if (it == seen.end()) {
                seen.emplace(above, Kind::folder);
            } else if (it->second == Kind::symlink) {
                return refuse("lies under the symbolic link `" + above + "`");
            } else if (it->second != Kind::folder) {
                return refuse("lies under the file `" + above + "`");
            }
        }
        if (entry.kind == Kind::symlink) {
            if (auto escape = link_escape(parts, entry.link)) return refuse(*escape);
        }
        // Built from the parts, so colvane//a and colvane/./a count as the same path.
        const std::string path = joined(parts, parts.size());
        auto [it, added] = seen.emplace(path, entry.kind);
        // Only a folder may come again, for instance one that an earlier entry already implied.
        if (!added && !(it->second == Kind::folder && entry.kind == Kind::folder)) {
            return refuse("is given twice");
        }
    }
    // Any accepted entry has recorded the top folder, so this is reached only with an empty list.
    if (!seen.contains(archive_top_folder)) return fail("the update package is damaged: it is empty");
    return {};
}

}  // namespace colvane
