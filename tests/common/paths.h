// Files of the build and source trees that tests run or read.
//
// Their macros (tests/CMakeLists.txt, w32_test_files) hold paths relative to
// the trees' roots, the same in every clone: an absolute path in a compile's
// command line would make each clone compile the test anew, where the
// compiler cache could serve it. Only paths.cpp knows where the trees are.
#ifndef TESTS_COMMON_PATHS_H
#define TESTS_COMMON_PATHS_H

namespace testcommon {

// The absolute path of the build tree's file at `relative` ("" for the tree
// itself); it lives as long as the program.
const char *builtFile(const char *relative);

// The absolute path of the source tree's file at `relative`, alike.
const char *sourceFile(const char *relative);

} // namespace testcommon

#endif
