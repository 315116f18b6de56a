// The toolkit's global record, its setters and the small services that the
// toolkit's parts share: report, redraw request, destruction, memory.
#include "toolkit/internal.h"

#include <cstdarg>
#include <cstdio>

WtState wtState;

void wtSetDisplayMode(DisplayMode mode)
{
    wtState.displayMode = mode;
}

void wtSetWindowRect(int x, int y, int width, int height)
{
    if (x == CW_USEDEFAULT) {
        wtState.useDefaultPosition = true;
        x = 0;
        y = 0;
    } else {
        wtState.useDefaultPosition = false;
    }
    // x and y place the outer window; the record keeps the client corner.
    wtState.clientX = x + GetSystemMetrics(SM_CXFRAME);
    wtState.clientY = y + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYBORDER);
    wtState.clientWidth = width;
    wtState.clientHeight = height;
}

void wtOnReshape(WtReshapeHandler handler)
{
    wtState.reshapeHandler = handler;
}
void wtOnDisplay(WtDisplayHandler handler)
{
    wtState.displayHandler = handler;
}
void wtOnIdle(WtIdleHandler handler)
{
    wtState.idleHandler = handler;
}
void wtOnKey(WtKeyHandler handler)
{
    wtState.keyHandler = handler;
}
void wtOnMouseDown(WtMouseHandler handler)
{
    wtState.mouseDownHandler = handler;
}
void wtOnMouseUp(WtMouseHandler handler)
{
    wtState.mouseUpHandler = handler;
}
void wtOnMouseMove(WtMouseMoveHandler handler)
{
    wtState.mouseMoveHandler = handler;
}

void wtReport(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // A longer text is cut to the buffer; the terminator is forced because
    // some C runtimes leave a full buffer unterminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[sizeof text - 1] = '\0';
    MessageBoxA(GetFocus(), text, "Error", MB_OK);
}

void wtRequestRedraw(HWND window)
{
    MSG pending;
    // A pending paint already covers the request: one invalidation per paint.
    if (!PeekMessageA(&pending, window, WM_PAINT, WM_PAINT, PM_NOREMOVE))
        InvalidateRect(window, nullptr, FALSE);
}

void wtDestroyWindow(HWND window)
{
    if (window)
        DestroyWindow(window);
}

void *wtAlloc(SIZE_T size)
{
    return LocalAlloc(LMEM_FIXED, size);
}

void wtFree(void *block)
{
    LocalFree(block);
}

BOOL wtSwapBuffers(void)
{
    return SwapBuffers(wtState.dc);
}

void wtQuit(void)
{
    wtDestroyWindow(wtState.window);
    ExitProcess(0);
}
