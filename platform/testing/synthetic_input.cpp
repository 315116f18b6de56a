// Synthetic input through the X server's test extension, on a connection
// of its own as the user's devices are, and a bounded wait for the layer's
// connection to have something to read.
#include <w32testsupport.h>

#include "x11/display.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

namespace {

// The connection of the input helpers, separate from the layer's, as the
// user's devices are.
Display *inputDisplay()
{
    static Display *display = [] {
        x11Display(); // installs the layer's tolerant error handler first
        return XOpenDisplay(nullptr);
    }();
    return display;
}

// The keysym a test means by a Win32 virtual-key code.
KeySym keysymOf(UINT vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12)
        return XK_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_RETURN:
        return XK_Return;
    case VK_ESCAPE:
        return XK_Escape;
    case VK_SPACE:
        return XK_space;
    case VK_TAB:
        return XK_Tab;
    case VK_BACK:
        return XK_BackSpace;
    case VK_DELETE:
        return XK_Delete;
    case VK_LEFT:
        return XK_Left;
    case VK_UP:
        return XK_Up;
    case VK_RIGHT:
        return XK_Right;
    case VK_DOWN:
        return XK_Down;
    case VK_SHIFT:
        return XK_Shift_L;
    case VK_CONTROL:
        return XK_Control_L;
    case VK_MENU:
        return XK_Alt_L;
    case VK_CAPITAL:
        return XK_Caps_Lock;
    case VK_HOME:
        return XK_Home;
    case VK_END:
        return XK_End;
    case VK_INSERT:
        return XK_Insert;
    default:
        return NoSymbol;
    }
}

} // namespace

extern "C" {

void w32testKey(UINT virtualKey, BOOL down)
{
    Display *display = inputDisplay();
    KeySym sym = keysymOf(virtualKey);
    if (!display || sym == NoSymbol)
        return;
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
    XSync(display, False);
}

void w32testTapKey(UINT virtualKey)
{
    w32testKey(virtualKey, TRUE);
    w32testKey(virtualKey, FALSE);
}

void w32testMoveMouse(int x, int y)
{
    Display *display = inputDisplay();
    if (!display)
        return;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void w32testButton(int button, BOOL down)
{
    Display *display = inputDisplay();
    if (!display)
        return;
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(display, False);
}

} // extern "C"

extern "C" BOOL w32testWaitForDisplay(DWORD milliseconds)
{
    Display *display = x11Display();
    if (!display)
        return FALSE;
    if (XEventsQueued(display, QueuedAfterFlush) > 0)
        return TRUE;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(milliseconds)) > 0 ? TRUE : FALSE;
}
