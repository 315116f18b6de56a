// The window toolkit: one top-level window with an OpenGL rendering context,
// driven by handlers called from one event loop. All toolkit state lives in
// the single global record `wtState`; no operation takes a toolkit object.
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

// Modifier bits handed to the key handler. Win32's windows.h defines the same
// names for hot keys with other values (MOD_SHIFT 4); the toolkit's own win.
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

// Number of display elements whose colours the static-colour takeover keeps.
constexpr int WT_MAX_SYSTEM_COLORS = 25;

struct WtState {
    int clientX = 0;            // screen position of the client area's top-left corner
    int clientY = 0;
    int clientWidth = 100;      // client-area size in pixels
    int clientHeight = 100;
    DisplayMode displayMode = MODE_INDEX; // request used by the next open
    bool useDefaultPosition = true;       // let the platform place the window
    int systemColorCount = WT_MAX_SYSTEM_COLORS;

    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC glContext = nullptr;
    HPALETTE palette = nullptr;

    BOOL systemPaletteMode = FALSE;
    BOOL staticsGrabbed = FALSE;
    COLORREF savedColors[WT_MAX_SYSTEM_COLORS] = {};

    // Set once the window class is registered: the class is never
    // unregistered, so a later open in the same process reuses it.
    bool classRegistered = false;

    WtReshapeHandler reshapeHandler = nullptr;
    WtDisplayHandler displayHandler = nullptr;
    WtIdleHandler idleHandler = nullptr;
    WtKeyHandler keyHandler = nullptr;
    WtMouseHandler mouseDownHandler = nullptr;
    WtMouseHandler mouseUpHandler = nullptr;
    WtMouseMoveHandler mouseMoveHandler = nullptr;
};

extern WtState wtState;

// ---- For the client ----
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

// ---- Services shared by the toolkit's parts ----
void wtReport(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void wtRequestRedraw(HWND window);
void wtDestroyWindow(HWND window);
void *wtAlloc(SIZE_T size);
void wtFree(void *block);

// ---- Internal steps, visible for the toolkit's parts and tests ----
// Fills `request` with the pixel-format request built from mode.
void wtBuildRequest(DisplayMode mode, PIXELFORMATDESCRIPTOR *request);
int wtRequestFormat(HDC dc, DisplayMode mode, PIXELFORMATDESCRIPTOR *descriptor);
int wtSelectPixelFormat(HDC dc, DisplayMode mode);
LRESULT CALLBACK wtWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void wtReleaseAll(void);
// Keyboard and mouse messages: turned into calls of the input handlers.
void wtTranslateInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
