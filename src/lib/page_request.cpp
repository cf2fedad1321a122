/*
 * Turns the page's list of files and its options into the MergeRequest a merge takes, and lays
 * stored presets over that list. A stored preset is read by read_preset_document; take_over then
 * reorders the files, sets their columns, checks the fit and brings the options in line, and
 * quick_run builds a request on top of that. Much of the data is matched by position among the
 * files without an error, so the order of the files has to be settled before their columns are.
 */
#include "lib/page_request.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "lib/preset_files.h"
#include "parse/utf8.h"

namespace colvane {
namespace {

using Names = std::vector<std::string>;

bool contains(const Names& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- Text as the page's script treats it ----

// Decodes one code point of valid UTF-8 at `at` and moves past it; an invalid byte reads as itself.
std::uint32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length: 0xC3 0xA9 is two bytes long, the mask 0x7F >> 2 leaves 3 of
    // the first, and 3 << 6 | 0x29 gives 0xE9.
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // A stray continuation byte, or a sequence the end of the text cuts off, moves `at` by one, so
    // the callers' loops still end and no read goes past the text. `at` must be inside the text on
    // entry.
    if (byte < 0x80 || byte < 0xC0 || at + length > text.size()) {
        ++at;
        return byte;
    }
    std::uint32_t code = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    at += length;
    return code;
}

// Lower case by the Unicode case mapping of one code point, as the page's toLowerCase does for
// every name that is not one of its few context-dependent special cases.
std::string lower_case(std::string_view text) {
    // Made once, at the first call. Naming the locale keeps the result independent of the one the
    // process has set.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const std::uint32_t code = next_code_point(text, at);
        if (code < 0x80) {
            out += static_cast<char>(code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code);
        } else if (utf8 == static_cast<locale_t>(0)) {
            out.append(text.substr(start, at - start));
        } else {
            append_utf8(out, static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(code), utf8)));
        }
    }
    return out;
}

// White space and line terminators as the page's trim() removes them.
bool is_trimmed_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// One pass forward: `begin` is the first character that is not space and `end` moves past each
// later one, so " a b " gives begin 1, end 4 and the text "a b". The result points into the
// caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0, end = 0;
    bool seen = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (!is_trimmed_space(next_code_point(text, at))) {
            if (!seen) begin = start;
            seen = true;
            end = at;
        }
    }
    return seen ? text.substr(begin, end - begin) : std::string_view();
}

// ---- Columns of the listed files ----

std::vector<Names> columns_of_each(const std::vector<const ListedFile*>& valid) {
    std::vector<Names> columns;
    for (const ListedFile* file : valid) columns.push_back(columns_of(*file));
    return columns;
}

// For each valid file, the columns earlier valid files give to a horizontal merge.
std::vector<std::set<std::string>> taken_before(const std::vector<const ListedFile*>& valid) {
    std::set<std::string> taken;
    std::vector<std::set<std::string>> before;
    for (const ListedFile* file : valid) {
        // Noted before the file's own names go in, so a file is never set against itself: files
        // with [id, name] and [id, city] give {} and {id, name}.
        before.push_back(taken);
        for (std::string& column : columns_of(*file)) {
            // A column an earlier file excludes is not given by it, so a later file may still
            // bring it in.
            if (!contains(file->config.excludedColumns, column)) taken.insert(std::move(column));
        }
    }
    return before;
}

// The columns of the first valid file that has any: the matched columns.
Names shared_columns(const std::vector<const ListedFile*>& valid) {
    // Just one file decides: its columns count as matched even where later files lack them.
    for (const ListedFile* file : valid) {
        Names columns = columns_of(*file);
        if (!columns.empty()) return columns;
    }
    return {};
}

// Names come in the order they are first met, each once: after [id, name], the files [id, city]
// and [city, zip] give city, zip.
Names unmatched_columns(const std::vector<const ListedFile*>& valid) {
    const Names shared = shared_columns(valid);
    Names unmatched;
    for (const ListedFile* file : valid) {
        for (std::string& column : columns_of(*file)) {
            if (!contains(shared, column) && !contains(unmatched, column)) unmatched.push_back(std::move(column));
        }
    }
    return unmatched;
}

