#include "parse/workbook/zip_archive.h"

#include <libdeflate.h>
#include <zip.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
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

Result<TextBuffer> ZipArchive::read(std::uint64_t index) const {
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
    TextBuffer out;
    out.bytes = allocate_text_bytes(stat.size);
    out.size = stat.size;

    if (!deflated) {
        // Stored entries through libzip, capped at the declared size.
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
        if (!file) return fail(name + ": " + zip_archive_error(archive));
        if (auto read = read_all(archive, file.get(), out.bytes.get(), stat.size); !read) {
            return fail(name + ": " + read.error());
        }
        char extra;
        if (zip_fread(file.get(), &extra, 1) > 0) return fail(name + " is longer than its declared size");
        if (auto checked = check_crc(stat, out); !checked) return fail(checked.error());
        return out;
    }

    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
    if (!file) return fail(name + ": " + zip_archive_error(archive));
    auto raw = std::make_unique_for_overwrite<char[]>(stat.comp_size == 0 ? 1 : stat.comp_size);
    if (auto read = read_all(archive, file.get(), raw.get(), stat.comp_size); !read) {
        return fail(name + ": " + read.error());
    }
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return fail("out of memory");
    std::size_t produced = 0;
    libdeflate_result status = libdeflate_deflate_decompress(
        decompressor.get(), raw.get(), stat.comp_size, out.bytes.get(), stat.size, &produced);
    if (status == LIBDEFLATE_INSUFFICIENT_SPACE) return fail(name + " inflates beyond its declared size");
    if (status != LIBDEFLATE_SUCCESS) return fail(name + " has damaged compressed data");
    if (produced != stat.size) return fail(name + " inflates to fewer bytes than it declares");
    if (auto checked = check_crc(stat, out); !checked) return fail(checked.error());
    return out;
}

Result<void> ZipArchive::check_crc(const zip_stat_t& stat, const TextBuffer& bytes) {
    if ((stat.valid & ZIP_STAT_CRC) && libdeflate_crc32(0, bytes.bytes.get(), bytes.size) != stat.crc) {
        return fail(std::string((stat.valid & ZIP_STAT_NAME) ? stat.name : "entry") + " fails its checksum");
    }
    return {};
}

}  // namespace colvane
