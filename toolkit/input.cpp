// Keyboard and mouse messages turned into calls of the four input handlers.
// None of the nine messages gets default handling, whatever happens here.
#include "toolkit/internal.h"

namespace {

// The keys that reach the key handler through WM_KEYDOWN, by virtual-key code.
bool wtIsHandledKey(WPARAM key)
{
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;
    default:
        return false;
    }
}

// Digits and letters, the characters that reach the key handler through WM_CHAR.
bool wtIsHandledChar(DWORD c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Hands one key code to the key handler with the current modifier bits.
void wtDeliverKey(HWND window, int code)
{
    if (!wtState.keyHandler)
        return;
    // Any non-zero 16-bit state counts: the toggle bit alone sets the modifier.
    int modifiers = 0;
    if (GetKeyState(VK_CONTROL) != 0)
        modifiers |= MOD_CONTROL;
    if (GetKeyState(VK_SHIFT) != 0)
        modifiers |= MOD_SHIFT;
    if (wtState.keyHandler(code, modifiers))
        wtRequestRedraw(window);
}

// The button code of a button message.
int wtButtonOf(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return BUTTON_LEFT;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return BUTTON_RIGHT;
    default:
        return BUTTON_MIDDLE;
    }
}

// Held-button bits of a move message in the toolkit's button values.
int wtButtonsHeld(WPARAM keyState)
{
    int buttons = 0;
    if (keyState & MK_LBUTTON)
        buttons |= BUTTON_LEFT;
    if (keyState & MK_MBUTTON)
        buttons |= BUTTON_MIDDLE;
    if (keyState & MK_RBUTTON)
        buttons |= BUTTON_RIGHT;
    return buttons;
}

} // namespace

void wtTranslateInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Positions are two unsigned 16-bit halves: left of or above a captured
    // window they arrive as 32768..65535, never negative.
    int x = LOWORD(lParam);
    int y = HIWORD(lParam);

    switch (message) {
    case WM_KEYDOWN:
        if (wtIsHandledKey(wParam))
            wtDeliverKey(window, static_cast<int>(wParam));
        break;

    case WM_CHAR:
        if (wtIsHandledChar(static_cast<DWORD>(wParam)))
            wtDeliverKey(window, static_cast<int>(wParam));
        break;

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Captured whether or not anyone listens, so that drags leaving the window still arrive.
        SetCapture(window);
        if (wtState.mouseDownHandler && wtState.mouseDownHandler(x, y, wtButtonOf(message)))
            wtRequestRedraw(window);
        break;

    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // Released at any button-up, even with other buttons still held.
        ReleaseCapture();
        if (wtState.mouseUpHandler && wtState.mouseUpHandler(x, y, wtButtonOf(message)))
            wtRequestRedraw(window);
        break;

    case WM_MOUSEMOVE:
        if (wtState.mouseMoveHandler && wtState.mouseMoveHandler(x, y, wtButtonsHeld(wParam)))
            wtRequestRedraw(window);
        break;

    default:
        break;
    }
}