// The columns a vertical merge writes, as the analysis panel shows them: the matched columns in
// the user's order, then the chosen unmatched columns,
// less every excluded name.
Names kept_columns(const PageOptions& options, const std::vector<const ListedFile*>& valid) {
    const Names shared = shared_columns(valid);
    Names excluded;
    for (const ListedFile* file : valid) {
        // One file's exclusion drops the name from the whole vertical result.
        for (const std::string& column : file->config.excludedColumns) excluded.push_back(column);
    }
    // Without an order of the user's, the union's order, which begins with the matched columns.
    const Names& source = options.matchedColumnOrder.empty() ? shared : options.matchedColumnOrder;
    Names kept;
    for (const std::string& column : source) {
        // The order may be out of date. With a, b, c matched, the order c, x, a keeps c, a: x is
        // passed over, and b is not added here.
        if (contains(shared, column) && !contains(excluded, column)) kept.push_back(column);
    }
    if (options.keepUnmatched) {
        for (const std::string& column : unmatched_columns(valid)) {
            // An empty choice keeps no unmatched column here, whereas quick_run sends an empty
            // choice to mean every one.
            if (contains(options.selectedUnmatched, column) && !contains(excluded, column)) kept.push_back(column);
        }
    }
    return kept;
}

// Carries the user's order over a change of files: names no longer matched go, and matched names
// it lacks come at the end. The order c, x, a with a, b, c matched becomes c, a, b; an empty order
// becomes the matched list itself.
Names kept_matched_order(const Names& order, const std::vector<const ListedFile*>& valid) {
    const Names shared = shared_columns(valid);
    Names kept;
    for (const std::string& column : order) {
        if (contains(shared, column)) kept.push_back(column);
    }
    for (const std::string& column : shared) {
        if (!contains(kept, column)) kept.push_back(column);
    }
    return kept;
}

// The first column of the first file with columns that every file with columns has, when at least
// two files have columns.
std::string default_join_column(const std::vector<const ListedFile*>& valid) {
    std::vector<Names> lists;
    for (Names& columns : columns_of_each(valid)) {
        // A file without columns would otherwise rule out every candidate.
        if (!columns.empty()) lists.push_back(std::move(columns));
    }
    if (lists.size() < 2) return "";
    for (const std::string& column : lists[0]) {
        if (std::all_of(lists.begin(), lists.end(), [&](const Names& l) { return contains(l, column); })) return column;
    }
    return "";
}

// Join columns go by position, one for each valid file. While the count stays the same, a name its
// file still has is kept and another becomes empty. When the count changes, the positions no
// longer tell which file is meant, so each file starts again from the common default.
Names kept_join_columns(const Names& join, const std::vector<const ListedFile*>& valid) {
    if (join.size() == valid.size()) {
        Names kept;
        for (std::size_t i = 0; i < join.size(); ++i) {
            kept.push_back(!join[i].empty() && contains(columns_of(*valid[i]), join[i]) ? join[i] : "");
        }
        return kept;
    }
    return Names(valid.size(), default_join_column(valid));
}

std::string default_format_for(std::string_view file_format) {
    std::string lower = lower_case(file_format);
    return lower == "csv" || lower == "tsv" || lower == "txt" ? lower : "xlsx";
}

std::optional<std::string> first_valid_format(const std::vector<ListedFile>& files) {
    auto valid = valid_files(files);
    if (valid.empty()) return std::nullopt;
    return valid[0]->meta.format;
}

