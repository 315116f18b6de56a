// The window toolkit's public interface: one top-level window with an OpenGL
// rendering context, driven by handlers called from one event loop. The
// client sets the display mode and handlers, opens the window and runs the
// loop; no operation takes a toolkit object. The toolkit's record and its
// internal steps are in toolkit/internal.h.
#ifndef WT_TOOLKIT_H
#define WT_TOOLKIT_H

#include <windows.h>

// Framebuffer request bits of the display mode.
typedef DWORD DisplayMode;
constexpr DisplayMode MODE_INDEX = 0x1;
constexpr DisplayMode MODE_DOUBLE = 0x2;
constexpr DisplayMode MODE_ACCUM = 0x8;
constexpr DisplayMode MODE_ALPHA = 0x10;
constexpr DisplayMode MODE_DEPTH24 = 0x20;
constexpr DisplayMode MODE_STENCIL = 0x40;
constexpr DisplayMode MODE_DEPTH16 = 0x100;
constexpr DisplayMode MODE_FIXED_332 = 0x200;

// Modifier bits handed to the key handler. Some windows.h headers define the
// same two names for hot keys with other values (MOD_SHIFT 0x4); windows.h is
// included above, so its include guard keeps it from defining them again, and
// the hot-key macros give way to the toolkit's own here.
#undef MOD_SHIFT
#undef MOD_CONTROL
constexpr int MOD_SHIFT = 0x1;
constexpr int MOD_CONTROL = 0x2;

// Mouse button codes, and the held-button bits of the move handler.
constexpr int BUTTON_LEFT = 0x1;
constexpr int BUTTON_RIGHT = 0x2;
constexpr int BUTTON_MIDDLE = 0x4;

// Handlers: plain functions of the client. Input handlers return non-zero to
// ask for a redraw.
typedef void (*WtReshapeHandler)(int width, int height);
typedef void (*WtDisplayHandler)(void);
typedef void (*WtIdleHandler)(void);
typedef int (*WtKeyHandler)(int key, int modifiers);
typedef int (*WtMouseHandler)(int x, int y, int button);
typedef int (*WtMouseMoveHandler)(int x, int y, int buttons);

// The client's calls.
void wtSetDisplayMode(DisplayMode mode);
void wtSetWindowRect(int x, int y, int width, int height);
void wtOnReshape(WtReshapeHandler handler);
void wtOnDisplay(WtDisplayHandler handler);
void wtOnIdle(WtIdleHandler handler);
void wtOnKey(WtKeyHandler handler);
void wtOnMouseDown(WtMouseHandler handler);
void wtOnMouseUp(WtMouseHandler handler);
void wtOnMouseMove(WtMouseMoveHandler handler);
// title is an 8-bit string, or a 16-bit one (WCHAR) when wide is set.
int wtOpenWindow(const void *title, BOOL wide);
void wtRun(void);
BOOL wtSwapBuffers(void);
[[noreturn]] void wtQuit(void);

#endif
