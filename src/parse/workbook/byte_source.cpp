/*
 * Feeds a scan with a part's bytes in pieces, either straight from the source or through a thread
 * that reads ahead. PieceBuffer keeps the unconsumed tail together with the next piece. ReadAhead
 * runs a single producer that fills a short queue, which read() empties in order; used buffers go
 * back to the producer. One mutex guards the queue, the spare buffers and the stop flag, and one
 * condition variable signals changes in both directions. While the thread runs, it alone may touch
 * the source.
 */
#include "parse/workbook/byte_source.h"

#include <atomic>
#include <system_error>

namespace colvane {
namespace {

// Large enough that the per-piece work is lost in the scan, small enough to stay in the cache.
constexpr std::size_t kDefaultPiece = std::size_t{256} << 10;
std::atomic<std::size_t> piece_size{kDefaultPiece};

}  // namespace

std::size_t scan_piece_size() { return piece_size.load(std::memory_order_relaxed); }

// Buffers and read-ahead objects take the size once, when constructed, so a change reaches only
// those made later.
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

// `consumed` must not exceed size(). Pointers from an earlier data() call are invalid afterwards,
// as the bytes move and the buffer may be replaced.
Result<bool> PieceBuffer::refill(ByteSource& source, std::size_t consumed) {
    if (consumed > 0) {
        std::memmove(bytes_.get(), bytes_.get() + consumed, filled_ - consumed);
        filled_ -= consumed;
    }
    if (capacity_ - filled_ < piece_) {
        // Room for a whole piece is needed behind the tail. With 256 KiB pieces the first call
        // allocates 256 KiB; if 1 KiB is then left over, the buffer doubles to 512 KiB.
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

namespace {

constexpr std::uint64_t kWorthItFrom = std::uint64_t{1} << 20;
// Bounds the queue: at the default piece size it holds 1 MiB at most.
constexpr std::size_t kPiecesAhead = 4;
std::atomic<std::uint64_t> worth_it_from{kWorthItFrom};

}  // namespace

// The qualified name is needed, because inside the class the plain one means this function.
std::uint64_t ReadAhead::worth_it_from() { return colvane::worth_it_from.load(std::memory_order_relaxed); }

void ReadAhead::set_worth_it_from(std::uint64_t bytes) {
    colvane::worth_it_from.store(bytes == 0 ? kWorthItFrom : bytes, std::memory_order_relaxed);
}

ReadAhead::ReadAhead(ByteSource& source) : source_(source), piece_(scan_piece_size()) { start(); }

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::start() {
    stopping_ = false;
    try {
        thread_ = std::thread([this] { read_ahead(); });
    } catch (const std::system_error&) {
        // No thread: read() reads the source itself.
    }
}

void ReadAhead::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the thread cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    // Waits for a source read in progress; only after this may the source be rewound or the queue
    // cleared without the lock.
    thread_.join();
    ready_.clear();
}

void ReadAhead::read_ahead() {
    for (;;) {
        std::unique_ptr<char[]> bytes;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || ready_.size() < kPiecesAhead; });
            if (stopping_) return;
            if (!spare_.empty()) {
                bytes = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        Piece piece;
        try {
            if (!bytes) bytes.reset(new char[piece_]);
            // Runs without the lock, so read() can empty the queue meanwhile.
            auto got = source_.read(bytes.get(), piece_);
            if (got) {
                piece.size = *got;
            } else {
                piece.error = std::move(got).error();
            }
        } catch (...) {
            piece.thrown = std::current_exception();
        }
        piece.bytes = std::move(bytes);
        // The end, a failure and an exception all leave the size at 0, and each of them ends the
        // thread.
        const bool last = piece.size == 0;
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(piece));
        }
        changed_.notify_all();
        if (last) return;
    }
}

Result<std::size_t> ReadAhead::read(char* out, std::size_t max) {
    // A thread that has finished stays joinable until stop(), so the pieces it left are still
    // served from the queue.
    if (!thread_.joinable()) return source_.read(out, max);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Piece& front = ready_.front();
    if (front.thrown) std::rethrow_exception(front.thrown);
    if (!front.error.empty()) return fail(front.error);
    if (front.size == 0) return std::size_t{0};  // the end, kept for any later read
    // Never crosses into the next piece, so a short result is not the end: a 256 KiB piece read
    // 100 KiB at a time gives 100, 100 and 56.
    const std::size_t n = std::min(max, front.size - front.taken);
    std::memcpy(out, front.bytes.get() + front.taken, n);
    front.taken += n;
    if (front.taken == front.size) {
        spare_.push_back(std::move(front.bytes));
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
    }
    return n;
}

Result<void> ReadAhead::rewind() {
    stop();
    // On failure no thread is started, and later reads go directly to the source.
    if (auto rewound = source_.rewind(); !rewound) return rewound;
    start();
    return {};
}

}  // namespace colvane