// "Source file", or "Source file_2", "_3"... when a file already has that name.
std::string source_column_name(const std::vector<const ListedFile*>& valid) {
    std::set<std::string> used;
    for (const ListedFile* file : valid) {
        for (std::string& column : columns_of(*file)) used.insert(std::move(column));
        used.insert(file->config.excludedColumns.begin(), file->config.excludedColumns.end());
    }
    const std::string name = "Source file";
    if (!used.contains(name)) return name;
    // With "Source file" and "Source file_2" taken, the result is "Source file_3".
    for (unsigned number = 2;; ++number) {
        std::string candidate = name + "_" + std::to_string(number);
        if (!used.contains(candidate)) return candidate;
    }
}

// Fills the settings that both ways of building a request share. keepColumns is not set here and
// strictColumnOrder is off; merge_request and quick_run put in their own values afterwards.
ExportSettings export_settings(const PageOptions& options, std::size_t valid_count, std::string outputPath) {
    ExportSettings s;
    s.outputPath = std::move(outputPath);
    s.format = options.format;
    s.includeHeader = true;
    s.deduplicate = false;
    s.mergeDirection = options.direction;
    s.keepUnmatched = options.keepUnmatched;
    s.selectedUnmatchedColumns = options.selectedUnmatched;
    s.renameDuplicates = options.renameDuplicates;
    s.skipDuplicateColumns = options.skipDuplicateColumns;
    for (std::size_t i = 0; i < valid_count; ++i) {
        // Brought to one entry per valid file: ["id"] for three files becomes id and two empty
        // names, and surplus entries are cut off.
        s.joinColumns.push_back(i < options.joinColumns.size() ? options.joinColumns[i] : "");
    }
    s.joinMatchedOnly = options.joinMatchedOnly;
    // Excluded matched names stay listed: the merge passes over names the result lacks.
    if (options.direction == "vertical") s.columnOrder = options.matchedColumnOrder;
    s.strictColumnOrder = false;
    // The options may keep these flags set through a switch of direction or format; the request
    // carries them just for vertical merges and for xlsx.
    s.addSourceColumn = options.direction == "vertical" && options.addSourceColumn;
    s.numbersAsNumbers = options.format == "xlsx" && options.numbersAsNumbers;
    return s;
}

// A vertical preset keeps its exclusions only by leaving the excluded matched columns out of its
// order; the take-over excludes those columns again in every listed file.
std::vector<ListedFile> with_vertical_exclusions(const PresetDocument& doc, std::vector<ListedFile> files) {
    // Without this step kept_matched_order would put the left-out columns back at the end of the
    // order. With a, b, c matched and the saved order c, a, the files come back with b excluded.
    // An empty saved order tells of no exclusions, so the files stay as they are.
    if (doc.direction != "vertical" || doc.matchedColumnOrder.empty()) return files;
    Names dropped;
    for (std::string& column : shared_columns(valid_files(files))) {
        if (!contains(doc.matchedColumnOrder, column)) dropped.push_back(std::move(column));
    }
    for (ListedFile& file : files) {
        for (const std::string& column : dropped) {
            if (!contains(file.config.excludedColumns, column)) file.config.excludedColumns.push_back(column);
        }
    }
    return files;
}

// The column order of a quick run: the preset's matched columns, strictly; unmatched columns kept
// by the preset follow in the order a merge meets them, and the source-file column comes last.
Names quick_run_column_order(const PresetDocument& doc, const std::vector<ListedFile>& files) {
    if (doc.direction == "horizontal" || doc.matchedColumnOrder.empty()) return {};
    auto valid = valid_files(files);
    Names order = doc.matchedColumnOrder;
    if (doc.keepUnmatched) {
        // Each unmatched column goes in, chosen or not; the choice itself travels in
        // selectedUnmatchedColumns.
        for (std::string& column : unmatched_columns(valid)) order.push_back(std::move(column));
    }
    if (doc.addSourceColumn) order.push_back(source_column_name(valid));
    return order;
}

// ---- Reading a stored document ----

std::optional<Names> string_list(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    Names names;
    for (const Json& item : value) {
        // One item of another type spoils the whole list: no value means malformed, not empty.
        if (!item.is_string()) return std::nullopt;
        names.push_back(item.get<std::string>());
    }
    return names;
}

