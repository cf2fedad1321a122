#include "parse/workbook/byte_source.h"

#include <atomic>

namespace colvane {
namespace {

// Large enough that the per-piece work is lost in the scan, small enough to stay in the cache.
constexpr std::size_t kDefaultPiece = std::size_t{256} << 10;
std::atomic<std::size_t> piece_size{kDefaultPiece};

}  // namespace

std::size_t scan_piece_size() { return piece_size.load(std::memory_order_relaxed); }

void set_scan_piece_size(std::size_t bytes) {
    piece_size.store(bytes == 0 ? kDefaultPiece : bytes, std::memory_order_relaxed);
}

Result<void> drain(ByteSource& source) {
    char sink[16384];
    for (;;) {
        auto got = source.read(sink, sizeof sink);
        if (!got) return fail(got.error());
        if (*got == 0) return {};
    }
}

PieceBuffer::PieceBuffer() : piece_(scan_piece_size()) {}

Result<bool> PieceBuffer::refill(ByteSource& source, std::size_t consumed) {
    if (consumed > 0) {
        std::memmove(bytes_.get(), bytes_.get() + consumed, filled_ - consumed);
        filled_ -= consumed;
    }
    if (capacity_ - filled_ < piece_) {
        const std::size_t capacity = std::max(capacity_ * 2, filled_ + piece_);
        std::unique_ptr<char[], Free> grown(new char[capacity]);
        if (filled_ > 0) std::memcpy(grown.get(), bytes_.get(), filled_);
        bytes_ = std::move(grown);
        capacity_ = capacity;
    }
    auto got = source.read(bytes_.get() + filled_, piece_);
    if (!got) return fail(got.error());
    filled_ += *got;
    return *got > 0;
}

}  // namespace colvane
