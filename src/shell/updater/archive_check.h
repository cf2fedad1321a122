#pragma once
// What an update archive may hold, checked before anything of it is unpacked.
//
// The archive is a gzip-compressed tar file (POSIX ustar, GNU or pax headers). Its entries must
// all lie in one top-level folder, `colvane`, that is a real folder, and be regular files,
// folders, or symbolic links that stay inside that folder. Refused, each with the entry and the
// cause: absolute paths, `..` in a path, anything outside the top folder, hard links, devices,
// named pipes and unknown kinds, an entry under a symbolic link (tar would write through it), an
// entry given twice (a later one would replace an earlier one), and a symbolic link whose target
// is absolute, climbs above the top folder, or climbs after descending (a path through another
// link could then leave the tree).
#include <filesystem>
#include <string>
#include <vector>

#include "types/result.h"

namespace colvane {

struct ArchiveEntry {
    enum class Kind { file, folder, symlink, hard_link, device, fifo, other } kind;
    std::string path;
    std::string link;   // the target of a symbolic or hard link
    char type = '0';    // the tar type flag, for "other"
};

// The top-level folder of an update archive.
inline constexpr std::string_view archive_top_folder = "colvane";

// Reads the entries of a .tar.gz file. A file that is not one fails with "the archive is damaged"
// and the cause.
Result<std::vector<ArchiveEntry>> read_archive_entries(const std::filesystem::path& archive);

// Checks the entries as above; the first refusal names its entry and cause.
Result<void> check_archive_entries(const std::vector<ArchiveEntry>& entries);

}  // namespace colvane
