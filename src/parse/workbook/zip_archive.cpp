#include "parse/workbook/zip_archive.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zip.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "parse/os_error.h"

namespace colvane {
namespace {

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string zip_archive_error(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Reads exactly `size` bytes of the open entry into `out`.
Result<void> read_all(zip_t* archive, zip_file_t* file, char* out, std::uint64_t size) {
    std::uint64_t done = 0;
    while (done < size) {
        zip_int64_t got = zip_fread(file, out + done, size - done);
        if (got < 0) return fail(zip_error_strerror(zip_file_get_error(file)));
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    if (done != size) return fail("entry is shorter than its declared size");
    (void)archive;
    return {};
}

// An OLE compound file: what an encrypted XLSX is (its package sits inside, encrypted).
bool is_compound_file(const std::string& path) {
    static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    unsigned char head[8] = {};
    std::size_t got = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    return got == 8 && std::memcmp(head, kSignature, 8) == 0;
}

}  // namespace

void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

Result<ZipArchive> ZipArchive::open(const std::string& path) {
    // Our own open first, so that a missing or unreadable file gives the system's message; its
    // size bounds every entry's declared compressed size.
    std::uint64_t file_size = 0;
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        struct stat info {};
        if (::fstat(::fileno(probe), &info) == 0 && info.st_size > 0) file_size = static_cast<std::uint64_t>(info.st_size);
        std::fclose(probe);
    } else {
        return fail(os_error_text(errno));
    }
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        // An encrypted Office workbook is a compound file, not a zip package.
        if (code == ZIP_ER_NOZIP && is_compound_file(path)) return fail("workbook is encrypted");
        return fail(zip_error_text(code));
    }
    ZipArchive result;
    result.archive_.reset(archive);
    result.file_size_ = file_size;
    return result;
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
    std::string key(name);
    zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) index = zip_name_locate(archive_.get(), key.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0) return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

Result<TextBuffer> ZipArchive::read(std::string_view name) const {
    auto index = find(name);
    if (!index) return fail("missing " + std::string(name));
    return read(*index);
}

Result<EntryStream> ZipArchive::stream(std::string_view name) const {
    auto index = find(name);
    if (!index) return fail("missing " + std::string(name));
    return stream(*index);
}

Result<EntryStream> ZipArchive::stream(std::uint64_t index) const {
    zip_t* archive = archive_.get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) return fail(zip_archive_error(archive));
    std::string name = (stat.valid & ZIP_STAT_NAME) ? stat.name : "entry";
    if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE) ||
        !(stat.valid & ZIP_STAT_COMP_METHOD)) {
        return fail(name + ": entry sizes are unknown");
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        return fail(name + " is encrypted");
    }
    if (stat.size > kMaxEntrySize) {
        return fail(name + " declares " + std::to_string(stat.size) + " bytes, more than can be read");
    }
    // Declared sizes are checked against the archive before anything is allocated for them.
    if (stat.comp_size > file_size_) {
        return fail(name + " declares " + std::to_string(stat.comp_size) + " compressed bytes, more than the " +
                    std::to_string(file_size_) + " bytes of the archive");
    }
    bool deflated = stat.comp_method == ZIP_CM_DEFLATE;
    if (!deflated && stat.comp_method != ZIP_CM_STORE) {
        // Workbooks are stored or deflated; other methods could expand without a known bound.
        return fail(name + " uses compression method " + std::to_string(stat.comp_method) +
                    ", which workbooks do not use");
    }
    if (!deflated && stat.size != stat.comp_size) {
        return fail(name + " is stored with " + std::to_string(stat.comp_size) + " bytes but declares " +
                    std::to_string(stat.size));
    }
    if (deflated && stat.size > stat.comp_size * kMaxDeflateRatio + 1024) {
        return fail(name + " declares " + std::to_string(stat.size) + " bytes from " +
                    std::to_string(stat.comp_size) + " compressed bytes, more than deflate can give");
    }
    EntryStream stream;
    stream.archive_ = archive;
    stream.index_ = index;
    stream.name_ = name;
    stream.size_ = stat.size;
    stream.comp_size_ = stat.comp_size;
    stream.deflated_ = deflated;
    stream.has_crc_ = (stat.valid & ZIP_STAT_CRC) != 0;
    stream.expected_crc_ = stat.crc;
    if (!deflated) {
        // Stored entries through libzip, capped at the declared size.
        stream.file_.reset(zip_fopen_index(archive, index, 0));
        if (!stream.file_) return fail(name + ": " + zip_archive_error(archive));
        return stream;
    }
    // Deflated entries: the compressed bytes are read a piece at a time as they are inflated, by
    // whoever reads the stream (a part read ahead reads its file on that thread too).
    stream.file_.reset(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
    if (!stream.file_) return fail(name + ": " + zip_archive_error(archive));
    stream.raw_ = std::make_unique_for_overwrite<char[]>(std::max<std::uint64_t>(1, std::min(stat.comp_size, EntryStream::kRawPiece)));
    stream.state_.reset(new (std::nothrow) inflate_state);
    if (!stream.state_) return fail("out of memory");
    isal_inflate_init(stream.state_.get());
    return stream;
}

