// The libFuzzer entry point of one target, chosen when the program is built (COLVANE_FUZZ_TARGET).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const colvane::fuzz::Target target = [] {
        auto found = colvane::fuzz::find_target(COLVANE_FUZZ_TARGET);
        if (!found) {
            std::fprintf(stderr, "no fuzz target named %s\n", COLVANE_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    target(data, size);
    return 0;
}
