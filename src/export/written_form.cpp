#include "export/written_form.h"

namespace colvane {

WrittenForm::WrittenForm(std::string_view text, char delimiter)
    : data_(text.data()), size_(text.size()), delimiter_(delimiter), marks_(text, {delimiter, '"', '\r', '\n'}) {}

bool WrittenForm::read(std::size_t start, std::vector<std::string_view>& fields, std::size_t& end) {
    fields.clear();
    std::size_t p = start;
    for (;;) {
        std::size_t stop;  // the byte after the field
        if (p < size_ && data_[p] == '"') {
            bool needs_quotes = false;  // the writer quotes only what holds one of the four
            std::size_t q = p + 1;
            for (;;) {
                const std::size_t hit = marks_.find(q);
                if (hit >= size_) return false;  // never closed here: maybe in the next piece
                if (data_[hit] != '"') {
                    needs_quotes = true;  // the delimiter, CR or LF inside
                    q = hit + 1;
                } else if (hit + 1 < size_ && data_[hit + 1] == '"') {
                    needs_quotes = true;  // a doubled quote
                    q = hit + 2;
                } else {
                    stop = hit + 1;
                    break;
                }
            }
            if (!needs_quotes || stop >= size_) return false;
        } else {
            stop = marks_.find(p);
            if (stop >= size_) return false;
        }
        fields.emplace_back(data_ + p, stop - p);
        if (data_[stop] == '\n') {
            end = stop;
            return true;
        }
        if (data_[stop] != delimiter_) return false;  // a quote or CR in the field, or text after its closing quote
        p = stop + 1;
    }
}

}  // namespace colvane