// Tells a missing key (null pointer) from a key whose value is JSON null (pointer to it). The
// pointer leads into `object` and must not outlive it.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A list that may be missing (or null) and then counts as empty.
std::optional<Names> optional_list(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || value->is_null()) return Names{};
    return string_list(*value);
}

// A flag that may be missing and then counts as off; `null_is_off` also for a null value.
std::optional<bool> optional_flag(const Json& object, const char* key, bool null_is_off) {
    const Json* value = member(object, key);
    // A wrong type gives no value at all, which is not the same as a contained false.
    if (value == nullptr || (null_is_off && value->is_null())) return false;
    if (!value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<bool> required_flag(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<PresetFileColumns>> read_file_columns(const Json& object) {
    const Json* value = member(object, "fileColumns");
    // A missing list is allowed, but a null one fails the array test below, unlike in
    // optional_list.
    if (value == nullptr) return std::vector<PresetFileColumns>{};
    if (!value->is_array()) return std::nullopt;
    std::vector<PresetFileColumns> entries;
    for (const Json& entry : *value) {
        // One bad entry refuses the whole list; dropping it would shift the later entries to other
        // files, as apply_preset_columns goes by position.
        if (!entry.is_object()) return std::nullopt;
        const Json* filename = member(entry, "filename");
        const Json* included = member(entry, "includedColumns");
        if (filename == nullptr || !filename->is_string() || included == nullptr) return std::nullopt;
        auto columns = string_list(*included);
        if (!columns) return std::nullopt;
        entries.push_back({filename->get<std::string>(), std::move(*columns)});
    }
    return entries;
}

}  // namespace

FileConfig new_file_config(std::string path) {
    FileConfig config;
    config.path = std::move(path);
    config.skipEmptyRows = true;
    return config;
}

// Keeps the list's order; join columns and a preset's file columns go by the index in this result.
// The pointers lead into `files`, so that vector must outlive them and must not grow or be
// reordered meanwhile.
std::vector<const ListedFile*> valid_files(const std::vector<ListedFile>& files) {
    std::vector<const ListedFile*> valid;
    for (const ListedFile& file : files) {
        if (!file.error) valid.push_back(&file);
    }
    return valid;
}

std::string normalize_file_name(std::string_view name) { return lower_case(trimmed(name)); }

// Applies columnMap to the header names and keeps their order: with Nr mapped to id, [Nr, name]
// gives [id, name]. Excluded columns are still in the list, and two headers mapped to one name
// both stay.
std::vector<std::string> columns_of(const ListedFile& file) {
    Names columns = header_columns_of(file);
    for (std::string& column : columns) {
        auto entry = file.config.columnMap.find(column);
        if (entry != file.config.columnMap.end()) column = entry->second;
    }
    return columns;
}

std::vector<std::string> header_columns_of(const ListedFile& file) {
    const Names& columns = file.meta.columns;
    // A single column name with tabs in it is taken as a heading row that was not split:
    // "a\tb\t\tc" gives a, b, c, the empty name being dropped. With two or more columns, tabs are
    // left alone.
    if (columns.size() != 1 || columns[0].find('\t') == std::string::npos) return columns;
    Names split;
    std::string_view rest = columns[0];
    while (true) {
        const auto tab = rest.find('\t');
        std::string_view name = rest.substr(0, tab);
        if (!name.empty()) split.emplace_back(name);
        // The loop has to be left before the step below: npos + 1 wraps to 0, so nothing would be
        // removed and it would not end.
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    return split;
}

// Gives a key for comparing paths rather than a path to open, since the lower-case spelling can
// name another file: C:\Data\A.csv becomes c:/data/a.csv.
std::string normalize_path(std::string_view path) {
    std::string slashes(path);
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    return lower_case(slashes);
}

bool is_accepted_input(std::string_view path) {
    const auto dot = path.rfind('.');
    // Without a dot the whole path is compared, so a file named just csv is accepted; data.csv.gz
    // gives gz and is not.
    const std::string extension = lower_case(dot == std::string_view::npos ? path : path.substr(dot + 1));
    for (const char* accepted : {"xlsx", "xls", "ods", "csv", "tsv", "txt"}) {
        if (extension == accepted) return true;
    }
    return false;
}

// Brings the options in line with a changed list. Both lists are needed, since the choice of
// unmatched columns and the format depend on what was there before.
PageOptions after_files_change(const std::vector<ListedFile>& before, const std::vector<ListedFile>& after,
                               PageOptions options) {
    auto valid = valid_files(after);
    options.matchedColumnOrder = kept_matched_order(options.matchedColumnOrder, valid);
    options.joinColumns = kept_join_columns(options.joinColumns, valid);
    // While every unmatched column is chosen (at first there is none), the columns that newly
    // become unmatched are chosen too.
    const Names was_unmatched = unmatched_columns(valid_files(before));
    const bool all_chosen = std::all_of(was_unmatched.begin(), was_unmatched.end(),
                                        [&](const std::string& c) { return contains(options.selectedUnmatched, c); });
    if (all_chosen) {
        // With city unmatched and chosen before, a new file that brings zip makes the choice city,
        // zip; had city been left out, zip would stay out too. Chosen names that are no longer
        // unmatched remain, and kept_columns passes over them.
        for (std::string& column : unmatched_columns(valid)) {
            if (!contains(options.selectedUnmatched, column)) options.selectedUnmatched.push_back(std::move(column));
        }
    }
    const auto was = first_valid_format(before);
    const auto now = first_valid_format(after);
    // The format follows the first valid file only when that file's format changes, so one picked
    // by hand survives when files are added behind it. With no valid file left it stays as it is.
    if (now && now != was) options.format = default_format_for(*now);
    return options;
}

MergeRequest merge_request(const std::vector<ListedFile>& files, const PageOptions& options, std::string outputPath) {
    auto valid = valid_files(files);
    // In a horizontal merge that skips duplicates, each file also excludes every column an earlier
    // file already gives; each name once.
    const bool skipping = options.direction == "horizontal" && options.skipDuplicateColumns;
    const auto taken = taken_before(valid);
    MergeRequest request;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        FileConfig config = valid[i]->config;
        Names excluded;
        auto add = [&excluded](const std::string& name) {
            if (!contains(excluded, name)) excluded.push_back(name);
        };
        for (const std::string& column : config.excludedColumns) add(column);
        if (skipping) {
            for (const std::string& column : columns_of(*valid[i])) {
                // `taken` runs parallel to `valid`. With [id, name] and [id, city], the second
                // file's request excludes id.
                if (taken[i].contains(column)) add(column);
            }
        }
        config.excludedColumns = std::move(excluded);
        request.files.push_back(std::move(config));
    }
    request.settings = export_settings(options, valid.size(), std::move(outputPath));
    // Stays unset for a horizontal merge, and the encoder then leaves the key out.
    if (options.direction == "vertical") request.settings.keepColumns = kept_columns(options, valid);
    return request;
}

// A required member that is missing, or a checked one of the wrong type, gives no document rather
// than a half-filled one.
std::optional<PresetDocument> read_preset_document(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    PresetDocument doc;
    const Json* name = member(value, "name");
    // A name of nothing but white space is refused, yet a name that passes is stored with its
    // outer spaces.
    if (name == nullptr || !name->is_string() || trimmed(name->get_ref<const std::string&>()).empty()) {
        return std::nullopt;
    }
    doc.name = name->get<std::string>();
    const Json* direction = member(value, "direction");
    // Comparing the JSON value with a text fails for other types too, so the get below meets a
    // string.
    if (direction == nullptr || (*direction != "vertical" && *direction != "horizontal")) return std::nullopt;
    doc.direction = direction->get<std::string>();
    const Json* format = member(value, "format");
    if (format == nullptr || (*format != "xlsx" && *format != "csv" && *format != "tsv" && *format != "txt")) {
        return std::nullopt;
    }
    doc.format = format->get<std::string>();
    auto keep = required_flag(value, "keepUnmatched");
    auto rename = required_flag(value, "renameDuplicates");
    auto skip = required_flag(value, "skipDuplicateColumns");
    const Json* order = member(value, "matchedColumnOrder");
    auto matched = order ? string_list(*order) : std::nullopt;
    // `!keep` asks whether the flag could be read, not whether it is off; a flag saved as false
    // passes.
    if (!keep || !rename || !skip || !matched) return std::nullopt;
    auto file_columns = read_file_columns(value);
    auto join = optional_list(value, "joinColumns");
    auto file_order = optional_list(value, "fileOrder");
    // Null counts as off for this flag; in the three below it refuses the document.
    auto matched_only = optional_flag(value, "joinMatchedOnly", true);
    auto source = optional_flag(value, "addSourceColumn", false);
    auto numbers = optional_flag(value, "numbersAsNumbers", false);
    auto exact = optional_flag(value, "exactColumns", false);
    auto file_settings = read_preset_file_settings(value);
    if (!file_columns || !join || !file_order || !matched_only || !source || !numbers || !exact || !file_settings) {
        return std::nullopt;
    }
    auto workbook_sheets = read_preset_workbook_sheets(member(value, "workbookSheets"));
    if (!workbook_sheets) return std::nullopt;
    doc.workbookSheets = std::move(*workbook_sheets);
    doc.keepUnmatched = *keep;
    doc.renameDuplicates = *rename;
    doc.skipDuplicateColumns = *skip;
    doc.matchedColumnOrder = std::move(*matched);
    doc.fileColumns = std::move(*file_columns);
    doc.joinColumns = std::move(*join);
    doc.joinMatchedOnly = *matched_only;
    doc.fileOrder = std::move(*file_order);
    const Json* saved = member(value, "savedAt");
    // A savedAt that is missing or not a string becomes empty and does not refuse the document.
    doc.savedAt = saved && saved->is_string() ? saved->get<std::string>() : "";
    doc.addSourceColumn = *source;
    doc.numbersAsNumbers = *numbers;
    doc.exactColumns = *exact;
    doc.fileSettings = std::move(*file_settings);
    return doc;
}

// Puts the files in the preset's saved order by name. Saved b.csv, a.csv with the files a.csv,
// c.csv, b.csv gives b, a, c: files the preset does not name follow in their own order, and saved
// names without a file are skipped.
std::vector<ListedFile> order_files_for_preset(const PresetDocument& doc, std::vector<ListedFile> files) {
    Names saved = doc.fileOrder;
    // A preset without a fileOrder is ordered by the names in its fileColumns.
    if (saved.empty()) {
        for (const PresetFileColumns& entry : doc.fileColumns) {
            if (!entry.filename.empty()) saved.push_back(entry.filename);
        }
    }
    if (saved.empty()) return files;
    std::vector<bool> taken(files.size(), false);
    std::vector<ListedFile> ordered;
    for (const std::string& name : saved) {
        const std::string wanted = normalize_file_name(name);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // A file is used once, so a name saved twice takes two files of that name, one after
            // the other.
            if (!taken[i] && normalize_file_name(files[i].meta.filename) == wanted) {
                taken[i] = true;
                ordered.push_back(files[i]);
                break;
            }
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!taken[i]) ordered.push_back(std::move(files[i]));
    }
    return ordered;
}

// Goes by position among the valid files, so the files must already be in the preset's order and
// have their column maps. The saved lists name what to include and the rest becomes the file's
// exclusions: columns id, name with id included leave name excluded.
std::vector<ListedFile> apply_preset_columns(const PresetDocument& doc, std::vector<ListedFile> files) {
    if (doc.direction != "horizontal" || doc.fileColumns.empty()) return files;
    std::size_t valid_index = 0;
    for (ListedFile& file : files) {
        if (file.error) continue;
        const std::size_t i = valid_index++;
        // Valid files beyond the saved lists keep the exclusions they have.
        if (i >= doc.fileColumns.size()) continue;
        const Names& included = doc.fileColumns[i].includedColumns;
        Names excluded;
        for (std::string& column : columns_of(file)) {
            if (!contains(included, column)) excluded.push_back(std::move(column));
        }
        file.config.excludedColumns = std::move(excluded);
    }
    return files;
}

// Gives the message when the preset does not fit, otherwise nothing. A vertical preset is checked
// against the first valid file alone; a horizontal one needs a valid file for each saved list,
// though more files than lists are fine.
std::optional<std::string> check_preset_against_files(const PresetDocument& doc, const std::vector<ListedFile>& files) {
    auto valid = valid_files(files);
    if (valid.empty()) return std::string(kNoValidFiles);
    auto lacks_any = [](const Names& wanted, const ListedFile& file) {
        const Names columns = columns_of(file);
        return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& c) { return !contains(columns, c); });
    };
    if (doc.direction == "vertical" && !doc.matchedColumnOrder.empty() && lacks_any(doc.matchedColumnOrder, *valid[0])) {
        return std::string(kColumnsDoNotMatch);
    }
    if (doc.direction == "horizontal") {
        for (std::size_t i = 0; i < doc.fileColumns.size(); ++i) {
            if (i >= valid.size()) return std::string(kFilesDoNotMatch);
            if (lacks_any(doc.fileColumns[i].includedColumns, *valid[i])) return std::string(kColumnsDoNotMatch);
        }
    }
    return std::nullopt;
}

