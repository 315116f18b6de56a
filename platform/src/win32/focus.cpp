// Activation and keyboard focus: SetFocus, GetFocus, SetForegroundWindow,
// GetForegroundWindow, and the WM_ACTIVATE / WM_KILLFOCUS / WM_SETFOCUS
// order Win32 keeps when either moves.
#include "win32/window_record.h"

#include "trace.h"
#include "win32/handle.h"
#include "win32/palette_display.h"
#include "win32/upcalls.h"
#include "x11/colormap.h"
#include "x11/window.h"

#include <algorithm>
#include <vector>

namespace {

struct Win32FocusState {
    HWND active = nullptr;       // the active window of this process
    HWND focus = nullptr;        // the window with the keyboard focus
    std::vector<HWND> activated; // our windows, most recently activated first
};

Win32FocusState s_focus;

// Puts `window` first in the order of activation.
void win32RememberActivation(HWND window)
{
    auto &order = s_focus.activated;
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
    order.insert(order.begin(), window);
}

// The window that takes activation when `leaving` gives it up: Win32 picks
// the next window in the stacking order; of our windows, the one activated
// most recently before that is shown, not minimised and not going away.
HWND win32SuccessorOf(HWND leaving)
{
    for (HWND candidate : s_focus.activated) {
        Win32Window *record = candidate != leaving ? win32FindWindow(candidate) : nullptr;
        if (record && record->visible && !record->minimized && !record->destroying)
            return candidate;
    }
    return nullptr;
}

// Takes the keyboard focus from `window` alone: it stays active.
void win32KillFocus(HWND window)
{
    if (s_focus.focus != window)
        return;
    s_focus.focus = nullptr;
    if (win32FindWindow(window))
        win32Send(window, WM_KILLFOCUS, 0, 0);
}

// SetFocus without its trace.
HWND win32SetFocus(PlatApiCall &call, HWND window)
{
    HWND previous = s_focus.focus;
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr; // the focus stays where it is
    }
    if (!window) {
        // The focus goes nowhere; the active window stays active.
        if (previous)
            win32KillFocus(previous);
        return previous;
    }
    switch (win32ClassifyWindow(window)) {
    case Win32HandleKind::Ours:
        win32Activate(window, true);
        return previous;
    case Win32HandleKind::Foreign:
        // Another copy of the layer in this process (a loaded library's) may
        // own it; the X server then tells that copy of its new focus.
        if (x11FocusWindowOfProcess(window))
            return previous;
        break;
    case Win32HandleKind::Invalid:
        break;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

// SetForegroundWindow without its trace.
BOOL win32SetForegroundWindow(PlatApiCall &call, HWND window)
{
    if (call.fails())
        return FALSE; // Win32 gives no last error for it; nothing moves
    switch (win32ClassifyWindow(window)) {
    case Win32HandleKind::Ours:
        win32Activate(window, true);
        return TRUE;
    case Win32HandleKind::Foreign:
        // Another program's window: asked of the window manager, as a pager
        // does; the program keeps no window of its own active any more.
        if (!x11ActivateForeign(window))
            return FALSE;
        if (s_focus.active)
            win32Deactivate(s_focus.active);
        return TRUE;
    case Win32HandleKind::Invalid:
        break;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// GetForegroundWindow without its trace: ours, else the one X reports.
HWND win32GetForegroundWindow()
{
    return s_focus.active ? s_focus.active : x11ActiveWindow();
}

} // namespace

void win32Activate(HWND window, bool askX)
{
    Win32Window *record = win32FindWindow(window);
    if (!record)
        return;
    HWND previous = s_focus.active;
    win32RememberActivation(window);
    if (previous != window) {
        s_focus.active = window;
        if (Win32Window *left = win32FindWindow(previous))
            win32Send(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, left->minimized ? 1 : 0),
                      reinterpret_cast<LPARAM>(window));
        Win32Window *again = win32FindWindow(window);
        if (!again)
            return;
        win32Send(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, again->minimized ? 1 : 0),
                  reinterpret_cast<LPARAM>(previous));
        // On a palette display the window about to get the focus may realize
        // its palette now.
        if (win32FindWindow(window) && win32IsPaletteDisplay())
            win32Send(window, WM_QUERYNEWPALETTE, 0, 0);
    }
    if (s_focus.focus != window && win32FindWindow(window)) {
        HWND lost = s_focus.focus;
        s_focus.focus = window;
        if (lost && win32FindWindow(lost))
            win32Send(lost, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
        win32Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(lost), 0);
    }
    record = win32FindWindow(window);
    if (askX && record && record->visible && !record->minimized)
        x11FocusWindow(window);
}

void win32Deactivate(HWND window)
{
    Win32Window *record = win32FindWindow(window);
    if (s_focus.active == window) {
        s_focus.active = nullptr;
        win32Send(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, record && record->minimized ? 1 : 0), 0);
    }
    win32KillFocus(window);
}

void win32ActivateNext(HWND window)
{
    if (s_focus.active != window && s_focus.focus != window)
        return;
    if (HWND next = win32SuccessorOf(window))
        win32Activate(next, true);
    else
        win32Deactivate(window);
}

void win32FocusOnDestroy(HWND window)
{
    if (s_focus.active == window)
        s_focus.active = nullptr;
    if (s_focus.focus == window)
        s_focus.focus = nullptr;
    auto &order = s_focus.activated;
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

HWND win32FocusWindow()
{
    return s_focus.focus;
}

void win32OnFocusChanged(HWND window, bool gained, Win32FocusMode mode, Win32FocusDetail detail)
{
    // Keyboard grabs and focus moving within the window's own tree, or only
    // with the pointer, are no activation changes.
    if (mode == Win32FocusMode::Grab || mode == Win32FocusMode::Ungrab)
        return;
    if (detail == Win32FocusDetail::Inferior || detail == Win32FocusDetail::Pointer ||
        detail == Win32FocusDetail::Virtual || detail == Win32FocusDetail::NonlinearVirtual)
        return;
    if (!gained) {
        win32Deactivate(window);
        return;
    }
    // On a palette screen without a window manager the active window's
    // colormap is ours to install.
    x11InstallWindowColors(window);
    if (s_focus.active != window || s_focus.focus != window)
        win32Activate(window, false);
}

extern "C" {

HWND WINAPI GetFocus(void)
{
    PlatApiEntry entry;
    HWND focus = win32FocusWindow();
    PLAT_TRACE(PLAT_TRACE_WIN, "GetFocus() = %p", static_cast<void *>(focus));
    return focus;
}

HWND WINAPI SetFocus(HWND window)
{
    PlatApiCall call("SetFocus");
    HWND result = win32SetFocus(call, window);
    PLAT_TRACE(PLAT_TRACE_WIN, "SetFocus(%p) = %p", static_cast<void *>(window), static_cast<void *>(result));
    return result;
}

BOOL WINAPI SetForegroundWindow(HWND window)
{
    PlatApiCall call("SetForegroundWindow");
    BOOL result = win32SetForegroundWindow(call, window);
    PLAT_TRACE(PLAT_TRACE_WIN, "SetForegroundWindow(%p) = %s", static_cast<void *>(window),
               platTraceBool(result).c_str());
    return result;
}

HWND WINAPI GetForegroundWindow(void)
{
    PlatApiEntry entry;
    HWND result = win32GetForegroundWindow();
    PLAT_TRACE(PLAT_TRACE_WIN, "GetForegroundWindow() = %p", static_cast<void *>(result));
    return result;
}

} // extern "C"
