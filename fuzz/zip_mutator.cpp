// A mutator for the workbook targets: mutates one part inside the zip and packs the parts again.
//
// Random bytes in a zip almost always break its compressed data or checksums, so the reader
// refuses them before any XML is parsed and the fuzzer never gets past the container. Here the
// input is unpacked, one part (sheet, shared strings, content.xml...) is mutated, and the parts are
// stored again with correct sizes and checksums. One mutation in eight still goes to the raw
// bytes, so that the container's own checks stay fuzzed.
#include <libdeflate.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

std::optional<Parts> unpack(const std::uint8_t* data, std::size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) return std::nullopt;
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    Parts parts;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && i < 64; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > (1u << 20)) {
            break;
        }
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        if (!file) break;
        std::string bytes(stat.size, '\0');
        const zip_int64_t read = zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size)) break;
        parts.emplace_back(stat.name, std::move(bytes));
    }
    zip_close(archive);  // also frees the source
    if (parts.empty() || parts.size() != static_cast<std::size_t>(count)) return std::nullopt;
    return parts;
}

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The parts as a zip of stored entries.
std::string pack(const Parts& parts) {
    std::string out, directory;
    for (const auto& [name, bytes] : parts) {
        const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x21);
        put32(out, crc), put32(out, bytes.size()), put32(out, bytes.size());
        put16(out, name.size()), put16(out, 0);
        out += name;
        out += bytes;
        put32(directory, 0x02014b50);
        put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc), put32(directory, bytes.size()), put32(directory, bytes.size());
        put16(directory, name.size()), put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put32(directory, 0), put32(directory, offset);
        directory += name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0), put16(out, parts.size()), put16(out, parts.size());
    put32(out, directory.size()), put32(out, directory_offset), put16(out, 0);
    return out;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    std::minstd_rand random(seed);
    auto parts = random() % 8 == 0 ? std::nullopt : unpack(data, size);
    if (!parts) return LLVMFuzzerMutate(data, size, max_size);

    std::string& bytes = (*parts)[random() % parts->size()].second;
    const std::size_t used = bytes.size();
    bytes.resize(used + 256 + used / 4);
    bytes.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()), used, bytes.size()));

    const std::string packed = pack(*parts);
    if (packed.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::memcpy(data, packed.data(), packed.size());
    return packed.size();
}
