#include "parse/workbook/zip_archive.h"

#include <libdeflate.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>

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

}  // namespace

void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

Result<ZipArchive> ZipArchive::open(const std::string& path) {
    // Our own open first, so that a missing or unreadable file gives the system's message.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        return fail(os_error_text(errno));
    }
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return fail(zip_error_text(code));
    ZipArchive result;
    result.archive_.reset(archive);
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
    bool deflated = stat.comp_method == ZIP_CM_DEFLATE;
    if (deflated && stat.size > stat.comp_size * kMaxDeflateRatio + 1024) {
        return fail(name + " declares " + std::to_string(stat.size) + " bytes from " +
                    std::to_string(stat.comp_size) + " compressed bytes, more than deflate can give");
    }
    TextBuffer out;
    out.bytes = std::make_unique_for_overwrite<char[]>(stat.size == 0 ? 1 : stat.size);
    out.size = stat.size;

    if (!deflated) {
        // Stored entries (and rarer methods) through libzip, capped at the declared size.
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
        if (!file) return fail(name + ": " + zip_archive_error(archive));
        if (auto read = read_all(archive, file.get(), out.bytes.get(), stat.size); !read) {
            return fail(name + ": " + read.error());
        }
        char extra;
        if (zip_fread(file.get(), &extra, 1) > 0) return fail(name + " is longer than its declared size");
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
    if ((stat.valid & ZIP_STAT_CRC) &&
        libdeflate_crc32(0, out.bytes.get(), out.size) != stat.crc) {
        return fail(name + " fails its checksum");
    }
    return out;
}

}  // namespace colvane
