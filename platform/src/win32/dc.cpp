// Device contexts and painting: GetDC, ReleaseDC, BeginPaint, EndPaint and
// InvalidateRect over each window's update region. A window keeps one
// device context for its whole life, as with a class of its own device
// contexts: the GL binding needs a stable drawable anyway.
#include "win32/window_record.h"

#include "trace.h"
#include "win32/dc.h"
#include "win32/handle.h"
#include "win32/palette_object.h"
#include "x11/glx.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

struct Win32DCState {
    std::map<HDC, HWND> dcs; // each device context and its window (null: the screen)
    uintptr_t nextDC = 0x10000;
    HDC screenDC = nullptr;
};

Win32DCState s_dc;

// Hands out a new device-context handle for a window (null: the screen).
HDC win32NewDC(HWND window)
{
    HDC dc = reinterpret_cast<HDC>(s_dc.nextDC);
    s_dc.nextDC += 16;
    s_dc.dcs[dc] = window;
    return dc;
}

} // namespace

HDC win32DCCreate(HWND window)
{
    return win32NewDC(window);
}

void win32DCOnDestroy(Win32Window &window)
{
    // A context still bound to the window's drawable is unbound first: its
    // drawable is about to disappear.
    win32WglOnDestroy(window.handle);
    x11GlxDestroySurface(window.handle);
    for (auto it = s_dc.dcs.begin(); it != s_dc.dcs.end();) {
        if (it->second == window.handle) {
            win32PaletteForgetDC(it->first);
            it = s_dc.dcs.erase(it);
        } else {
            ++it;
        }
    }
    window.dc = nullptr;
}

HWND win32WindowFromDC(HDC dc)
{
    auto it = s_dc.dcs.find(dc);
    return it == s_dc.dcs.end() ? nullptr : it->second;
}

bool win32IsDC(HDC dc)
{
    return s_dc.dcs.count(dc) != 0;
}

void win32Invalidate(Win32Window &window, const RECT *rect, bool erase)
{
    RECT all{0, 0, window.clientWidth, window.clientHeight};
    RECT add = all;
    if (rect) {
        add.left = std::max(rect->left, all.left);
        add.top = std::max(rect->top, all.top);
        add.right = std::min(rect->right, all.right);
        add.bottom = std::min(rect->bottom, all.bottom);
    }
    if (add.left >= add.right || add.top >= add.bottom)
        return;
    if (!window.hasUpdate) {
        window.update = add;
        window.hasUpdate = true;
    } else {
        window.update.left = std::min(window.update.left, add.left);
        window.update.top = std::min(window.update.top, add.top);
        window.update.right = std::max(window.update.right, add.right);
        window.update.bottom = std::max(window.update.bottom, add.bottom);
    }
    window.eraseUpdate = window.eraseUpdate || erase;
}

namespace {

// GetDC without its trace.
HDC win32GetDC(PlatApiCall &call, HWND window)
{
    if (call.fails())
        return nullptr; // Win32 gives no last error for it
    if (!window) {
        if (!s_dc.screenDC)
            s_dc.screenDC = win32NewDC(nullptr);
        return s_dc.screenDC;
    }
    Win32Window *record = win32OurWindowOrFail(window);
    return record ? record->dc : nullptr;
}

// ReleaseDC without its trace.
int win32ReleaseDC(PlatApiCall &call, HWND window, HDC dc)
{
    if (call.fails())
        return 0;
    auto it = s_dc.dcs.find(dc);
    return it != s_dc.dcs.end() && it->second == window ? 1 : 0;
}

// BeginPaint without its trace.
HDC win32BeginPaint(PlatApiCall &call, HWND window, LPPAINTSTRUCT paint)
{
    if (call.fails())
        return nullptr; // no display context; the update region stays
    Win32Window *record = paint ? win32OurWindowOrFail(window) : nullptr;
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = record->dc;
    if (record->hasUpdate)
        paint->rcPaint = record->update;
    bool erase = record->eraseUpdate;
    // Validate first: whatever the window procedure invalidates while it
    // paints belongs to the next paint.
    record->hasUpdate = false;
    record->eraseUpdate = false;
    record->update = RECT{0, 0, 0, 0};
    paint->fErase = FALSE;
    if (erase)
        paint->fErase = win32Send(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

// EndPaint without its trace.
BOOL win32EndPaint(HWND window, const PAINTSTRUCT *paint)
{
    return win32FindWindow(window) && paint ? TRUE : FALSE;
}

// InvalidateRect without its trace.
BOOL win32InvalidateRect(PlatApiCall &call, HWND window, const RECT *rect, BOOL erase)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // nothing added to the update region
    }
    if (!window) {
        // A null window invalidates every window of the program.
        win32ForEachWindow([&](Win32Window &each) { win32Invalidate(each, nullptr, erase != FALSE); });
        return TRUE;
    }
    Win32Window *record = win32OurWindowOrFail(window);
    if (!record)
        return FALSE;
    win32Invalidate(*record, rect, erase != FALSE);
    return TRUE;
}

} // namespace

extern "C" {

HDC WINAPI GetDC(HWND window)
{
    PlatApiCall call("GetDC");
    HDC dc = win32GetDC(call, window);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetDC(%p) = %p", static_cast<void *>(window), static_cast<void *>(dc));
    return dc;
}

int WINAPI ReleaseDC(HWND window, HDC dc)
{
    PlatApiCall call("ReleaseDC");
    int released = win32ReleaseDC(call, window, dc);
    PLAT_TRACE(PLAT_TRACE_GDI, "ReleaseDC(%p, %p) = %d", static_cast<void *>(window), static_cast<void *>(dc),
               released);
    return released;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    PlatApiCall call("BeginPaint");
    HDC dc = win32BeginPaint(call, window, paint);
    // A refused call leaves the caller's structure alone: nothing to show.
    if (dc)
        PLAT_TRACE(PLAT_TRACE_GDI, "BeginPaint(%p) = %p {%ld, %ld, %ld, %ld}", static_cast<void *>(window),
                   static_cast<void *>(dc), static_cast<long>(paint->rcPaint.left),
                   static_cast<long>(paint->rcPaint.top), static_cast<long>(paint->rcPaint.right),
                   static_cast<long>(paint->rcPaint.bottom));
    return dc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT *paint)
{
    PlatApiEntry entry;
    BOOL ended = win32EndPaint(window, paint);
    PLAT_TRACE(PLAT_TRACE_GDI, "EndPaint(%p) = %s", static_cast<void *>(window), platTraceBool(ended).c_str());
    return ended;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT *rect, BOOL erase)
{
    PlatApiCall call("InvalidateRect");
    BOOL result = win32InvalidateRect(call, window, rect, erase);
    PLAT_TRACE(PLAT_TRACE_GDI, "InvalidateRect(%p, %d) = %s", static_cast<void *>(window), erase,
               platTraceBool(result).c_str());
    return result;
}

} // extern "C"