// Lays a preset over the files in a fixed order: file order, file settings, columns by position,
// and then the check on the result. The steps work on a copy, so a preset that does not fit gives
// back the files and options as they came, with the message.
TakeOver take_over(const PresetDocument& doc, std::vector<ListedFile> files, const PageOptions& options) {
    // Column maps first: the preset's column names are the mapped ones.
    std::vector<ListedFile> reordered =
        apply_preset_columns(doc, apply_preset_file_settings(doc.fileSettings, order_files_for_preset(doc, files)));
    if (auto message = check_preset_against_files(doc, reordered)) return {std::move(files), options, std::move(message)};
    const bool horizontal = doc.direction == "horizontal";
    PageOptions taken = options;
    taken.direction = doc.direction;
    taken.keepUnmatched = doc.keepUnmatched;
    taken.renameDuplicates = doc.renameDuplicates;
    taken.skipDuplicateColumns = doc.skipDuplicateColumns;
    taken.format = doc.format;
    // A horizontal preset, or an empty saved order, leaves the user's own order as the starting
    // point.
    if (!horizontal && !doc.matchedColumnOrder.empty()) taken.matchedColumnOrder = doc.matchedColumnOrder;
    if (horizontal) {
        taken.joinColumns = doc.joinColumns;
        taken.joinMatchedOnly = doc.joinMatchedOnly;
    }
    taken.addSourceColumn = doc.addSourceColumn;
    taken.numbersAsNumbers = doc.numbersAsNumbers;
    // The exclusions come before after_files_change, which appends matched columns the saved order
    // lacks; being excluded by then, they do not come back into the result. `files` must still
    // hold the old list, as that call compares the two.
    std::vector<ListedFile> after = with_vertical_exclusions(doc, std::move(reordered));
    taken = after_files_change(files, after, std::move(taken));
    return {std::move(after), std::move(taken), std::nullopt};
}

