// Windows of this process: CreateWindowExA/W, ShowWindow, DestroyWindow,
// IsWindow and DefWindowProcA, with the messages Win32 sends on the way,
// and the table of our windows' records.
#include "win32/window_record.h"

#include "pure/frame.h"
#include "pure/text.h"
#include "trace.h"
#include "win32/handle.h"
#include "win32/window_class.h"
#include "win32/window_events.h"
#include "x11/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

struct Win32WindowTable {
    std::map<HWND, std::unique_ptr<Win32Window>> windows;
    int cascade = 0; // placements handed out by CW_USEDEFAULT
};

Win32WindowTable s_table;

// The X background of a class brush: the stock black and white brushes
// (GetStockObject's values) are drawn by the server, anything else not at
// all, so that GL content is never cleared behind the program.
X11Background win32BackgroundOf(HBRUSH brush)
{
    if (brush == GetStockObject(BLACK_BRUSH))
        return X11Background::Black;
    if (brush == GetStockObject(WHITE_BRUSH))
        return X11Background::White;
    return X11Background::Unpainted;
}

// Sends the creation messages in Win32's order; false when the window
// procedure refused the creation or destroyed the window inside it.
bool win32SendCreation(HWND handle, int x, int y, int width, int height, void *createStruct)
{
    if (!win32Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(createStruct))) {
        DestroyWindow(handle);
        return false;
    }
    RECT calc{x, y, x + width, y + height};
    if (win32FindWindow(handle))
        win32Send(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    if (!win32FindWindow(handle) || win32Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(createStruct)) == -1) {
        if (win32FindWindow(handle))
            DestroyWindow(handle);
        return false;
    }
    return true;
}

