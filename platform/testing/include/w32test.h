/*
 * Test controls of our Win32 layer. Only tests include this header: it puts the
 * simulated machine into a chosen state and makes chosen calls fail, so that
 * failure paths run for real. Production code never calls it.
 */
#ifndef W32TEST_H
#define W32TEST_H

#include <windows.h>

W32_BEGIN_DECLS

/* Make the next `count` calls of the named operation fail (count < 0: every
 * call until cleared, 0: clear). Names are Win32 function names, optionally
 * narrowed by a condition after a dot where the operation documents one,
 * e.g. "ChoosePixelFormat.single" for single-buffered requests only. */
void w32testFailCalls(const char *operation, int count);

/* Clear every armed failure. */
void w32testResetFailures(void);

/* Point the layer at another root folder (registry store, drive folders).
 * Equivalent to setting W32_ROOT before the first call; a null path goes back
 * to the environment's choice. */
void w32testSetRoot(const char *path);

W32_END_DECLS

#endif
