#include "export/join_right_side.h"

#include <algorithm>
#include <array>
#include <vector>

#include "dataframe/load.h"
#include "export/ordered_parts.h"

namespace colvane {

namespace {

// The pieces the file is read in: a piece holding a kept row is kept whole, so small pieces keep
// less of the text of a file whose repeated keys cluster.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Takes the parts in file order (on one thread) and keeps each key's first row.
class FirstRows {
public:
    FirstRows(const std::string& key, std::size_t share, std::size_t parts) : key_(key), share_(share), parts_(parts) {}

    void take(const StringTable& part) {
        if (!started_) start(part);
        const Column* key = part.find(key_);
        if (key == nullptr || part.height() == 0) return;
        bool kept = false;
        std::array<std::uint64_t, kBatch> hashes{};
        for (std::size_t begin = 0; begin < part.height(); begin += kBatch) {
            const std::size_t count = std::min(kBatch, part.height() - begin);
            for (std::size_t i = 0; i < count; ++i) {
                const Cell cell = key->cells[begin + i];
                if (cell.is_missing()) continue;
                hashes[i] = KeyRows::hash_of(cell.text());
                if (key_share(hashes[i], parts_) == share_) side_.index.prefetch(hashes[i]);
            }
            for (std::size_t i = 0; i < count; ++i) {
                const Cell cell = key->cells[begin + i];
                if (cell.is_missing() || key_share(hashes[i], parts_) != share_) continue;
                if (!side_.index.add(cell.text(), hashes[i])) continue;
                for (std::size_t c = 0; c < columns_.size(); ++c) {
                    columns_[c].cells.push_from(part.columns()[c].cells, begin + i);
                }
                kept = true;
            }
        }
        if (kept) buffers_.insert(buffers_.end(), part.buffers().begin(), part.buffers().end());
    }

    Result<RightSide> finish() {
        auto rows = StringTable::make(std::move(columns_), std::move(buffers_));
        if (!rows) return fail(std::move(rows).error());
        side_.rows = std::move(*rows);
        return std::move(side_);
    }

private:
    static constexpr std::size_t kBatch = 32;

    // Every part has the file's columns; the first one names them.
    void start(const StringTable& part) {
        started_ = true;
        for (const Column& column : part.columns()) columns_.push_back(Column{column.name, CellColumn()});
    }

    const std::string& key_;
    std::size_t share_;
    std::size_t parts_;
    bool started_ = false;
    std::vector<Column> columns_;
    std::vector<SharedTextBuffer> buffers_;
    RightSide side_;
};

}  // namespace

Result<RightSide> load_right_side(const FileConfig& config, const std::string& key, std::size_t share,
                                  std::size_t parts) {
    FirstRows first(key, share, parts);
    // One worker: it sees the parts one after the other, in file order.
    OrderedParts indexing(
        1,
        [&](const StringTable& part) -> Result<OrderedParts::Text> {
            first.take(part);
            return OrderedParts::Text{};
        },
        [](const OrderedParts::Text&) -> Result<void> { return {}; });
    auto read = load_in_parts(config, [&](StringTable part) { return indexing.push(std::move(part)); }, kPiece);
    if (!read) {
        indexing.stop(read.error());
        return fail(std::move(read).error());
    }
    if (auto indexed = indexing.finish(); !indexed) return fail("Could not read file: " + indexed.error());
    return first.finish();
}

}  // namespace colvane
