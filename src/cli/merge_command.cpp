/*
 * Builds one merge request from the command's flags and runs it. run_merge_command lists and
 * probes the inputs, lets merge_request_for build the request from a stored preset or from the
 * flags alone, then hands it to merge_and_export while Ctrl-C is redirected to the job. Failures
 * travel up as a CommandFailure, whose status becomes the exit status. list_input_files checks
 * encoding, header row and delimiter before it reads a file, and listed_file relies on that: it
 * dereferences the encoding lookup and subtracts one from the header row without checking again.
 */
#include "cli/merge_command.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "cli/column_maps.h"
#include "cli/input_paths.h"
#include "cli/progress_bar.h"
#include "export/merge_and_export.h"
#include "lib/preset_files.h"
#include "lib/presets.h"
#include "parse/probe.h"
#include "types/delimiter.h"
#include "types/text_encoding.h"

namespace colvane {
namespace {

CommandFailure usage(std::string message) { return {2, std::move(message)}; }
CommandFailure failed(std::string message) { return {1, std::move(message)}; }

bool is_text_format(const std::string& format) { return format == "csv" || format == "tsv" || format == "txt"; }

std::string lower_extension(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name, so "v1.2/data" has no extension and
    // gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    // Only ASCII letters are folded, whatever the locale: "CSV" becomes "csv".
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return extension;
}

// A position from 1 or a name of `sheets`.
CommandResult<std::uint64_t> sheet_index(const std::string& path, const std::string& sheet,
                                         const std::vector<std::string>& sheets) {
    // A text of digits alone is taken as a position before the names are looked at, so a sheet
    // named "2024" is not found by that name.
    if (!sheet.empty() && sheet.find_first_not_of("0123456789") == std::string::npos) {
        // Eighteen digits fit in 64 bits; a longer text is replaced by "0" and so refused below,
        // which keeps std::stoull from throwing on overflow.
        const auto number = std::stoull(sheet.size() > 18 ? std::string("0") : sheet);
        if (number == 0) return std::unexpected(usage("--sheet counts from 1"));
        return number - 1;
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i] == sheet) return i;
    }
    return std::unexpected(failed(path + ": no sheet named \"" + sheet + "\""));
}