QuickRun quick_run(const PresetDocument& doc, std::vector<ListedFile> files, const PageOptions& options,
                   std::string outputPath) {
    QuickRun run{take_over(doc, std::move(files), options), {}};
    // The request stays empty when the preset does not fit, so callers have to look at the message
    // first.
    if (run.taken.message) return run;
    const std::vector<ListedFile>& taken = run.taken.files;
    // An exact vertical preset goes through merge_request, which also fills keepColumns; the way
    // below leaves that unset.
    if (doc.direction == "vertical" && doc.exactColumns) {
        PageOptions shown = run.taken.options;
        // after_files_change may have set another format, when the preset's order put a file of
        // another format first.
        shown.format = doc.format;
        run.request = merge_request(taken, shown, std::move(outputPath));
        return run;
    }
    PageOptions settings = run.taken.options;
    settings.direction = doc.direction;
    settings.keepUnmatched = doc.keepUnmatched;
    settings.renameDuplicates = doc.renameDuplicates;
    settings.skipDuplicateColumns = doc.skipDuplicateColumns;
    settings.joinMatchedOnly = doc.joinMatchedOnly;
    settings.format = doc.format;
    settings.matchedColumnOrder = doc.matchedColumnOrder;
    // An empty saved list keeps the join columns the take-over worked out.
    if (!doc.joinColumns.empty()) settings.joinColumns = doc.joinColumns;
    settings.addSourceColumn = doc.addSourceColumn;
    settings.numbersAsNumbers = doc.numbersAsNumbers;
    auto valid = valid_files(taken);
    // Older pages kept "every unmatched column" as the empty choice, and such a preset's request
    // still says it that way.
    const Names unmatched = unmatched_columns(valid);
    if (std::all_of(unmatched.begin(), unmatched.end(),
                    [&](const std::string& c) { return contains(settings.selectedUnmatched, c); })) {
        // With city and zip unmatched and both chosen, the list is sent empty; with city alone
        // chosen, it is sent as it is.
        settings.selectedUnmatched.clear();
    }
    // The files go as the take-over left them: exclusions of a horizontal preset come from its
    // saved column lists, not from the duplicate rule.
    for (const ListedFile* file : valid) run.request.files.push_back(file->config);
    run.request.settings = export_settings(settings, valid.size(), std::move(outputPath));
    // Takes the place of the order export_settings filled in from the options.
    run.request.settings.columnOrder = quick_run_column_order(doc, taken);
    run.request.settings.strictColumnOrder = doc.direction == "vertical";
    return run;
}

