#pragma once
// The bytes of one workbook part, handed out piece by piece, so that a large part (a sheet's
// XML, an ODS content.xml) is scanned as it is inflated instead of being held whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "types/result.h"

namespace colvane {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `max` further bytes into `out`; 0 at the end. A failure describes the part's damage.
    virtual Result<std::size_t> read(char* out, std::size_t max) = 0;
    // Back to the first byte (a scan that gave up reads the part again from its start).
    virtual Result<void> rewind() = 0;
    // The size the part declares; what reaches read() never exceeds it.
    virtual std::uint64_t size() const = 0;
    // Whether the bytes are already in memory: then reading ahead would only copy them.
    virtual bool in_memory() const { return false; }
};

// Text already in memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    Result<std::size_t> read(char* out, std::size_t max) override {
        const std::size_t n = std::min(max, bytes_.size() - at_);
        if (n > 0) std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    Result<void> rewind() override {
        at_ = 0;
        return {};
    }
    std::uint64_t size() const override { return bytes_.size(); }
    bool in_memory() const override { return true; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Reads the source to its end, so that damage after the point where a scan stopped is still
// reported: a part is only ever read in full or refused.
Result<void> drain(ByteSource& source);

// Bytes read from a source per step of a scan. Tests make it tiny so that every construct of a
// fixture straddles a piece boundary somewhere; 0 restores the default.
std::size_t scan_piece_size();
void set_scan_piece_size(std::size_t bytes);

// The reused buffer of a piece-by-piece scan: the bytes not yet consumed stay at its front and
// the next piece is appended behind them. It grows only when one construct (a tag, a text run)
// is larger than what it holds.
class PieceBuffer {
public:
    PieceBuffer();
    // Drops the first `consumed` bytes of what is held and appends the next piece; false at the
    // end of the source (nothing more came).
    Result<bool> refill(ByteSource& source, std::size_t consumed);
    const char* data() const { return bytes_.get(); }
    char* data() { return bytes_.get(); }
    std::size_t size() const { return filled_; }

private:
    struct Free {
        void operator()(char* p) const { delete[] p; }
    };
    std::unique_ptr<char[], Free> bytes_;
    std::size_t capacity_ = 0;
    std::size_t filled_ = 0;
    std::size_t piece_ = 0;
};

// Reads a source ahead on a thread of its own, a few pieces at a time, so that inflating a large
// part (and checking its CRC) overlaps scanning it. What read() gives is exactly what the source
// gives, failures included, in order; an exception thrown while reading ahead is thrown again by
// read(). The thread ends when the object goes away or rewinds; without a thread (none could be
// started) the source is read directly.
class ReadAhead final : public ByteSource {
public:
    explicit ReadAhead(ByteSource& source);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    Result<std::size_t> read(char* out, std::size_t max) override;
    Result<void> rewind() override;
    std::uint64_t size() const override { return source_.size(); }

    // Parts of at least this many bytes are worth a thread; tests lower it (0 restores it).
    static std::uint64_t worth_it_from();
    static void set_worth_it_from(std::uint64_t bytes);

private:
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;   // 0: the end of the source, or a failure
        std::size_t taken = 0;  // handed out by read()
        std::string error;
        std::exception_ptr thrown;
    };
    void start();
    void stop();
    void read_ahead();

    ByteSource& source_;
    const std::size_t piece_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;                      // read, in order, the last one possibly the end
    std::vector<std::unique_ptr<char[]>> spare_;  // buffers handed back
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace colvane
