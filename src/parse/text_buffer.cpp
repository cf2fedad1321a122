#include "parse/text_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace colvane {

namespace {
// From the size of a piece of a file read in pieces: a job that reads file after file then
// reads into the same pages (see TextBytesRecycling).
constexpr std::size_t kMappedThreshold = std::size_t{4} << 20;

// Freed mappings kept while a TextBytesRecycling scope is alive. Bounded, so that a job whose
// blocks are all alive at once never holds more than a few spare ones.
constexpr std::size_t kMaxHeld = 4;

struct Mapping {
    char* bytes;
    std::size_t length;
};

struct Recycler {
    std::mutex mutex;
    std::size_t scopes = 0;
    std::vector<Mapping> held;

    // A held mapping of at least `length` bytes, and not so much larger that reusing it would
    // keep far more memory than asked for.
    std::optional<Mapping> take(std::size_t length) {
        std::lock_guard lock(mutex);
        auto best = held.end();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->length >= length && it->length <= 2 * length && (best == held.end() || it->length < best->length)) {
                best = it;
            }
        }
        if (best == held.end()) return std::nullopt;
        Mapping found = *best;
        held.erase(best);
        return found;
    }

    // Keeps a freed mapping if a scope is alive and there is room; false: the caller unmaps it.
    bool keep(Mapping mapping) {
        std::lock_guard lock(mutex);
        if (scopes == 0 || held.size() >= kMaxHeld) return false;
        held.push_back(mapping);
        return true;
    }
};

Recycler& recycler() {
    static Recycler* instance = new Recycler;  // never destroyed: blocks may be freed at exit
    return *instance;
}

// Gives the kernel `advice` for the whole pages within [data, data + bytes).
void advise_pages(const void* data, std::size_t bytes, int advice) {
    constexpr std::size_t kPage = 4096;
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const auto begin = (address + kPage - 1) / kPage * kPage;
    const auto end = (address + bytes) / kPage * kPage;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

TextBytesRecycling::TextBytesRecycling() {
    Recycler& r = recycler();
    std::lock_guard lock(r.mutex);
    ++r.scopes;
}

TextBytesRecycling::~TextBytesRecycling() {
    Recycler& r = recycler();
    std::vector<Mapping> released;
    {
        std::lock_guard lock(r.mutex);
        if (--r.scopes == 0) released.swap(r.held);
    }
    for (const Mapping& m : released) ::munmap(m.bytes, m.length);
}

std::size_t TextBytesRecycling::held_bytes() {
    Recycler& r = recycler();
    std::lock_guard lock(r.mutex);
    std::size_t total = 0;
    for (const Mapping& m : r.held) total += m.length;
    return total;
}

void TextBytesDeleter::operator()(char* bytes) const {
    if (mapped_size != 0) {
        if (!recycler().keep({bytes, mapped_size})) ::munmap(bytes, mapped_size);
    } else {
        delete[] bytes;
    }
}

void advise_huge_pages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    if (bytes >= kHugePage) advise_pages(data, bytes, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populate_pages(const void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    advise_pages(data, bytes, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

TextBytes allocate_text_bytes(std::size_t size) {
    if (size >= kMappedThreshold) {
        const std::size_t length = in_whole_huge_pages(size);
        if (auto reused = recycler().take(length)) {
            TextBytesDeleter deleter;
            deleter.mapped_size = reused->length;
            return TextBytes(reused->bytes, deleter);
        }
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
