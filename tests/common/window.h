// Windows of a test's own, beside the code under test.
#ifndef TESTS_COMMON_WINDOW_H
#define TESTS_COMMON_WINDOW_H

#include <windows.h>

namespace testcommon {

// Registers the test's window class `name` with `proc` on first use (again
// after a failed try); it stays registered, as in a real process.
void registerTestClass(const char *name, WNDPROC proc);

} // namespace testcommon

#endif
