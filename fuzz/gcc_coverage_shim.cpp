// Gives libFuzzer (LLVM's runtime) the edge coverage of code built by g++.
//
// g++ cannot emit the inline 8-bit counters libFuzzer reads, but with -fsanitize-coverage=trace-pc
// it calls __sanitizer_cov_trace_pc() at every basic block. Each call bumps the counter its
// caller's address hashes to, in one table registered with libFuzzer as a module of inline 8-bit
// counters; libFuzzer then sees new blocks as new features. (-fsanitize-coverage=trace-cmp needs
// little: g++ calls the __sanitizer_cov_trace_cmp* hooks that libFuzzer defines, and the two
// floating-point ones it lacks are no-ops below.) The hooks are left uninstrumented, or they would
// call themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

namespace {

constexpr std::size_t kCounters = std::size_t{1} << 18;  // far more than the core's basic blocks
alignas(64) std::uint8_t counters[kCounters];
// libFuzzer clears the counters before every input; this keeps which slots were ever hit, so that
// a run can end by saying how much of the code it reached.
alignas(64) std::uint8_t ever_hit[kCounters];

struct Registration {
    __attribute__((no_sanitize_coverage)) Registration() {
        __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
    }
    __attribute__((no_sanitize_coverage)) ~Registration() {
        std::size_t hit = 0;
        for (std::uint8_t slot : ever_hit) hit += slot;
        std::fprintf(stderr, "coverage: %zu basic-block slots reached\n", hit);
    }
} registration;

}  // namespace

extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {
    auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    // Fibonacci hashing spreads neighbouring addresses over the table.
    std::size_t slot = static_cast<std::size_t>((pc * 0x9E3779B97F4A7C15ull) >> (64 - 18));
    ++counters[slot];
    ever_hit[slot] = 1;
}

// g++ also reports comparisons of floating-point values, which libFuzzer has no hook for.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
