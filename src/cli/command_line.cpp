/*
 * Declares the command line with CLI11, parses it and hands over to one command. The options write
 * into local variables of run_command_line, which the commands read once parsing has succeeded.
 * Merge and probe are passed on to their own functions, while the presets commands are answered
 * here on standard output. Failures found here go to standard error through report_failure, which
 * also passes the exit status back.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "cli/merge_command.h"
#include "cli/probe_report.h"
#include "lib/folders.h"
#include "lib/presets.h"
#include "shell/app_config.h"

namespace colvane {
namespace {

// A subcommand added in run_command_line needs its name here too, or is_command_line answers false
// for it. The help and version flags are listed because they also belong to the command line.
constexpr std::string_view kSubcommands[] = {"merge", "presets", "probe", "help", "--help", "-h", "--version"};

// Returns the status it was given, so a caller can report and leave in one statement.
int report_failure(const std::string& message, int status) {
    std::fprintf(stderr, "colvane: %s\n", message.c_str());
    return status;
}

// Lists each name once, even when several presets share it.
int presets_list(const ShellContext& context) {
    auto presets = readable_presets(context);
    if (!presets) return report_failure(presets.error(), 1);
    std::vector<std::string> names;
    for (const PresetDocument& doc : *presets) names.push_back(doc.name);
    // unique removes only neighbouring repeats, so the sort must come first: b, a, b becomes a, b,
    // b and then a, b.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
}

// The stored document of the first readable preset of that name, as it is stored.
int presets_show(const ShellContext& context, const std::string& name) {
    auto stored = load_all_presets(context);
    if (!stored) return report_failure(stored.error(), 1);
    for (const Json& value : *stored) {
        auto doc = read_preset_document(value);
        // A document that cannot be read is passed over, so it does not hide a good preset stored
        // after it.
        if (!doc || doc->name != name) continue;
        auto text = encode_preset(value);
        if (!text) return report_failure(text.error(), 1);
        std::printf("%s\n", text->c_str());
        return 0;
    }
    // An unknown name counts as a usage error (2), unlike a failure to load or encode the presets
    // (1).
    return report_failure("no preset named \"" + name + "\" (colvane presets list shows the saved ones)", 2);
}

int presets_path(const ShellContext& context) {
    auto folder = presets_dir(context);
    if (!folder) return report_failure(folder.error(), 1);
    std::printf("%s\n", folder->string().c_str());
    return 0;
}

// Shared by merge and probe so that both read files under the same options. CLI11 keeps references
// to the fields of flags, so flags must live until parsing is done.
void add_reading_options(CLI::App& command, MergeFlags& flags) {
    command.add_option("--sheet", flags.sheet, "Workbooks: the sheet to read, by position from 1 or by name")
        ->type_name("N");
    command.add_option("--header-row", flags.headerRow, "The row that holds the column names, from 1 (default 1)")
        ->type_name("N");
    command.add_option("--encoding", flags.encoding,
                       "Text files: read in this encoding instead of UTF-8 (windows-1252, latin-1, utf-16le, utf-16be)")
        ->type_name("E");
    command.add_option("--delimiter", flags.delimiter,
                       "Text files: split at this separator instead of the detected one (comma, semicolon, tab, pipe, "
                       "or one character)")
        ->type_name("D");
}

}  // namespace

// Looks at the first argument only, by exact match: "colvane a.csv merge" is not a command line,
// and neither is "colvane ./merge".
bool is_command_line(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    return std::find(std::begin(kSubcommands), std::end(kSubcommands), first) != std::end(kSubcommands);
}

// Works in three steps: declare every option, parse, then run the one subcommand that was given.
// Nothing is written to the bound variables before app.parse.
int run_command_line(int argc, char** argv) {
    CLI::App app{"Colvane merges Excel, ODS, CSV, TSV and TXT files into one.\n"
                 "Without a command, colvane opens its window (with any files given in its list).",
                 "colvane"};
    app.set_version_flag("--version", std::string(built_in_version()));
    // Exactly one subcommand must be given; none at all is a parse error and ends with status 2.
    app.require_subcommand(1);
    app.get_formatter()->column_width(28);
    // "colvane help" is kept for people who type it; it shows the same text as --help.
    CLI::App* help = app.add_subcommand("help", "Show this help");

    MergeFlags flags;
    CLI::App* merge = app.add_subcommand("merge", "Merge files into one output file");
    merge->add_option("files", flags.inputs, "Input files; a folder gives its input files in name order")
        ->required()
        ->type_name("FILE");
    merge->add_option("-o,--output", flags.output, "The file to write")->required()->type_name("OUT");
    // A format outside this set is refused during parsing, before any merge work starts.
    merge->add_option("--format", flags.format, "Output format (default: from OUT's extension)")
        ->check(CLI::IsMember({"xlsx", "csv", "tsv", "txt"}))
        ->type_name("FORMAT");
    merge->add_option("--preset", flags.preset, "Run a saved preset, as the Apply tab's Merge & Save does")
        ->type_name("NAME");
    // One argument, split here: a list option would also take the file names that follow it.
    merge->add_option("--join", "Side by side, joined on KEY (one for all files, or one per file)")
        ->type_name("KEY[,KEY...]")
        ->each([&flags](const std::string& keys) {
            // Splits at every comma. For "id,key" the first piece is characters 0 to 1, then start
            // becomes 3 and the rest is "key". At the last piece comma is npos, and substr cuts
            // the oversized length at the end of the text. Empty pieces are kept, so "a,,b" gives
            // three keys.
            for (std::size_t start = 0;;) {
                const auto comma = keys.find(',', start);
                flags.join.push_back(keys.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        });
    merge->add_option("--map", "Name a column OLD as NEW in every file that has it (repeatable; \\= for an = in a name)")
        ->type_name("OLD=NEW")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&flags](const std::string& mapping) { flags.map.push_back(mapping); });
    merge->add_flag("--inner", flags.inner, "With --join: keep only rows that match in every file");
    merge->add_flag("--by-position", flags.byPosition, "Side by side, rows paired by position");
    merge->add_flag("--common-only", flags.commonOnly, "Stacked: keep only the columns every file has");
    merge->add_flag("--dedupe", flags.dedupe, "Drop rows that repeat an earlier row");
    merge->add_flag("--source-column", flags.sourceColumn, "Stacked: add a column naming each row's file");
    merge->add_flag("--numbers", flags.numbers, "xlsx: write plain decimal texts as numbers");
    add_reading_options(*merge, flags);
    merge->add_flag("-q,--quiet", flags.quiet, "No progress bar");

    CLI::App* presets = app.add_subcommand("presets", "Saved presets");
    presets->require_subcommand(1);
    presets->add_subcommand("list", "The names of the saved presets");
    // Filled only by "presets show", where the name is required.
    std::string preset_name;
    presets->add_subcommand("show", "A preset's stored settings (JSON)")
        ->add_option("name", preset_name, "The preset's name")
        ->required();
    presets->add_subcommand("path", "The folder the presets are stored in");

    std::string probe_path;
    bool probe_json = false;
    // Separate from the merge flags, so each command's reading options are bound to their own
    // record.
    MergeFlags probe_flags;
    CLI::App* probe = app.add_subcommand("probe", "What Colvane reads in a file: format, sheets, rows, columns");
    probe->add_option("file", probe_path, "The file")->required();
    probe->add_flag("--json", probe_json, "The probe's record as JSON");
    add_reading_options(*probe, probe_flags);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for --help and --version. exit prints the fitting text and answers 0
        // for those; its various nonzero error codes all become 2, the usage status.
        const int status = app.exit(error);
        return status == 0 ? 0 : 2;
    }
    // The word "help" is an ordinary subcommand that parses without an exception, so it needs its
    // own branch. It is answered before the shell context is built.
    if (help->parsed()) {
        std::cout << app.help();
        return 0;
    }
    const ShellContext context = shell_context_from_environment();
    if (merge->parsed()) return run_merge_command(flags, context);
    if (probe->parsed()) {
        // The single positional path goes in as the only input, because the probe command takes
        // its file from the flags.
        probe_flags.inputs = {probe_path};
        return run_probe_command(probe_flags, probe_json);
    }
    // One of the three subcommands is required, so when neither list nor show was given, path was.
    if (presets->got_subcommand("list")) return presets_list(context);
    if (presets->got_subcommand("show")) return presets_show(context, preset_name);
    return presets_path(context);
}

}  // namespace colvane
