#pragma once
// Where the tests find the source tree's test files and the built command runner. The paths come
// from a source file the build generates (test_paths.cpp), not from compile definitions, so that
// every test source compiles to the same object in every checkout and compiled objects can be
// reused between checkouts. Every test source sees this header first, so it declares nothing in
// the project's namespaces.
const char* colvane_test_fixtures_dir();    // tests/fixtures of the source tree
const char* colvane_test_tests_dir();       // tests/ of the source tree
const char* colvane_test_invoke_program();  // the built colvane-invoke

#define COLVANE_FIXTURES (::colvane_test_fixtures_dir())
#define COLVANE_TESTS_DIR (::colvane_test_tests_dir())
#define COLVANE_INVOKE (::colvane_test_invoke_program())
