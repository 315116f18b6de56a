// WGL rendering contexts and buffer swapping: wglCreateContext,
// wglMakeCurrent, wglDeleteContext, the thread's current context and DC,
// and SwapBuffers.
#include "win32/window_record.h"

#include "trace.h"
#include "win32/dc.h"
#include "x11/glx.h"

#include <map>

namespace {

// A context: the driver's, and the pixel format it was made for.
struct Win32Context {
    void *driver;
    int format;
};

struct Win32WglState {
    std::map<HGLRC, Win32Context> contexts;
    uintptr_t nextContext = 0x20000;
};

Win32WglState s_wgl;

// The rendering context current on each thread, as WGL tracks it.
thread_local HGLRC t_currentContext = nullptr;
thread_local HDC t_currentDC = nullptr;

// The window a device context draws into, when it has a GL surface.
HWND win32SurfaceWindow(HDC dc)
{
    HWND window = win32WindowFromDC(dc);
    return window && x11GlxHasSurface(window) ? window : nullptr;
}

// The pixel format of the window a device context draws into; 0 for none.
int win32FormatOfWindow(HWND window)
{
    Win32Window *record = window ? win32FindWindow(window) : nullptr;
    return record ? record->pixelFormat : 0;
}

// Unbinds this thread's context (if any) from every drawable.
void win32ReleaseCurrent()
{
    x11GlxReleaseCurrent();
    t_currentContext = nullptr;
    t_currentDC = nullptr;
}

// SwapBuffers without its trace.
BOOL win32SwapBuffers(PlatApiCall &call, HDC dc)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // nothing shown
    }
    HWND window = win32SurfaceWindow(dc);
    if (!window || !x11GlxSwapBuffers(window)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// wglCreateContext without its trace.
HGLRC win32CreateContext(PlatApiCall &call, HDC dc)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HWND window = win32SurfaceWindow(dc);
    if (!window) {
        SetLastError(win32IsDC(dc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void *context = x11GlxCreateContext(window);
    if (!context) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    HGLRC handle = reinterpret_cast<HGLRC>(s_wgl.nextContext);
    s_wgl.nextContext += 16;
    s_wgl.contexts[handle] = {context, win32FormatOfWindow(window)};
    return handle;
}

// wglMakeCurrent without its trace.
BOOL win32MakeCurrent(PlatApiCall &call, HDC dc, HGLRC context)
{
    if (call.fails()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE; // the thread keeps the context it had
    }
    if (!context) {
        win32ReleaseCurrent();
        return TRUE;
    }
    // As Win32 documents, a call that fails leaves the thread with no
    // current context.
    auto refuse = [](DWORD error) {
        win32ReleaseCurrent();
        SetLastError(error);
        return FALSE;
    };
    auto record = s_wgl.contexts.find(context);
    HWND window = win32SurfaceWindow(dc);
    if (record == s_wgl.contexts.end() || !window)
        return refuse(ERROR_INVALID_HANDLE);
    // A context binds only to a DC of the pixel format it was made for.
    if (win32FormatOfWindow(window) != record->second.format)
        return refuse(ERROR_INVALID_PIXEL_FORMAT);
    if (!x11GlxMakeCurrent(window, record->second.driver))
        return refuse(ERROR_INVALID_PIXEL_FORMAT);
    t_currentContext = context;
    t_currentDC = dc;
    return TRUE;
}

// wglGetCurrentContext without its guard and trace.
HGLRC win32CurrentContext()
{
    return t_currentContext;
}

// wglGetCurrentDC without its guard and trace.
HDC win32CurrentDC()
{
    return t_currentDC;
}

// wglDeleteContext without its trace.
BOOL win32DeleteContext(PlatApiCall &call, HGLRC context)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // the context stays
    }
    auto record = s_wgl.contexts.find(context);
    if (record == s_wgl.contexts.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (t_currentContext == context)
        win32ReleaseCurrent();
    x11GlxDestroyContext(record->second.driver);
    s_wgl.contexts.erase(record);
    return TRUE;
}

} // namespace

void win32WglOnDestroy(HWND window)
{
    if (t_currentDC && win32WindowFromDC(t_currentDC) == window)
        win32ReleaseCurrent();
}

extern "C" {

BOOL WINAPI SwapBuffers(HDC dc)
{
    PlatApiCall call("SwapBuffers");
    // Every frame comes here: the trace costs nothing while it is off.
    BOOL swapped = win32SwapBuffers(call, dc);
    PLAT_TRACE(PLAT_TRACE_GDI, "SwapBuffers(%p) = %s", static_cast<void *>(dc), platTraceBool(swapped).c_str());
    return swapped;
}

HGLRC WINAPI wglCreateContext(HDC dc)
{
    PlatApiCall call("wglCreateContext");
    HGLRC handle = win32CreateContext(call, dc);
    PLAT_TRACE(PLAT_TRACE_GDI, "wglCreateContext(%p) = %p", static_cast<void *>(dc), static_cast<void *>(handle));
    return handle;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context)
{
    PlatApiCall call("wglMakeCurrent");
    BOOL result = win32MakeCurrent(call, dc, context);
    PLAT_TRACE(PLAT_TRACE_GDI, "wglMakeCurrent(%p, %p) = %s", static_cast<void *>(dc), static_cast<void *>(context),
               platTraceBool(result).c_str());
    return result;
}

BOOL WINAPI wglDeleteContext(HGLRC context)
{
    PlatApiCall call("wglDeleteContext");
    BOOL result = win32DeleteContext(call, context);
    PLAT_TRACE(PLAT_TRACE_GDI, "wglDeleteContext(%p) = %s", static_cast<void *>(context),
               platTraceBool(result).c_str());
    return result;
}

HGLRC WINAPI wglGetCurrentContext(void)
{
    PlatApiEntry entry;
    HGLRC context = win32CurrentContext();
    PLAT_TRACE(PLAT_TRACE_GDI, "wglGetCurrentContext() = %p", static_cast<void *>(context));
    return context;
}

HDC WINAPI wglGetCurrentDC(void)
{
    PlatApiEntry entry;
    HDC dc = win32CurrentDC();
    PLAT_TRACE(PLAT_TRACE_GDI, "wglGetCurrentDC() = %p", static_cast<void *>(dc));
    return dc;
}

} // extern "C"
