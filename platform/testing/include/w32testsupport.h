/*
 * Test support on the display, from outside the layer (library
 * w32testsupport): other programs' windows, the user's focus and input, and
 * a message-box answerer that acts as the user. Each helper has a display
 * connection of its own, as another program on the desktop would. Tests
 * only; never linked into a deliverable. No X11 type crosses this header.
 */
#ifndef W32TESTSUPPORT_H
#define W32TESTSUPPORT_H

#include <windows.h>

W32_BEGIN_DECLS

/* Creates a top-level window on the display through a connection of its own,
 * as another program would, titled `title` (null: no title); mapped or not.
 * Returns its handle, valid for EnumWindows, GetWindowTextA and the rest. */
HWND w32testCreateForeignWindow(const char *title, BOOL mapped);
void w32testDestroyForeignWindow(HWND window);

/* Has the X server close the connection of the program that made `window`
 * (any program's), as when that program's connection is lost: its windows
 * and selections go, the program itself is not told beforehand. FALSE when
 * no display could be opened. */
BOOL w32testCutConnectionOf(HWND window);

/* Gives the X input focus to a mapped top-level window of any program, as a
 * user's click does under a window manager; FALSE when it cannot take it. */
BOOL w32testGiveFocus(HWND window);

/* Watches, through a connection of its own, the keyboard focus of one window
 * (any program's). Stop returns the changes seen since Start, in order, as a
 * text of 'i' (the window got the focus) and 'o' (it lost it), at most
 * `size` - 1 of them copied, and their total count. */
void w32testFocusWatchStart(HWND window);
int w32testFocusWatchStop(char *events, int size);

/* One message box seen by the answerer: its caption and text (the ANSI
 * bytes the program passed), owner and style (MB_* as passed). */
typedef struct W32TestBox {
    char caption[256];
    char text[2048];
    HWND owner;
    UINT style;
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
