# Shared compile settings for our own targets. Third-party headers come in as SYSTEM includes,
# so warnings-as-errors applies to our code only.

# The binary must run on any x86-64 machine: no -march=native here.
# -Wno-restrict: g++ 12 at -O2/-O3 reports false overlaps inside std::string concatenation
# (GCC bug 105329, fixed in g++ 13); drop it when the compiler moves on.
set(COLVANE_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers -Wno-restrict)

if(COLVANE_SANITIZE)
  set(COLVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${COLVANE_SANITIZER_FLAGS})
  # The sanitizer build is for tests: -O1 keeps stack traces exact and compiles far faster than
  # -O2, and line tables (-g1) are all the sanitizers' reports need.
  add_compile_options(-O1 -g1)
  add_link_options(${COLVANE_SANITIZER_FLAGS})
endif()

if(COLVANE_FUZZ)
  # Coverage hooks for libFuzzer (fuzz/gcc_coverage_shim.cpp defines the one g++ adds); only the
  # fuzz programs link, so only they are built in a fuzz build.
  add_compile_options(-fsanitize-coverage=trace-pc,trace-cmp)
endif()

# colvane_library(NAME SOURCES... [DEPS libs...]) declares one library target per src/ folder.
function(colvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${COLVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# colvane_test(NAME SOURCES... [DEPS libs...]) declares one GoogleTest suite run by CTest.
function(colvane_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${COLVANE_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    COLVANE_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    COLVANE_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests"
    COLVANE_INVOKE="$<TARGET_FILE:colvane-invoke>")
  add_dependencies(${name} colvane-invoke)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()
