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

/* ---- X11 helpers (library w32testsupport) ---- */

/* Creates a top-level window on the display through a connection of its own,
 * as another program would, titled `title` (null: no title); mapped or not.
 * Returns its handle, valid for EnumWindows, GetWindowTextA and the rest. */
HWND w32testCreateForeignWindow(const char *title, BOOL mapped);
void w32testDestroyForeignWindow(HWND window);

/* Gives the X input focus to a mapped top-level window of any program, as a
 * user's click does under a window manager; FALSE when it cannot take it. */
BOOL w32testGiveFocus(HWND window);

/* Watches, through a connection of its own, the keyboard focus of one window
 * (any program's). Stop returns the changes seen since Start, in order, as a
 * text of 'i' (the window got the focus) and 'o' (it lost it), at most
 * `size` - 1 of them copied, and their total count. */
void w32testFocusWatchStart(HWND window);
int w32testFocusWatchStop(char *events, int size);

/* One message box seen by the answerer: its caption, text and owner. */
typedef struct W32TestBox {
    char caption[256];
    char text[2048];
    HWND owner;
} W32TestBox;

/* Starts a thread, with its own display connection, that closes every message
 * box appearing on the display as a user would (pressing its OK button) and
 * records it. Stop returns the boxes seen, in order (at most `max` copied),
 * and the total count. */
void w32testBoxAnswererStart(void);
int w32testBoxAnswererStop(W32TestBox *boxes, int max);

/* Synthetic input through the X server's test extension: a real input
 * path, delivered by the server like a user's. Keys are Win32 virtual-key
 * codes (VK_*, 'A'..'Z', '0'..'9'); buttons 1 left, 2 middle, 3 right;
 * positions are screen coordinates. Each call returns once the server has
 * taken the event. */
void w32testKey(UINT virtualKey, BOOL down);
void w32testTapKey(UINT virtualKey);
void w32testMoveMouse(int x, int y);
void w32testButton(int button, BOOL down);

/* Waits until the layer's display connection has something to read, or at
 * most `milliseconds`: lets a test wait for the server without spinning. A
 * guard against hanging, not a measurement. */
BOOL w32testWaitForDisplay(DWORD milliseconds);

W32_END_DECLS

#endif
