// Windows of a test's own, beside the code under test.
#ifndef TESTS_COMMON_WINDOW_H
#define TESTS_COMMON_WINDOW_H

#include <windows.h>

namespace testcommon {

// Registers the test's window class `name` with `proc` and `style` (an
// arrow cursor, no background) on first use, again after a failed try; it
// stays registered, as in a real process. False when Win32 refused it.
bool registerTestClass(const char *name, WNDPROC proc, UINT style = 0);

// The first top-level window on the display (any program's) whose title is
// exactly `title`; null when there is none.
HWND findTopLevelWindow(const char *title);

} // namespace testcommon

#endif
