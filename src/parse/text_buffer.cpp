#include "parse/text_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace colvane {

namespace {
constexpr std::size_t kMappedThreshold = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void TextBytesDeleter::operator()(char* bytes) const {
    if (mapped_size != 0) {
        ::munmap(bytes, mapped_size);
    } else {
        delete[] bytes;
    }
}

void advise_huge_pages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kPage = 4096;
    if (bytes < kHugePage) return;
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const auto begin = (address + kPage - 1) / kPage * kPage;
    const auto end = (address + bytes) / kPage * kPage;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

TextBytes allocate_text_bytes(std::size_t size) {
    if (size >= kMappedThreshold) {
        std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        ::madvise(mapped, length, MADV_HUGEPAGE);  // advice only: failure is harmless
        TextBytesDeleter deleter;
        deleter.mapped_size = length;
        return TextBytes(static_cast<char*>(mapped), deleter);
    }
    return TextBytes(new char[size == 0 ? 1 : size]);
}

}  // namespace colvane
