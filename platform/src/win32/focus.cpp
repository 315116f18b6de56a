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

struct PlatFocusState {
    HWND active = nullptr;        // the active window of this process
    HWND focus = nullptr;         // the window with the keyboard focus
    std::vector<HWND> activated;  // our windows, most recently activated first
};

PlatFocusState s_focus;

// Puts `window` first in the order of activation.
void platRememberActivation(HWND window)
{
    auto &order = s_focus.activated;
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
    order.insert(order.begin(), window);
}

// The window that takes activation when `leaving` gives it up: Win32 picks
// the next window in the stacking order; of our windows, the one activated
// most recently before that is shown, not minimised and not going away.
HWND platSuccessorOf(HWND leaving)
{
    for (HWND candidate : s_focus.activated) {
        PlatWindow *record = candidate != leaving ? platFindWindow(candidate) : nullptr;
        if (record && record->visible && !record->minimized && !record->destroying)
            return candidate;
    }
    return nullptr;
}

// Takes the keyboard focus from `window` alone: it stays active.
void platKillFocus(HWND window)
{
    if (s_focus.focus != window)
        return;
    s_focus.focus = nullptr;
    if (platFindWindow(window))
        platSend(window, WM_KILLFOCUS, 0, 0);
}

} // namespace

void platActivate(HWND window, bool askX)
{
    PlatWindow *record = platFindWindow(window);
    if (!record)
        return;
    HWND previous = s_focus.active;
    platRememberActivation(window);
    if (previous != window) {
        s_focus.active = window;
        if (PlatWindow *left = platFindWindow(previous))
            platSend(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, left->minimized ? 1 : 0),
                     reinterpret_cast<LPARAM>(window));
        PlatWindow *again = platFindWindow(window);
        if (!again)
            return;
        platSend(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, again->minimized ? 1 : 0),
                 reinterpret_cast<LPARAM>(previous));
        // On a palette display the window about to get the focus may realize
        // its palette now.
        if (platFindWindow(window) && platIsPaletteDisplay())
            platSend(window, WM_QUERYNEWPALETTE, 0, 0);
    }
    if (s_focus.focus != window && platFindWindow(window)) {
        HWND lost = s_focus.focus;
        s_focus.focus = window;
        if (lost && platFindWindow(lost))
            platSend(lost, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
        platSend(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(lost), 0);
    }
    record = platFindWindow(window);
    if (askX && record && record->visible && !record->minimized)
        x11FocusWindow(window);
}

void platDeactivate(HWND window)
{
    PlatWindow *record = platFindWindow(window);
    if (s_focus.active == window) {
        s_focus.active = nullptr;
        platSend(window, WM_ACTIVATE,
                 MAKEWPARAM(WA_INACTIVE, record && record->minimized ? 1 : 0), 0);
    }
    platKillFocus(window);
}

void platActivateNext(HWND window)
{
    if (s_focus.active != window && s_focus.focus != window)
        return;
    if (HWND next = platSuccessorOf(window))
        platActivate(next, true);
    else
        platDeactivate(window);
}

void platFocusOnDestroy(HWND window)
{
    if (s_focus.active == window)
        s_focus.active = nullptr;
    if (s_focus.focus == window)
        s_focus.focus = nullptr;
    auto &order = s_focus.activated;
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

HWND platFocusWindow()
{
    return s_focus.focus;
}

void platOnFocusChanged(HWND window, bool gained)
{
    if (!gained) {
        platDeactivate(window);
        return;
    }
    // On a palette screen without a window manager the active window's
    // colormap is ours to install.
    x11InstallWindowColors(window);
    if (s_focus.active != window || s_focus.focus != window)
        platActivate(window, false);
}

extern "C" {

HWND WINAPI GetFocus(void)
{
    return s_focus.focus;
}

HWND WINAPI SetFocus(HWND window)
{
    PlatApiCall call("SetFocus");
    HWND previous = s_focus.focus;
    auto done = [window](HWND result) {
        PLAT_TRACE(PLAT_TRACE_WIN, "SetFocus(%p) = %p", static_cast<void *>(window),
                   static_cast<void *>(result));
        return result;
    };
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return done(nullptr); // the focus stays where it is
    }
    if (!window) {
        // The focus goes nowhere; the active window stays active.
        if (previous)
            platKillFocus(previous);
        return done(previous);
    }
    switch (platClassifyWindow(window)) {
    case PlatHandleKind::Ours:
        platActivate(window, true);
        return done(previous);
    case PlatHandleKind::Foreign:
        // Another copy of the layer in this process (a loaded library's) may
        // own it; the X server then tells that copy of its new focus.
        if (x11FocusWindowOfProcess(window))
            return done(previous);
        break;
    case PlatHandleKind::Invalid:
        break;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return done(nullptr);
}

BOOL WINAPI SetForegroundWindow(HWND window)
{
    PlatApiCall call("SetForegroundWindow");
    auto done = [window](BOOL result) {
        PLAT_TRACE(PLAT_TRACE_WIN, "SetForegroundWindow(%p) = %d", static_cast<void *>(window),
                   result);
        return result;
    };
    if (call.fails())
        return done(FALSE); // Win32 gives no last error for it; nothing moves
    switch (platClassifyWindow(window)) {
    case PlatHandleKind::Ours:
        platActivate(window, true);
        return done(TRUE);
    case PlatHandleKind::Foreign:
        // Another program's window: asked of the window manager, as a pager
        // does; the program keeps no window of its own active any more.
        if (!x11ActivateForeign(window))
            return done(FALSE);
        if (s_focus.active)
            platDeactivate(s_focus.active);
        return done(TRUE);
    case PlatHandleKind::Invalid:
        break;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return done(FALSE);
}

HWND WINAPI GetForegroundWindow(void)
{
    PlatApiEntry entry;
    HWND result = s_focus.active ? s_focus.active : x11ActiveWindow();
    PLAT_TRACE(PLAT_TRACE_WIN, "GetForegroundWindow() = %p", static_cast<void *>(result));
    return result;
}

} // extern "C"
