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
 * e.g. "ChoosePixelFormat.single" for single-buffered requests only. Only
 * the program's own calls fail and use up a count: a call that the layer
 * makes on its own behalf (GetVersionExA reading the version from the
 * registry, a public call inside another) never does, while the calls of a
 * window procedure or an enumeration callback are the program's.
 * A failed call fails as Win32 documents for it (its failure result and last
 * error, or returned error code). Registry: "RegOpenKeyExA" and
 * "RegCreateKeyExA" fail with ERROR_ACCESS_DENIED (".write": only requests
 * that include KEY_SET_VALUE, a user without the right to write the key);
 * "RegQueryValueExA" with ERROR_CANTREAD; "RegSetValueExA", "RegDeleteValueA"
 * and "RegFlushKey" with ERROR_CANTWRITE; "RegDeleteKeyA" with
 * ERROR_ACCESS_DENIED. */
void w32testFailCalls(const char *operation, int count);

/* Makes the n-th call from now fail, whatever call it is (n > 0), once.
 * Counted are the program's calls, by the rule above, of every entry point
 * that Win32 lets fail; calls without a failure mode (GetLastError,
 * GetVersion, PeekMessageA...) are not. n < 0 only counts; 0 stops counting
 * and leaves the count readable. Named failures stay armed beside it. */
void w32testFailNthCall(int n);

/* The number of calls counted since w32testFailNthCall armed the count: run
 * once with n < 0 to learn how many calls a clean run makes. */
int w32testCountedCalls(void);

/* The name of the last call that an armed failure (named or n-th) made
 * fail, for diagnostics: copies at most size - 1 characters, terminated, and
 * returns its length (0: none failed since arming). */
int w32testFailedCall(char *name, int size);

/* Clear every armed failure, named and n-th, and the count. */
void w32testResetFailures(void);

/* Point the layer at another root folder (registry store, drive folders).
 * Equivalent to setting W32_ROOT before the first call; a null path goes back
 * to the environment's choice. */
void w32testSetRoot(const char *path);

/* The simulated platform version that GetVersion and GetVersionExA report,
 * kept in the root's registry store so that every process using that root
 * sees it (VER_PLATFORM_WIN32_NT with 5.1 build 2600 when never set). */
void w32testSetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build);

/* Simulates a display that needs a palette, for every program on the display
 * (kept on the X server): `colorBits` 8 offers RGBA formats laid out 3-3-2 with
 * PFD_NEED_PALETTE, 4 offers RGBA formats of one bit per component, each also
 * with colour-index formats; with `needSystemPalette` the RGBA formats carry
 * PFD_NEED_SYSTEM_PALETTE too. 0 goes back to the real display, which needs no
 * palette. The system palette starts afresh (SYSPAL_STATIC, standard colours). */
void w32testSetPaletteDisplay(int colorBits, BOOL needSystemPalette);

/* Puts the display's system palette and its display-element colours back to
 * their initial state. */
void w32testResetDisplayColors(void);

/* Records this process's palette calls that change display-wide state, in
 * order, one line each: "SetSysColors(n)", "SetSystemPaletteUse(SYSPAL_STATIC)"
 * or "(SYSPAL_NOSTATIC)", "RealizePalette(foreground)" or "(background)", and
 * "DeleteObject(palette)". Starting clears the record. w32testPaletteCalls
 * copies it (at most size - 1 characters, terminated) and returns its length. */
void w32testRecordPaletteCalls(BOOL record);
int w32testPaletteCalls(char *text, int size);

W32_END_DECLS

#endif