Json encode_file_config(const FileConfig& c) {
    Json out = {{"path", c.path},
                {"sheetIndex", c.sheetIndex},
                {"headerRow", c.headerRow},
                {"columnMap", Json::object()},
                {"skipEmptyRows", c.skipEmptyRows},
                {"excludedColumns", c.excludedColumns}};
    for (const auto& [from, to] : c.columnMap) out["columnMap"][from] = to;
    // Left out for ByMark, so a missing key stands for that.
    if (c.encoding != TextEncoding::ByMark) out["encoding"] = std::string(text_encoding_name(c.encoding));
    // Written as a text of one character; a bare char would be stored as a number.
    if (c.delimiter) out["delimiter"] = std::string(1, *c.delimiter);
    return out;
}

Json encode_export_settings(const ExportSettings& s) {
    Json settings = {{"outputPath", s.outputPath},
            {"format", s.format},
            {"includeHeader", s.includeHeader},
            {"deduplicate", s.deduplicate},
            {"mergeDirection", s.mergeDirection},
            {"keepUnmatched", s.keepUnmatched},
            {"selectedUnmatchedColumns", s.selectedUnmatchedColumns},
            {"renameDuplicates", s.renameDuplicates},
            {"skipDuplicateColumns", s.skipDuplicateColumns},
            {"joinColumns", s.joinColumns},
            {"joinMatchedOnly", s.joinMatchedOnly},
            {"columnOrder", s.columnOrder},
            {"strictColumnOrder", s.strictColumnOrder},
            {"addSourceColumn", s.addSourceColumn},
            {"numbersAsNumbers", s.numbersAsNumbers}};
    // Unset and empty differ: the first writes no key, the second an empty list.
    if (s.keepColumns) settings["keepColumns"] = *s.keepColumns;
    return settings;
}

Json encode_merge_request(const MergeRequest& request) {
    Json files = Json::array();
    // The order of the files is kept, as joinColumns in the settings goes by position.
    for (const FileConfig& config : request.files) files.push_back(encode_file_config(config));
    return {{"files", std::move(files)}, {"settings", encode_export_settings(request.settings)}};
}

}  // namespace colvane
