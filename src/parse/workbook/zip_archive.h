#pragma once
// Read-only access to the entries of a zip container (XLSX, ODS).
//
// libzip reads the directory and hands out the raw bytes of an entry; deflated entries are
// inflated here with libdeflate in one call, into a buffer of exactly the declared size. Declared
// sizes are checked before any allocation: the compressed size against the archive's own size,
// the inflated size against what deflate can produce from it and against an absolute cap. An
// entry that inflates to more or fewer bytes than it declares, or whose CRC-32 differs from the
// directory's, is refused; only stored and deflated entries are read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "parse/text_buffer.h"
#include "types/result.h"

struct zip;
struct zip_stat;

namespace colvane {

class ZipArchive {
public:
    // Largest entry we inflate: sheet XML of a million rows fits, a declared terabyte does not.
    static constexpr std::uint64_t kMaxEntrySize = std::uint64_t{4} << 30;
    // Deflate cannot expand by more than about 1032 to 1; a larger declared size is a lie.
    static constexpr std::uint64_t kMaxDeflateRatio = 1032;

    // Failures: the system's message for an unreadable file, else libzip's description.
    static Result<ZipArchive> open(const std::string& path);

    // The entry's index: the exact name first, then the name compared without case.
    std::optional<std::uint64_t> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }

    // The entry's inflated bytes.
    Result<TextBuffer> read(std::uint64_t index) const;
    // The named entry's bytes, or "missing NAME" when there is none.
    Result<TextBuffer> read(std::string_view name) const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    // Every entry's bytes, stored or inflated, are checked against the directory's CRC-32.
    static Result<void> check_crc(const zip_stat& stat, const TextBuffer& bytes);

    std::unique_ptr<zip, Closer> archive_;
    std::uint64_t file_size_ = 0;
};

}  // namespace colvane
