/*
 * Binds each command name the page can call to its argument keys and to the function that does the
 * work. Most handlers are thin: make_command decodes the JSON arguments into the parameter types,
 * the handler passes them on, and the result is encoded as JSON or the error text is forwarded.
 * The long-running commands share the registry behind merge_jobs(), where a jobId given to one
 * call lets merge_progress and cancel_merge reach it from another.
 */
#include "lib/command_table.h"

#include <vector>

#include "export/merge_and_export.h"
#include "lib/file_io.h"
#include "lib/merge_jobs.h"
#include "lib/presets.h"
#include "merge/preview.h"
#include "parse/probe.h"
#include "parse/text_decoding.h"

namespace colvane {

std::span<const Command> command_table() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // Keys pair with handler parameters by position, so the two lists must be changed together.
    // The plus sign before a lambda turns it into a function pointer, from which make_command
    // deduces the parameter types.
    static const std::vector<Command> table = {
        make_command("parse_file", {"path", "delimiter"},
                     +[](const ShellContext&, PathArgument path, DelimiterArgument delimiter) -> Result<Json> {
                         // An omitted delimiter arrives as an empty optional, not as a decoding
                         // failure.
                         auto meta = parse_file(path.text, delimiter.delimiter);
                         if (!meta) return fail(std::move(meta).error());
                         return encode_parsed_file_meta(*meta);
                     }),
        make_command("probe_sheet", {"path", "sheetIndex", "headerRow", "encoding", "delimiter"},
                     +[](const ShellContext&, std::string path, std::uint64_t sheetIndex, std::uint64_t headerRow,
                         EncodingArgument encoding, DelimiterArgument delimiter) -> Result<Json> {
                         auto meta = probe_sheet(path, sheetIndex, headerRow, encoding.encoding, delimiter.delimiter);
                         if (!meta) return fail(std::move(meta).error());
                         // Same encoding as parse_file, so the page receives one shape of metadata
                         // from both commands.
                         return encode_parsed_file_meta(*meta);
                     }),
        // Asked by the page after a failure, to point at the file and the way out: the encoding
        // that reads a file UTF-8 refused (null: none fits), and which listed files are gone.
        make_command("suggest_encoding", {"path"}, +[](const ShellContext&, PathArgument path) -> Result<Json> {
            auto encoding = suggest_text_encoding(path.text);
            // Finding no encoding is an answer and not a failure, so the page gets null.
            if (!encoding) return Json(nullptr);
            return Json(std::string(text_encoding_name(*encoding)));
        }),
        make_command("missing_files", {"paths"}, +[](const ShellContext&, std::vector<std::string> paths) -> Result<Json> {
            Json missing = Json::array();
            for (auto& path : paths) {
                // The path is moved only after the test has read it. The reply keeps the order of
                // the request: if only the second of "/a" and "/b" is gone, it is ["/b"].
                if (names_nothing(path)) missing.push_back(std::move(path));
            }
            return missing;
        }),
        make_command("load_all_presets", {}, load_all_presets),
        make_command("save_preset_file", {"name", "data"}, save_preset_file),
        make_command("delete_preset_file", {"name"}, delete_preset_file),
        make_command("open_presets_folder", {}, open_presets_folder),
        make_command("reveal_in_explorer", {"path"}, +[](const ShellContext& context, PathArgument path) {
                         // With no return type written on the lambda, this function's own type
                         // must be exactly Result<Json>, or the entry does not match make_command.
                         return reveal_in_explorer(context, std::move(path.text));
                     }),
        make_command("migrate_presets_from_store", {}, migrate_presets_from_store),
        make_command("get_preview", {"files", "mergeDirection", "keepUnmatched", "renameDuplicates", "joinColumns"},
                     +[](const ShellContext&, std::vector<FileConfig> files, std::string mergeDirection,
                         bool keepUnmatched, bool renameDuplicates, std::vector<std::string> joinColumns) {
                         return get_preview(std::move(files), std::move(mergeDirection), keepUnmatched,
                                            renameDuplicates, std::move(joinColumns));
                     }),
        // With a jobId, the page can follow the job (merge_progress) and stop it (cancel_merge).
        make_command("merge_and_export", {"files", "settings", "jobId"},
                     +[](const ShellContext&, std::vector<FileConfig> files, ExportSettings settings,
                         std::optional<std::string> jobId) -> Result<Json> {
                         // Without an id the merge runs unregistered, so it can be neither
                         // followed nor cancelled through the registry.
                         if (!jobId) return merge_and_export(std::move(files), std::move(settings));
                         auto job = merge_jobs().start(*jobId);
                         // A refused start ends the call before any merging begins.
                         if (!job) return fail(std::move(job).error());
                         // The local job outlives this call, which keeps the raw pointer from
                         // get() usable for the whole merge.
                         return merge_and_export(std::move(files), std::move(settings), job->get());
                     }),
        make_command("merge_progress", {"jobId"}, +[](const ShellContext&, std::string jobId) -> Result<Json> {
            auto snapshot = merge_jobs().snapshot(jobId);
            // An id with no snapshot gives null, which the page must tell apart from a progress
            // object.
            if (!snapshot) return Json(nullptr);
            return encode_job_snapshot(*snapshot);
        }),
        make_command("cancel_merge", {"jobId"}, +[](const ShellContext&, std::string jobId) -> Result<Json> {
            merge_jobs().cancel(jobId);
            // The reply is null for any id, so it does not tell whether a job was stopped.
            return Json(nullptr);
        }),
        // With a jobId, cancel_merge stops a preview the page no longer wants. With countRows
        // false, the first rows come without waiting for the count (totalRows null until
        // preview_row_count gives it).
        make_command("preview_merge", {"files", "settings", "jobId", "countRows"},
                     +[](const ShellContext&, std::vector<FileConfig> files, ExportSettings settings,
                         std::optional<std::string> jobId, std::optional<bool> countRows) -> Result<Json> {
                         // Absent and null both mean counting; only an explicit false skips it.
                         const bool count = countRows.value_or(true);
                         // The null pointer stands for "no job" and has to be written out because
                         // count follows it.
                         if (!jobId) return preview_merge(std::move(files), std::move(settings), nullptr, count);
                         // Previews register in the same place as merges, which is why
                         // cancel_merge works on them too.
                         auto job = merge_jobs().start(*jobId);
                         if (!job) return fail(std::move(job).error());
                         return preview_merge(std::move(files), std::move(settings), job->get(), count);
                     }),
        make_command("preview_row_count", {"files", "settings", "jobId"},
                     +[](const ShellContext&, std::vector<FileConfig> files, ExportSettings settings,
                         std::optional<std::string> jobId) -> Result<Json> {
                         if (!jobId) return preview_row_count(std::move(files), std::move(settings));
                         // The count is a job of its own, started here under the id this call was
                         // given.
                         auto job = merge_jobs().start(*jobId);
                         if (!job) return fail(std::move(job).error());
                         return preview_row_count(std::move(files), std::move(settings), job->get());
                     }),
    };
    return table;
}

}  // namespace colvane
