// Rectangles and metrics: GetClientRect, GetWindowRect (of any window on
// the display), AdjustWindowRect and GetSystemMetrics, on the frame that
// the layer simulates until a window manager announces its own.
#include "win32/window_record.h"

#include "pure/frame.h"
#include "trace.h"
#include "win32/handle.h"
#include "x11/window.h"

namespace {

// Frame of a sizable captioned window. Without a window manager these are
// our own numbers (those of the classic Win32 look); a window manager's
// _NET_FRAME_EXTENTS replace them once it reports its frame.
PureFrame s_sizable = kPureSimulatedSizable;

// The frame of another program's window, as its own copy of the layer (or
// its window manager) gives it.
PureFrame win32FrameOfForeign(HWND window)
{
    PureFrame extents{};
    bool framed = x11FrameExtents(window, extents);
    DWORD style = 0;
    bool published = x11PublishedStyle(window, style);
    return pureForeignFrame(published ? &style : nullptr, framed ? &extents : nullptr);
}

// Traces a rectangle query with its result.
void win32TraceRect(const char *api, HWND window, BOOL ok, const RECT *rect)
{
    if (ok)
        PLAT_TRACE(PLAT_TRACE_WIN, "%s(%p) = {%ld, %ld, %ld, %ld}", api, static_cast<void *>(window),
                   static_cast<long>(rect->left), static_cast<long>(rect->top), static_cast<long>(rect->right),
                   static_cast<long>(rect->bottom));
    else
        PLAT_TRACE(PLAT_TRACE_WIN, "%s(%p) = 0, error %lu", api, static_cast<void *>(window),
                   static_cast<unsigned long>(GetLastError()));
}

// Where another program's client area is; false (with the last error) when
// the handle names no window.
bool win32ForeignClient(HWND window, RECT &screen)
{
    if (win32ClassifyWindow(window) == Win32HandleKind::Foreign && x11ClientRect(window, screen))
        return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// GetClientRect (`outer` false) and GetWindowRect of any window, without
// their trace.
BOOL win32RectQuery(PlatApiCall &call, HWND window, LPRECT rect, bool outer)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Win32Window *record = win32FindWindow(window);
    RECT client{};
    if (!rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!record) {
        // Another program's window (or another copy of the layer's).
        if (!win32ForeignClient(window, client))
            return FALSE;
        *rect = outer ? pureOuterRect(client, win32FrameOfForeign(window))
                      : RECT{0, 0, client.right - client.left, client.bottom - client.top};
        return TRUE;
    }
    if (outer) {
        client = {record->clientX, record->clientY, record->clientX + record->clientWidth,
                  record->clientY + record->clientHeight};
        *rect = pureOuterRect(client, pureFrameWith(record->style, false, s_sizable));
    } else {
        // A minimised window has an empty client area.
        *rect = {0, 0, record->minimized ? 0 : record->clientWidth, record->minimized ? 0 : record->clientHeight};
    }
    return TRUE;
}

// AdjustWindowRect without its trace.
BOOL win32AdjustWindowRect(PlatApiCall &call, LPRECT rect, DWORD style, BOOL menu)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE; // the rectangle stays as it was
    }
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = pureOuterRect(*rect, pureFrameWith(style, menu != FALSE, s_sizable));
    return TRUE;
}

// GetSystemMetrics without its trace.
int win32GetSystemMetrics(PlatApiCall &call, int index)
{
    if (call.fails())
        return 0; // Win32 gives no last error for it
    int width = 0, height = 0;
    if (index == SM_CXSCREEN || index == SM_CYSCREEN || index == SM_CXFULLSCREEN || index == SM_CYFULLSCREEN)
        x11ScreenSize(width, height);
    return pureSystemMetric(index, s_sizable, width, height);
}

} // namespace

const PureFrame &win32SizableFrame()
{
    return s_sizable;
}

void win32LearnFrame(Win32Window &window)
{
    if (!(window.style & WS_THICKFRAME))
        return;
    PureFrame extents{};
    if (x11FrameExtents(window.handle, extents))
        s_sizable = pureSizableFromExtents(extents);
}

extern "C" {

BOOL WINAPI GetClientRect(HWND window, LPRECT rect)
{
    PlatApiCall call("GetClientRect");
    BOOL ok = win32RectQuery(call, window, rect, false);
    win32TraceRect("GetClientRect", window, ok, rect);
    return ok;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    PlatApiCall call("GetWindowRect");
    BOOL ok = win32RectQuery(call, window, rect, true);
    win32TraceRect("GetWindowRect", window, ok, rect);
    return ok;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    PlatApiCall call("AdjustWindowRect");
    BOOL ok = win32AdjustWindowRect(call, rect, style, menu);
    if (ok) // a refused call is not traced
        PLAT_TRACE(PLAT_TRACE_WIN, "AdjustWindowRect(0x%lx, %d) = {%ld, %ld, %ld, %ld}",
                   static_cast<unsigned long>(style), menu, static_cast<long>(rect->left), static_cast<long>(rect->top),
                   static_cast<long>(rect->right), static_cast<long>(rect->bottom));
    return ok;
}

int WINAPI GetSystemMetrics(int index)
{
    PlatApiCall call("GetSystemMetrics");
    int value = win32GetSystemMetrics(call, index);
    if (!call.fails()) // a refused call is not traced
        PLAT_TRACE(PLAT_TRACE_WIN, "GetSystemMetrics(%d) = %d", index, value);
    return value;
}

} // extern "C"
