#pragma once
// Read-only access to the entries of a zip container (XLSX, ODS).
//
// libzip reads the directory and hands out the raw bytes of an entry; deflated entries are
// inflated here with ISA-L, piece by piece (stream) or whole (read). Declared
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
#include "parse/workbook/byte_source.h"
#include "types/result.h"

struct zip;
struct zip_file;
struct zip_stat;
struct inflate_state;

namespace colvane {

// The bytes of one entry as they are inflated. The entry's compressed bytes are held (for the
// XML of a workbook, a tenth of the inflated size or less); the inflated ones only piece by
// piece, in the caller's buffer. Every check of ZipArchive::read holds, at the point where it
// can be made: more bytes than declared fail as soon as they appear, fewer and a wrong CRC-32
// at the end.
class EntryStream final : public ByteSource {
public:
    EntryStream(EntryStream&&) noexcept;
    EntryStream& operator=(EntryStream&&) noexcept;
    ~EntryStream() override;

    Result<std::size_t> read(char* out, std::size_t max) override;
    Result<void> rewind() override;
    std::uint64_t size() const override { return size_; }

private:
    friend class ZipArchive;
    EntryStream();
    Result<std::size_t> read_stored(char* out, std::size_t max);
    Result<std::size_t> read_deflated(char* out, std::size_t max);
    Result<std::size_t> finish(std::size_t last);

    struct FileCloser {
        void operator()(zip_file* file) const;
    };
    struct StateFree {
        void operator()(inflate_state* state) const;
    };
    zip* archive_ = nullptr;
    std::uint64_t index_ = 0;
    std::string name_;
    std::uint64_t size_ = 0;
    std::uint64_t comp_size_ = 0;
    bool deflated_ = false;
    bool has_crc_ = false;
    std::uint32_t expected_crc_ = 0;

    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool done_ = false;
    std::string failure_;
    std::unique_ptr<zip_file, FileCloser> file_;  // the entry's bytes (compressed, for deflated ones)
    // Deflated entries: the piece of compressed bytes being inflated, and how many of the
    // entry's compressed bytes have been read so far.
    static constexpr std::uint64_t kRawPiece = std::uint64_t{1} << 20;
    std::unique_ptr<char[]> raw_;
    std::uint64_t raw_at_ = 0;
    std::unique_ptr<inflate_state, StateFree> state_;
};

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

    // The entry's inflated bytes, piece by piece; the archive must outlive the stream.
    Result<EntryStream> stream(std::uint64_t index) const;
    Result<EntryStream> stream(std::string_view name) const;
    // The entry's inflated bytes.
    Result<TextBuffer> read(std::uint64_t index) const;
    // The named entry's bytes, or "missing NAME" when there is none.
    Result<TextBuffer> read(std::string_view name) const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };

    std::unique_ptr<zip, Closer> archive_;
    std::uint64_t file_size_ = 0;
};

}  // namespace colvane
