#include "shell/app_config.h"

namespace colvane {

// The values come from the build settings of the same names (src/shell/CMakeLists.txt).
UpdaterSettings built_in_updater_settings() {
    return UpdaterSettings{
        {COLVANE_UPDATER_ENDPOINT_1, COLVANE_UPDATER_ENDPOINT_2}, COLVANE_UPDATER_PUBLIC_KEY, COLVANE_UPDATER_CA_FILE,
        COLVANE_UPDATER_MAX_FEED_AGE_DAYS};
}

}  // namespace colvane