Result<TextBuffer> ZipArchive::read(std::uint64_t index) const {
    auto stream = this->stream(index);
    if (!stream) return fail(stream.error());
    // One byte of room beyond the declared size, where an entry that inflates to more shows it.
    const std::uint64_t size = stream->size();
    TextBuffer out;
    out.bytes = allocate_text_bytes(size + 1);
    out.size = size;
    std::uint64_t done = 0;
    for (;;) {
        auto got = stream->read(out.bytes.get() + done, static_cast<std::size_t>(size + 1 - done));
        if (!got) return fail(got.error());
        if (*got == 0) return out;
        done += *got;
    }
}

EntryStream::EntryStream() = default;
EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;
EntryStream::~EntryStream() = default;

void EntryStream::FileCloser::operator()(zip_file_t* file) const { zip_fclose(file); }
void EntryStream::StateFree::operator()(inflate_state* state) const { delete state; }

Result<void> EntryStream::rewind() {
    produced_ = 0;
    crc_ = 0;
    done_ = false;
    failure_.clear();
    if (deflated_) {
        raw_at_ = 0;
        isal_inflate_init(state_.get());
    }
    file_.reset(zip_fopen_index(archive_, index_, deflated_ ? ZIP_FL_COMPRESSED : 0));
    if (!file_) return fail(name_ + ": " + zip_archive_error(archive_));
    return {};
}

Result<std::size_t> EntryStream::read(char* out, std::size_t max) {
    // A failure stays: a caller reading on gets it again, never a quiet end.
    if (!failure_.empty()) return fail(failure_);
    if (done_ || max == 0) return std::size_t{0};
    auto got = deflated_ ? read_deflated(out, max) : read_stored(out, max);
    if (!got) failure_ = got.error();
    return got;
}

// The end of the entry, after `last` more bytes: the size and the checksum are checked.
Result<std::size_t> EntryStream::finish(std::size_t last) {
    done_ = true;
    if (produced_ != size_) return fail(name_ + " inflates to fewer bytes than it declares");
    if (has_crc_ && crc_ != expected_crc_) return fail(name_ + " fails its checksum");
    return last;
}

Result<std::size_t> EntryStream::read_stored(char* out, std::size_t max) {
    if (produced_ == size_) {
        char extra;
        if (zip_fread(file_.get(), &extra, 1) > 0) return fail(name_ + " is longer than its declared size");
        return finish(0);
    }
    const std::uint64_t want = std::min<std::uint64_t>(max, size_ - produced_);
    zip_int64_t got = zip_fread(file_.get(), out, want);
    if (got < 0) return fail(name_ + ": " + zip_error_strerror(zip_file_get_error(file_.get())));
    if (got == 0) return fail(name_ + ": entry is shorter than its declared size");
    crc_ = static_cast<std::uint32_t>(libdeflate_crc32(crc_, out, static_cast<std::size_t>(got)));
    produced_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

Result<std::size_t> EntryStream::read_deflated(char* out, std::size_t max) {
    inflate_state* state = state_.get();
    for (;;) {
        if (state->avail_in == 0 && raw_at_ < comp_size_) {
            const std::uint64_t feed = std::min(comp_size_ - raw_at_, kRawPiece);
            if (auto read = read_all(archive_, file_.get(), raw_.get(), feed); !read) return fail(name_ + ": " + read.error());
            state->next_in = reinterpret_cast<std::uint8_t*>(raw_.get());
            state->avail_in = static_cast<std::uint32_t>(feed);
            raw_at_ += feed;
        }
        // Room for one byte beyond the declared size, where an entry that inflates to more shows it.
        const std::uint64_t room = size_ - produced_;
        const std::size_t want = room < max ? static_cast<std::size_t>(room) + 1 : std::min<std::size_t>(max, 1u << 30);
        state->next_out = reinterpret_cast<std::uint8_t*>(out);
        state->avail_out = static_cast<std::uint32_t>(want);
        const int status = isal_inflate(state);
        const std::size_t got = want - state->avail_out;
        if (status < 0) return fail(name_ + " has damaged compressed data");
        if (got > room) return fail(name_ + " inflates beyond its declared size");
        crc_ = static_cast<std::uint32_t>(libdeflate_crc32(crc_, out, got));
        produced_ += got;
        if (state->block_state == ISAL_BLOCK_FINISH) return finish(got);
        if (got > 0) return got;
        // The compressed bytes end before the stream does.
        if (state->avail_in == 0 && raw_at_ == comp_size_) return fail(name_ + " has damaged compressed data");
    }
}

}  // namespace colvane
