#pragma once
// Writes a zip container front to back into an open, seekable file: stored entries whose bytes
// are at hand, and streamed entries whose compressed bytes arrive in pieces. A streamed entry's
// CRC and sizes are filled into its local header when it ends, so no data descriptors are used.
// ZIP64 records appear only where needed: in a streamed entry announced as possibly reaching
// 4 GiB, and at the end when the central directory starts or ends beyond 4 GiB.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/result.h"

namespace colvane {

class ZipWriter {
public:
    // `fd` is positioned at the start of an empty file; failures carry the system's error text.
    explicit ZipWriter(int fd) : fd_(fd) {}

    Result<void> add_stored(std::string_view name, std::string_view bytes);

    // Starts a deflated entry. `may_reach_4gib` chooses the ZIP64 form of its headers, which a
    // larger entry needs; a smaller one keeps the plain form that every reader knows.
    Result<void> begin_deflated(std::string_view name, bool may_reach_4gib);
    // Compressed bytes of the open entry, in order.
    Result<void> append(const char* data, std::size_t size);
    // Ends the open entry: the CRC-32 and the size of its inflated bytes.
    Result<void> end_deflated(std::uint32_t crc, std::uint64_t size);

    // Writes the central directory; nothing may be added afterwards.
    Result<void> finish();

private:
    struct Entry {
        std::string name;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;  // of the local header
        bool zip64 = false;
    };

    Result<void> write(std::string_view bytes);
    std::string local_header(const Entry& entry) const;

    int fd_;
    std::uint64_t offset_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace colvane
