#pragma once
// The desktop's trash, through GIO: a deleted preset file can be restored from the file manager.
#include <filesystem>

#include "types/result.h"

namespace colvane {

// Moves `file` to the trash of its volume. Fails with GIO's message (for example on a volume
// without a trash folder).
Result<void> trash_file(const std::filesystem::path& file);

}  // namespace colvane