// The separator --delimiter names: a word for the common ones, or the character itself.
std::optional<char> delimiter_of(std::string_view text) {
    const std::pair<std::string_view, char> words[] = {{"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}, {"pipe", '|'}};
    for (const auto& [word, character] : words) {
        if (text == word) return character;
    }
    // Whatever is not one of the four words is left to delimiter_named; an empty answer is what
    // list_input_files reports as an unknown delimiter.
    return delimiter_named(text);
}

// One listed file: probed as the window probes a dropped file, then again with the chosen sheet,
// header row, encoding or delimiter, as choosing them in its row does.
CommandResult<ListedFile> listed_file(const std::string& path, const MergeFlags& flags) {
    // This probe uses the default reading; its sheet names and format are needed to interpret the
    // flags below.
    auto meta = parse_file(path);
    // A text file in another encoding fails the first probe, as a dropped one does until its row's
    // encoding is chosen: --encoding is that choice, so the file is probed in it at once.
    if (!meta && flags.encoding && is_text_format(lower_extension(path))) {
        // There is no probed format to ask after a failure, so the path's extension decided that
        // this is a text file.
        meta = probe_sheet(path, 0, 0, *text_encoding_named(*flags.encoding), std::nullopt);
    }
    if (!meta) return std::unexpected(failed(path + ": " + meta.error()));
    ListedFile file{std::move(*meta), new_file_config(path), std::nullopt};
    std::uint64_t sheet = 0;
    if (flags.sheet) {
        // Sheet names differ from file to file, so --sheet is resolved against this file's own
        // list.
        auto index = sheet_index(path, *flags.sheet, file.meta.sheets);
        if (!index) return std::unexpected(index.error());
        sheet = *index;
    }
    // The flag counts from 1 and the configuration from 0: no flag gives 0, --header-row 3 gives
    // 2. A flag of 0 would wrap around here, which is why list_input_files refuses it first.
    const std::uint64_t header = flags.headerRow.value_or(1) - 1;
    TextEncoding encoding = TextEncoding::ByMark;
    // For a workbook the encoding and delimiter flags have no effect, so text files and workbooks
    // can be listed together under the same flags.
    if (flags.encoding && is_text_format(file.meta.format)) encoding = *text_encoding_named(*flags.encoding);
    std::optional<char> delimiter;
    if (flags.delimiter && is_text_format(file.meta.format)) delimiter = delimiter_of(*flags.delimiter);
    // With every choice at its default the second probe is skipped. "--sheet 1 --header-row 1"
    // ends here too, since both become 0.
    if (sheet == 0 && header == 0 && encoding == TextEncoding::ByMark && !delimiter) return file;
    auto chosen = probe_sheet(path, sheet, header, encoding, delimiter);
    if (!chosen) return std::unexpected(failed(path + ": " + chosen.error()));
    file.meta = std::move(*chosen);
    // The configuration must hold the same choices the second probe used, or the merge would read
    // the file differently from the columns listed for it.
    file.config.sheetIndex = sheet;
    file.config.headerRow = header;
    file.config.encoding = encoding;
    file.config.delimiter = delimiter;
    return file;
}

// The preset's own file settings taken over first, then the --map mappings made on top of them
// (a column both map takes the --map name).
QuickRun quick_run_with_mappings(PresetDocument doc, const std::vector<ListedFile>& files, const PageOptions& options,
                                 const std::vector<ColumnMapping>& mappings, const std::string& output) {
    // Without mappings quick_run takes the document with its file settings still in it.
    if (mappings.empty()) return quick_run(doc, files, options, output);
    std::vector<ListedFile> taken = apply_preset_file_settings(doc.fileSettings, files);
    // The settings are already in `taken`; left in the document, they would reach quick_run a
    // second time, after the mappings.
    doc.fileSettings.clear();
    // The options are carried over to the files as the preset's settings leave them, before the
    // mappings change them again.
    const PageOptions with_settings = after_files_change(files, taken, options);
    auto [mapped, mapped_options] = after_column_mappings(std::move(taken), with_settings, mappings);
    return quick_run(doc, std::move(mapped), mapped_options, output);
}

// Finds the named preset, prepares the files by its saved settings and builds its quick run. The
// file-reading flags, --format and --map still combine with a preset; only the flags in the table
// below are refused.
CommandResult<MergeRequest> preset_request(const MergeFlags& flags, const std::vector<ListedFile>& files,
                                           const PageOptions& options, const std::vector<ColumnMapping>& mappings,
                                           const ShellContext& context) {
    const std::pair<bool, const char*> merge_options[] = {
        {!flags.join.empty(), "--join"},   {flags.inner, "--inner"},   {flags.byPosition, "--by-position"},
        {flags.commonOnly, "--common-only"}, {flags.dedupe, "--dedupe"}, {flags.sourceColumn, "--source-column"},
        {flags.numbers, "--numbers"}};
    for (const auto& [given, name] : merge_options) {
        if (given) return std::unexpected(usage(std::string(name) + " cannot be used with --preset: the preset holds the merge options"));
    }
    auto presets = readable_presets(context);
    if (!presets) return std::unexpected(failed(presets.error()));
    for (PresetDocument& doc : *presets) {
        // The first preset with the name is used; a later one of the same name is not reached.
        if (doc.name != *flags.preset) continue;
        // The preset's format is only the fallback: a csv preset with the output "out.xlsx" writes
        // xlsx.
        doc.format = output_format(flags, doc.format);
        // The preset's saved sheets and delimiters have the files read again, as in the window.
        const Probe probe = [](const std::string& path, const SheetChoice& choice) {
            return probe_sheet(path, choice.sheetIndex, choice.headerRow, choice.encoding, choice.delimiter);
        };
        PreparedFiles prepared = prepare_preset_files(doc, files, probe);
        if (prepared.message) return std::unexpected(failed(*prepared.message));
        // Reading the files again can change their columns, so the options are brought in line
        // with the prepared files first.
        const PageOptions prepared_options = after_files_change(files, prepared.files, options);
        // The document can be moved out of the list because both paths after this leave the loop.
        QuickRun run = quick_run_with_mappings(std::move(doc), prepared.files, prepared_options, mappings, flags.output);
        if (run.taken.message) return std::unexpected(failed(*run.taken.message));
        return run.request;
    }
    return std::unexpected(usage("no preset named \"" + *flags.preset + "\" (colvane presets list shows the saved ones)"));
}

// Checks the flags against each other and turns them into page options. The conflicts are found
// before the request is built, and each one is a usage failure.
CommandResult<MergeRequest> flags_request(const MergeFlags& flags, const std::vector<ListedFile>& files,
                                          PageOptions options) {
    const std::size_t count = valid_files(files).size();
    if (flags.inner && flags.join.empty()) return std::unexpected(usage("--inner needs --join"));
    if (!flags.join.empty() && flags.byPosition) return std::unexpected(usage("--join and --by-position exclude each other"));
    // One key serves all the files; otherwise each valid file needs its own. Two keys for three
    // files are refused, as nothing tells which file goes without.
    if (flags.join.size() > 1 && flags.join.size() != count) {
        return std::unexpected(usage("--join names " + std::to_string(flags.join.size()) + " keys for " +
                                     std::to_string(count) + " files: give one key for all, or one per file"));
    }
    const bool horizontal = !flags.join.empty() || flags.byPosition;
    if (horizontal && flags.sourceColumn) return std::unexpected(usage("--source-column applies to stacked files only, not with --join or --by-position"));
    // The format has to be settled before --numbers is checked, because it may come from the
    // output's extension rather than from --format.
    options.format = output_format(flags, options.format);
    if (flags.numbers && options.format != "xlsx") return std::unexpected(usage("--numbers applies to xlsx output only"));
    if (horizontal) {
        options.direction = "horizontal";
        // The list holds one entry per valid file: a single "id" for three files becomes "id",
        // "id", "id", and --by-position gives three empty keys.
        options.joinColumns = flags.join.size() == 1 ? std::vector<std::string>(count, flags.join[0])
                              : flags.join.empty()   ? std::vector<std::string>(count, "")
                                                     : flags.join;
        options.joinMatchedOnly = flags.inner;
    }
    options.keepUnmatched = !flags.commonOnly;
    options.addSourceColumn = flags.sourceColumn;
    options.numbersAsNumbers = flags.numbers;
    MergeRequest request = merge_request(files, options, flags.output);
    // Deduplication is not passed through the page options, so it is set on the finished request.
    request.settings.deduplicate = flags.dedupe;
    return request;
}

// Ctrl-C stops the merge at its next checkpoint, so that no half-written file is left behind.
std::atomic<JobProgress*> interrupted_job{nullptr};

// A signal handler receives only the signal's number, so it finds the job through the global
// pointer. While that is null the signal does nothing here.
extern "C" void cancel_on_interrupt(int) {
    if (JobProgress* job = interrupted_job.load()) job->cancel();
}

}  // namespace

// The flag is returned as given, while the extension counts only when it is one of the four known
// ones: "out.CSV" gives csv, "out.dat" gives the fallback.
std::string output_format(const MergeFlags& flags, const std::string& fallback) {
    if (flags.format) return *flags.format;
    const std::string extension = lower_extension(flags.output);
    for (const char* format : {"xlsx", "csv", "tsv", "txt"}) {
        if (extension == format) return extension;
    }
    return fallback;
}

CommandResult<std::vector<ListedFile>> list_input_files(const MergeFlags& flags) {
    if (flags.encoding && !text_encoding_named(*flags.encoding)) {
        return std::unexpected(usage("unknown encoding \"" + *flags.encoding +
                                     "\": use windows-1252, latin-1, utf-16le or utf-16be"));
    }
    if (flags.headerRow && *flags.headerRow == 0) return std::unexpected(usage("--header-row counts from 1"));
    // The mappings are parsed here only to report a malformed one before any file is read;
    // merge_request_for parses them again for use.
    if (auto mappings = parse_column_mappings(flags.map); !mappings) return std::unexpected(usage(mappings.error()));
    if (flags.delimiter && !delimiter_of(*flags.delimiter)) {
        return std::unexpected(usage("unknown delimiter \"" + *flags.delimiter +
                                     "\": use comma, semicolon, tab, pipe or one character"));
    }
    auto paths = expand_input_paths(flags.inputs);
    if (!paths) return std::unexpected(failed(paths.error()));
    std::vector<ListedFile> files;
    for (const std::string& path : *paths) {
        auto file = listed_file(path, flags);
        if (!file) return std::unexpected(file.error());
        files.push_back(std::move(*file));
    }
    return files;
}

CommandResult<MergeRequest> merge_request_for(const MergeFlags& flags, const std::vector<ListedFile>& files,
                                              const ShellContext& context) {
    auto mappings = parse_column_mappings(flags.map);
    if (!mappings) return std::unexpected(usage(mappings.error()));
    // The window as it stands after these files were dropped on it.
    const PageOptions options = after_files_change({}, files, PageOptions{});
    // A preset gets the files without the mappings, since its own file settings have to go on
    // first. Without a preset the mappings are applied straight away.
    if (flags.preset) return preset_request(flags, files, options, *mappings, context);
    auto [mapped, mapped_options] = after_column_mappings(files, options, *mappings);
    return flags_request(flags, mapped, std::move(mapped_options));
}

Result<std::vector<PresetDocument>> readable_presets(const ShellContext& context) {
    auto stored = load_all_presets(context);
    if (!stored) return fail(std::move(stored).error());
    std::vector<PresetDocument> presets;
    for (const Json& value : *stored) {
        // A stored document that cannot be read is left out without a message; only a failure to
        // load the store itself fails the call.
        if (auto doc = read_preset_document(value)) presets.push_back(std::move(*doc));
    }
    return presets;
}

int run_merge_command(const MergeFlags& flags, const ShellContext& context) {
    auto report = [](const CommandFailure& failure) {
        std::fprintf(stderr, "colvane: %s\n", failure.message.c_str());
        return failure.status;
    };
    auto files = list_input_files(flags);
    if (!files) return report(files.error());
    auto request = merge_request_for(flags, *files, context);
    if (!request) return report(request.error());

    JobProgress progress;
    ProgressBar bar(stderr);
    if (!flags.quiet && isatty(STDERR_FILENO)) {
        // The observer holds a reference to the bar, so the bar must exist for as long as the job
        // reports. Without a terminal, or with --quiet, nothing is drawn.
        progress.observe([&bar](const JobProgress& job) { bar.show(job.snapshot()); });
    }
    // The pointer is set before the handler is installed, and cleared only after the previous
    // handler is back, so the handler finds the job throughout the merge and no pointer to the
    // local job outlives this function.
    interrupted_job = &progress;
    struct sigaction action{}, previous{};
    action.sa_handler = cancel_on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);
    auto written = merge_and_export(std::move(request->files), std::move(request->settings), &progress);
    sigaction(SIGINT, &previous, nullptr);
    interrupted_job = nullptr;
    // The bar's line is ended before a failure is reported, so that the message starts on a line
    // of its own.
    bar.finish();
    if (!written) return report(failed(written.error()));
    return 0;
}

}  // namespace colvane