// Creates the window: shared by CreateWindowExA and CreateWindowExW, which
// pass the creation record in their own character width.
HWND win32CreateWindow(DWORD exStyle, Win32Class &cls, const std::string &titleUtf8, DWORD style, int x, int y,
                       int width, int height, HWND parent, void *createStruct)
{
    if (!x11Available()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    PureFrame frame = pureFrameWith(style, false, win32SizableFrame());
    bool placed = x != CW_USEDEFAULT;
    if (!placed) {
        int step = 26 * (s_table.cascade++ % 10);
        x = 40 + step;
        y = 40 + step;
    }
    if (width == CW_USEDEFAULT) {
        int screenWidth = 0, screenHeight = 0;
        x11ScreenSize(screenWidth, screenHeight);
        width = screenWidth * 3 / 4;
        height = screenHeight * 3 / 4;
    }

    auto record = std::make_unique<Win32Window>();
    record->className = cls.name;
    record->proc = cls.proc;
    record->classStyle = cls.style;
    record->background = cls.background;
    record->style = style & ~WS_VISIBLE;
    record->exStyle = exStyle;
    record->title = titleUtf8;
    record->clientX = x + frame.left;
    record->clientY = y + frame.top;
    record->clientWidth = std::max(0, width - frame.left - frame.right);
    record->clientHeight = std::max(0, height - frame.top - frame.bottom);

    // A window manager frames the window itself and places the frame at the
    // requested position; without one the X window is the client area and
    // goes where the simulated frame leaves it.
    X11WindowSpec spec;
    spec.managed = x11HasWindowManager();
    spec.x = spec.managed ? x : record->clientX;
    spec.y = spec.managed ? y : record->clientY;
    spec.width = record->clientWidth;
    spec.height = record->clientHeight;
    spec.placed = placed;
    spec.background = win32BackgroundOf(cls.background);
    spec.titleUtf8 = titleUtf8;
    spec.className = pureAnsiToUtf8(cls.name);
    spec.style = record->style;
    spec.owner = parent;
    HWND handle = x11CreateWindow(spec);
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    record->handle = handle;
    record->dc = win32DCCreate(handle);
    s_table.windows[handle] = std::move(record);

    // The window procedure runs inside the creation, as on Win32. WM_SIZE
    // and WM_MOVE wait for the window's first showing.
    if (!win32SendCreation(handle, x, y, width, height, createStruct)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (win32FindWindow(handle) && (style & WS_VISIBLE))
        ShowWindow(handle, SW_SHOW);
    return win32FindWindow(handle) ? handle : nullptr;
}

// Traces a creation with its result.
HWND win32TraceCreate(const char *api, const std::string &className, const std::string &title, DWORD style, int x,
                      int y, int width, int height, HWND made)
{
    PLAT_TRACE(PLAT_TRACE_WIN, "%s(%s, %s, 0x%lx, %d, %d, %d, %d) = %p", api, platTraceText(className).c_str(),
               platTraceText(title).c_str(), static_cast<unsigned long>(style), x, y, width, height,
               static_cast<void *>(made));
    return made;
}

// DestroyWindow without its trace.
BOOL win32DestroyWindow(PlatApiCall &call, HWND window)
{
    Win32Window *record = win32FindWindow(window);
    if (record && !record->destroying && call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!record) {
        // Another program's window cannot be destroyed from here, as on
        // Win32 for a window of another thread.
        Win32HandleKind kind = win32ClassifyWindow(window);
        SetLastError(kind == Win32HandleKind::Foreign ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->destroying)
        return TRUE;
    record->destroying = true;
    // Hidden first, then activation and focus go to another window (or
    // nowhere) with their messages, as Win32 does before WM_DESTROY.
    if (record->visible) {
        record->visible = false;
        x11UnmapWindow(window);
    }
    win32ActivateNext(window);
    win32FocusOnDestroy(window);
    win32InputOnDestroy(window);
    win32Send(window, WM_DESTROY, 0, 0);
    win32Send(window, WM_NCDESTROY, 0, 0);
    if ((record = win32FindWindow(window))) {
        win32DCOnDestroy(*record);
        x11DestroyWindow(window);
        s_table.windows.erase(window);
    }
    win32DropMessagesOf(window);
    return TRUE;
}

// CreateWindowExA without its trace.
HWND win32CreateWindowExA(PlatApiCall &call, DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                          int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Win32Class *cls = className ? win32FindClass(className) : nullptr;
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    CREATESTRUCTA create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    return win32CreateWindow(exStyle, *cls, pureAnsiToUtf8(windowName ? windowName : ""), style, x, y, width, height,
                             parent, &create);
}

// CreateWindowExW without its trace.
HWND win32CreateWindowExW(PlatApiCall &call, DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                          int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool isAtom = reinterpret_cast<uintptr_t>(className) < 0x10000;
    Win32Class *cls = nullptr;
    if (className)
        cls = win32FindClass(isAtom ? reinterpret_cast<LPCSTR>(className) : pureUtf16ToAnsi(className).c_str());
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    CREATESTRUCTW create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    return win32CreateWindow(exStyle, *cls, windowName ? pureUtf16ToUtf8(windowName) : "", style, x, y, width, height,
                             parent, &create);
}

} // namespace

Win32Window *win32FindWindow(HWND window)
{
    auto it = s_table.windows.find(window);
    return it == s_table.windows.end() ? nullptr : it->second.get();
}

bool win32OwnsWindow(HWND window)
{
    return win32FindWindow(window) != nullptr;
}

void win32ForEachWindow(const std::function<void(Win32Window &)> &visit)
{
    for (auto &entry : s_table.windows)
        visit(*entry.second);
}

LRESULT win32Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Win32Window *record = win32FindWindow(window);
    if (!record || !record->proc)
        return 0;
    PLAT_TRACE(PLAT_TRACE_MSG, "send %p %s %#lx %#lx", static_cast<void *>(window),
               platTraceMessageName(message).c_str(), static_cast<unsigned long>(wParam),
               static_cast<unsigned long>(lParam));
    PlatApiCallout program;
    return record->proc(window, message, wParam, lParam);
}

namespace {

// ShowWindow without its trace: whether the window was visible before.
BOOL win32ShowWindow(HWND window, int command)
{
    Win32Window *record = win32OurWindowOrFail(window);
    if (!record)
        return FALSE;
    BOOL wasVisible = record->visible ? TRUE : FALSE;
    win32Show(*record, command);
    return wasVisible;
}

// IsWindow without its trace.
BOOL win32IsWindow(HWND window)
{
    if (win32ClassifyWindow(window) == Win32HandleKind::Invalid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// DefWindowProcA without its guard and trace: what Win32 does for a
// message the window procedure leaves to it.
LRESULT win32DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
    case WM_NCACTIVATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint))
            EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // The X server has painted the class background already.
        return 1;
    case WM_SETTEXT: {
        Win32Window *record = win32FindWindow(window);
        if (!record)
            return FALSE;
        const char *text = reinterpret_cast<const char *>(lParam);
        record->title = pureAnsiToUtf8(text ? text : "");
        x11SetTitle(window, record->title);
        return TRUE;
    }
    case WM_GETTEXTLENGTH: {
        Win32Window *record = win32FindWindow(window);
        return record ? static_cast<LRESULT>(pureUtf8ToAnsi(record->title).size()) : 0;
    }
    case WM_GETTEXT: {
        Win32Window *record = win32FindWindow(window);
        char *buffer = reinterpret_cast<char *>(lParam);
        if (!record || !buffer || wParam == 0)
            return 0;
        std::string title = pureUtf8ToAnsi(record->title);
        size_t copied = std::min(title.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, title.data(), copied);
        buffer[copied] = '\0';
        return static_cast<LRESULT>(copied);
    }
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window, through WM_CLOSE as the system menu would.
        if (wParam == VK_F4)
            win32Send(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

} // namespace

extern "C" {

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    PlatApiCall call("CreateWindowExA");
    HWND made = win32CreateWindowExA(call, exStyle, className, windowName, style, x, y, width, height, parent, menu,
                                     instance, param);
    std::string name = reinterpret_cast<uintptr_t>(className) < 0x10000 ? "#atom" : className;
    return win32TraceCreate("CreateWindowExA", name, windowName ? windowName : "", style, x, y, width, height, made);
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    PlatApiCall call("CreateWindowExW");
    HWND made = win32CreateWindowExW(call, exStyle, className, windowName, style, x, y, width, height, parent, menu,
                                     instance, param);
    std::string name = reinterpret_cast<uintptr_t>(className) < 0x10000 ? "#atom" : pureUtf16ToAnsi(className);
    return win32TraceCreate("CreateWindowExW", name, windowName ? pureUtf16ToAnsi(windowName) : "", style, x, y, width,
                            height, made);
}

BOOL WINAPI ShowWindow(HWND window, int command)
{
    PlatApiEntry entry;
    BOOL wasVisible = win32ShowWindow(window, command);
    PLAT_TRACE(PLAT_TRACE_WIN, "ShowWindow(%p, %d) = %d", static_cast<void *>(window), command, wasVisible);
    return wasVisible;
}

BOOL WINAPI DestroyWindow(HWND window)
{
    PlatApiCall call("DestroyWindow");
    BOOL result = win32DestroyWindow(call, window);
    PLAT_TRACE(PLAT_TRACE_WIN, "DestroyWindow(%p) = %s", static_cast<void *>(window), platTraceBool(result).c_str());
    return result;
}

BOOL WINAPI IsWindow(HWND window)
{
    PlatApiEntry entry;
    BOOL result = win32IsWindow(window);
    PLAT_TRACE(PLAT_TRACE_WIN, "IsWindow(%p) = %d", static_cast<void *>(window), result);
    return result;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatApiEntry entry;
    LRESULT result = win32DefWindowProc(window, message, wParam, lParam);
    PLAT_TRACE(PLAT_TRACE_MSG, "DefWindowProcA(%p, %s, %#lx, %#lx) = %ld", static_cast<void *>(window),
               platTraceMessageName(message).c_str(), static_cast<unsigned long>(wParam),
               static_cast<unsigned long>(lParam), static_cast<long>(result));
    return result;
}

} // extern "C"
