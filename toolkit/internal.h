// The toolkit's record and its internal operations, shared by its sources and
// tests. All toolkit state lives in the single global record `wtState`.
#ifndef WT_INTERNAL_H
#define WT_INTERNAL_H

#include "toolkit/toolkit.h"

// Number of display elements whose colours the static-colour takeover keeps.
constexpr int WT_MAX_SYSTEM_COLORS = 25;

struct WtState {
    int clientX = 0; // screen position of the client area's top-left corner
    int clientY = 0;
    int clientWidth = 100; // client-area size in pixels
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
    // True while the deferred realization runs: a takeover refused then
    // queues no further retry, and waits for the holder's announcement.
    bool retryingTakeover = false;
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

// ---- Internal steps ----
// Fills `request` with the pixel-format request built from mode.
void wtBuildRequest(DisplayMode mode, PIXELFORMATDESCRIPTOR *request);
// The format the chooser answers for mode's request (0: none); `descriptor`
// gets the request.
int wtRequestFormat(HDC dc, DisplayMode mode, PIXELFORMATDESCRIPTOR *descriptor);
// Sets the format for mode on dc and builds its palette; 1, or 0 after a report.
int wtSelectPixelFormat(HDC dc, DisplayMode mode);
// The toolkit window's procedure.
LRESULT CALLBACK wtWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The teardown: palette, context and device context released, the record's
// window and handlers cleared.
void wtReleaseAll(void);
// Keyboard and mouse messages: turned into calls of the input handlers.
void wtTranslateInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
