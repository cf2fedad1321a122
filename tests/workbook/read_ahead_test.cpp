// A part read ahead on a second thread gives what the part gives, in order: its bytes, its
// failure where it fails, an exception where one is thrown; it starts over when rewound and lets
// go of its thread wherever it is left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "parse/workbook/byte_source.h"

namespace colvane {
namespace {

// The bytes of `text` a few at a time, then the end, a failure or an exception.
class ScriptedSource final : public ByteSource {
public:
    enum class Ending { End, Failure, Exception };
    ScriptedSource(std::string text, std::size_t step, Ending ending)
        : text_(std::move(text)), step_(step), ending_(ending) {}

    Result<std::size_t> read(char* out, std::size_t max) override {
        ++reads;
        if (at_ == text_.size()) {
            if (ending_ == Ending::Failure) return fail(std::string("damaged after ") + std::to_string(at_));
            if (ending_ == Ending::Exception) throw std::runtime_error("thrown after " + std::to_string(at_));
            return std::size_t{0};
        }
        const std::size_t n = std::min({max, step_, text_.size() - at_});
        text_.copy(out, n, at_);
        at_ += n;
        return n;
    }
    Result<void> rewind() override {
        at_ = 0;
        ++rewinds;
        return {};
    }
    std::uint64_t size() const override { return text_.size(); }

    int rewinds = 0;
    std::atomic<int> reads = 0;

private:
    std::string text_;
    std::size_t step_;
    Ending ending_;
    std::size_t at_ = 0;
};

std::string numbers(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i) + ",";
    return text;
}

// Reads in steps of `step` until the end or a failure: the bytes, then "|end" or "|failed: ...".
std::string read_through(ByteSource& source, std::size_t step) {
    std::string got;
    std::string buffer(step, '\0');
    for (;;) {
        auto n = source.read(buffer.data(), step);
        if (!n) return got + "|failed: " + n.error();
        if (*n == 0) return got + "|end";
        got.append(buffer.data(), *n);
    }
}

class ScanPieces {
public:
    explicit ScanPieces(std::size_t bytes) { set_scan_piece_size(bytes); }
    ~ScanPieces() { set_scan_piece_size(0); }
};

TEST(ReadAhead, GivesTheBytesAndTheEndingOfTheSourceInOrder) {
    const std::string text = numbers(3000);
    struct Case {
        ScriptedSource::Ending ending;
        std::string failure;  // empty: the source just ends
    };
    const Case cases[] = {
        {ScriptedSource::Ending::End, ""},
        {ScriptedSource::Ending::Failure, "damaged after " + std::to_string(text.size())},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {1, 7, 4096, 0}) {
            ScanPieces pieces(piece);
            for (std::size_t step : {1, 5, 100000}) {
                ScriptedSource source(text, 13, c.ending);
                ReadAhead ahead(source);
                const std::string tail = c.failure.empty() ? "|end" : "|failed: " + c.failure;
                EXPECT_EQ(read_through(ahead, step), text + tail) << "piece " << piece << ", step " << step;
                // Once ended, it stays ended, and says so the same way.
                char byte;
                auto again = ahead.read(&byte, 1);
                EXPECT_EQ(again ? "read " + std::to_string(*again) : again.error(),
                          c.failure.empty() ? "read 0" : c.failure);
            }
        }
    }
}

TEST(ReadAhead, AnExceptionWhileReadingAheadIsThrownWhereItsBytesWouldHaveCome) {
    ScanPieces pieces(64);
    ScriptedSource source(numbers(500), 10, ScriptedSource::Ending::Exception);
    ReadAhead ahead(source);
    std::string got;
    char buffer[50];
    try {
        for (;;) {
            auto n = ahead.read(buffer, sizeof buffer);
            ASSERT_TRUE(n);
            ASSERT_NE(*n, 0u) << "ended without the exception";
            got.append(buffer, *n);
        }
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "thrown after " + std::to_string(numbers(500).size()));
    }
    EXPECT_EQ(got, numbers(500));
}

TEST(ReadAhead, StartsOverWhenRewoundAndLetsGoWhereverItIsLeft) {
    ScanPieces pieces(16);  // far more pieces than are read ahead: the thread waits for room
    const std::string text = numbers(2000);
    ScriptedSource source(text, 16, ScriptedSource::Ending::End);
    {
        ReadAhead ahead(source);
        char buffer[100];
        ASSERT_TRUE(ahead.read(buffer, sizeof buffer));
        // Pieces are waiting when it is rewound: they must not be handed out after.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (source.reads < 4 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(ahead.rewind());
        EXPECT_EQ(source.rewinds, 1);
        EXPECT_EQ(read_through(ahead, 333), text + "|end");
        ASSERT_TRUE(ahead.rewind());
        ASSERT_TRUE(ahead.read(buffer, sizeof buffer));
    }  // left with the thread waiting for room: it ends, nothing hangs
}

}  // namespace
}  // namespace colvane
