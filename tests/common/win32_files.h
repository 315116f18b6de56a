// Files read the way a Win32 program reads them. Win32 calls alone, so the
// layer's tests and the conformance programs (also built as Win32 programs)
// share it.
#ifndef TESTS_COMMON_WIN32_FILES_H
#define TESTS_COMMON_WIN32_FILES_H

#include <string>

namespace testcommon {

// The content of the file at `path`, read through CreateFileA and ReadFile,
// or "<error N>" with the last error when it does not open.
std::string readWin32File(const std::string &path);

} // namespace testcommon

#endif
