// The streamed join of two delimited files under a given memory budget, for measuring the join
// through temporary files on large inputs (merge_and_export chooses its budget from the machine).
//   bench_join_spill LEFT RIGHT KEY OUTPUT BUDGET_MIB
#include <cstdio>
#include <cstdlib>
#include <string>

#include "export/join_stream.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s LEFT RIGHT KEY OUTPUT BUDGET_MIB\n", argv[0]);
        return 2;
    }
    colvane::FileConfig left, right;
    left.path = argv[1];
    right.path = argv[2];
    colvane::ExportSettings settings;
    settings.outputPath = argv[4];
    settings.format = "csv";
    settings.includeHeader = true;
    settings.mergeDirection = "horizontal";
    settings.joinColumns = {argv[3]};
    const colvane::JoinLimits limits{std::strtoull(argv[5], nullptr, 10) << 20};
    auto written = colvane::stream_join({left, right}, settings, nullptr, limits);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
