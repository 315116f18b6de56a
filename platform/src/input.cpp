// Keyboard and mouse input as Win32 delivers it: X key events become
// WM_KEYDOWN/WM_KEYUP (WM_SYSKEY* with Alt) with virtual-key codes,
// TranslateMessage adds the layout's characters, GetKeyState keeps the
// 16-bit key states, buttons and motion become mouse messages, and the
// capture is a pointer grab.
#include "window_table.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <deque>

namespace {

// The characters a key press produced, kept until TranslateMessage asks.
struct PlatKeyChars {
    HWND window;
    UINT message;
    WPARAM vk;
    LPARAM lParam;
    DWORD time;
    std::string chars;
};

struct PlatInputState {
    bool physicalDown[256] = {};   // as the X events report, for repeat detection
    SHORT keyState[256] = {};      // GetKeyState: as of the messages retrieved
    std::deque<PlatKeyChars> recent; // presses not yet translated
    HWND capture = nullptr;
    POINT cursor{0, 0};
    Display *initialised = nullptr; // connection with detectable auto-repeat set
};

PlatInputState s_input;

constexpr size_t kRecentKeys = 64;
constexpr SHORT kDownBit = static_cast<SHORT>(0x8000);
constexpr SHORT kToggleBit = 0x0001;

// Virtual-key code of a keysym (the key's unshifted symbol), 0 for none.
UINT platVirtualKey(KeySym sym, KeySym numLockSym, bool numLock)
{
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<UINT>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<UINT>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<UINT>('0' + (sym - XK_0));
    if (sym >= XK_F1 && sym <= XK_F24)
        return static_cast<UINT>(VK_F1 + (sym - XK_F1));
    if (numLock && numLockSym >= XK_KP_0 && numLockSym <= XK_KP_9)
        return static_cast<UINT>(VK_NUMPAD0 + (numLockSym - XK_KP_0));
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_space:
        return VK_SPACE;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_BackSpace:
        return VK_BACK;
    case XK_Delete:
    case XK_KP_Delete:
        return VK_DELETE;
    case XK_Insert:
    case XK_KP_Insert:
        return VK_INSERT;
    case XK_Home:
    case XK_KP_Home:
        return VK_HOME;
    case XK_End:
    case XK_KP_End:
        return VK_END;
    case XK_Prior:
    case XK_KP_Prior:
        return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
        return VK_NEXT;
    case XK_Left:
    case XK_KP_Left:
        return VK_LEFT;
    case XK_Up:
    case XK_KP_Up:
        return VK_UP;
    case XK_Right:
    case XK_KP_Right:
        return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down:
        return VK_DOWN;
    case XK_KP_Begin:
        return VK_CLEAR;
    case XK_Shift_L:
    case XK_Shift_R:
        return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return VK_MENU;
    case XK_Super_L:
        return VK_LWIN;
    case XK_Super_R:
        return VK_RWIN;
    case XK_Menu:
        return VK_APPS;
    case XK_Caps_Lock:
        return VK_CAPITAL;
    case XK_Num_Lock:
        return VK_NUMLOCK;
    case XK_Scroll_Lock:
        return VK_SCROLL;
    case XK_Pause:
        return VK_PAUSE;
    case XK_KP_Multiply:
        return VK_MULTIPLY;
    case XK_KP_Add:
        return VK_ADD;
    case XK_KP_Subtract:
        return VK_SUBTRACT;
    case XK_KP_Decimal:
        return VK_DECIMAL;
    case XK_KP_Divide:
        return VK_DIVIDE;
    case XK_semicolon:
        return VK_OEM_1;
    case XK_equal:
        return VK_OEM_PLUS;
    case XK_comma:
        return VK_OEM_COMMA;
    case XK_minus:
        return VK_OEM_MINUS;
    case XK_period:
        return VK_OEM_PERIOD;
    case XK_slash:
        return VK_OEM_2;
    case XK_grave:
        return VK_OEM_3;
    case XK_bracketleft:
        return VK_OEM_4;
    case XK_backslash:
        return VK_OEM_5;
    case XK_bracketright:
        return VK_OEM_6;
    case XK_apostrophe:
        return VK_OEM_7;
    case XK_less:
        return VK_OEM_102;
    default:
        return 0;
    }
}

// Keys that Win32 marks as extended (bit 24 of lParam).
bool platIsExtended(KeySym sym)
{
    switch (sym) {
    case XK_Insert: case XK_Delete: case XK_Home: case XK_End: case XK_Prior: case XK_Next:
    case XK_Left: case XK_Up: case XK_Right: case XK_Down: case XK_Control_R: case XK_Alt_R:
    case XK_KP_Enter: case XK_KP_Divide: case XK_Num_Lock:
        return true;
    default:
        return false;
    }
}

// Mouse-message wParam from an X state mask (held buttons, Shift, Control).
WPARAM platMouseKeys(unsigned state)
{
    WPARAM keys = 0;
    if (state & Button1Mask)
        keys |= MK_LBUTTON;
    if (state & Button2Mask)
        keys |= MK_MBUTTON;
    if (state & Button3Mask)
        keys |= MK_RBUTTON;
    if (state & ShiftMask)
        keys |= MK_SHIFT;
    if (state & ControlMask)
        keys |= MK_CONTROL;
    return keys;
}

// Client coordinates as two 16-bit halves: negative values wrap to
// 32768..65535, as Win32 packs them.
LPARAM platPackPoint(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// A key press or release: WM_(SYS)KEYDOWN/UP, and the characters kept for TranslateMessage.
void platOnKey(PlatWindow &window, XKeyEvent &event)
{
    HWND handle = platHandleOf(window.xid);
    KeySym sym = XLookupKeysym(&event, 0);
    KeySym numLockSym = XLookupKeysym(&event, 1);
    UINT vk = platVirtualKey(sym, numLockSym, (event.state & Mod2Mask) != 0);
    if (!vk)
        return;
    bool press = event.type == KeyPress;
    bool alt = (event.state & Mod1Mask) != 0;
    bool wasDown = s_input.physicalDown[vk];
    s_input.physicalDown[vk] = press;
    // Alt held, the Alt key itself and F10 make system keys, as on Win32.
    bool system = alt || vk == VK_MENU || vk == VK_F10;
    if (!press && vk == VK_MENU)
        system = true;
    UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lParam = 1u | ((event.keycode & 0xFFu) << 16);
    if (platIsExtended(sym))
        lParam |= 1u << 24;
    if (alt)
        lParam |= 1u << 29;
    if (!press || wasDown)
        lParam |= 1u << 30; // previous state: down (repeats, releases)
    if (!press)
        lParam |= 1u << 31;
    DWORD time = static_cast<DWORD>(event.time);
    platPostInput(handle, message, vk, static_cast<LPARAM>(lParam), time);
    if (!press)
        return;
    char buffer[16];
    KeySym ignored;
    int length = XLookupString(&event, buffer, sizeof buffer, &ignored, nullptr);
    std::string chars;
    // Delete gives no character on Win32; X gives DEL.
    if (vk != VK_DELETE)
        for (int i = 0; i < length; ++i)
            if (buffer[i] != '\0')
                chars += buffer[i];
    if (chars.empty())
        return;
    s_input.recent.push_back({handle, message, vk, static_cast<LPARAM>(lParam), time, chars});
    if (s_input.recent.size() > kRecentKeys)
        s_input.recent.pop_front();
}

// A button press or release of the three buttons Win32 reports.
void platOnButton(PlatWindow &window, XButtonEvent &event)
{
    UINT message = 0;
    WPARAM bit = 0;
    bool press = event.type == ButtonPress;
    switch (event.button) {
    case Button1:
        message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        bit = MK_LBUTTON;
        break;
    case Button2:
        message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        bit = MK_MBUTTON;
        break;
    case Button3:
        message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        bit = MK_RBUTTON;
        break;
    default:
        return; // wheel buttons: no wheel messages in this subset
    }
    s_input.cursor = POINT{event.x_root, event.y_root};
    // X reports the state before the event; Win32 the state after it.
    WPARAM keys = platMouseKeys(event.state);
    keys = press ? (keys | bit) : (keys & ~bit);
    platPostInput(platHandleOf(window.xid), message, keys, platPackPoint(event.x, event.y),
                  static_cast<DWORD>(event.time));
}

// Pointer motion: WM_MOUSEMOVE with the held buttons and keys.
void platOnMotion(PlatWindow &window, XMotionEvent &event)
{
    s_input.cursor = POINT{event.x_root, event.y_root};
    platPostInput(platHandleOf(window.xid), WM_MOUSEMOVE, platMouseKeys(event.state),
                  platPackPoint(event.x, event.y), static_cast<DWORD>(event.time));
}

// Sets GetKeyState's record for a key going down or up.
void platSetKeyState(UINT vk, bool down, bool repeat)
{
    SHORT &state = s_input.keyState[vk & 0xFF];
    if (down) {
        if (!repeat)
            state ^= kToggleBit; // the toggle flips at every press, not at repeats
        state |= kDownBit;
    } else {
        state &= static_cast<SHORT>(~kDownBit);
    }
}

} // namespace

bool platInputOnEvent(PlatWindow &window, XEvent &event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        platOnKey(window, event.xkey);
        return true;
    case ButtonPress:
    case ButtonRelease:
        platOnButton(window, event.xbutton);
        return true;
    case MotionNotify:
        platOnMotion(window, event.xmotion);
        return true;
    default:
        return false;
    }
}

void platInputOnRetrieved(const MSG &msg)
{
    bool repeat = (msg.lParam & (1 << 30)) != 0;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        platSetKeyState(static_cast<UINT>(msg.wParam), true, repeat);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        platSetKeyState(static_cast<UINT>(msg.wParam), false, false);
        break;
    case WM_LBUTTONDOWN:
        platSetKeyState(0x01, true, false);
        break;
    case WM_LBUTTONUP:
        platSetKeyState(0x01, false, false);
        break;
    case WM_RBUTTONDOWN:
        platSetKeyState(0x02, true, false);
        break;
    case WM_RBUTTONUP:
        platSetKeyState(0x02, false, false);
        break;
    case WM_MBUTTONDOWN:
        platSetKeyState(0x04, true, false);
        break;
    case WM_MBUTTONUP:
        platSetKeyState(0x04, false, false);
        break;
    default:
        break;
    }
}

void platInputOnDestroy(HWND window)
{
    if (s_input.capture == window)
        ReleaseCapture();
    for (auto it = s_input.recent.begin(); it != s_input.recent.end();)
        it = it->window == window ? s_input.recent.erase(it) : it + 1;
}

POINT platInputLastCursor()
{
    return s_input.cursor;
}

void platInputInit(Display *display)
{
    if (s_input.initialised == display)
        return;
    s_input.initialised = display;
    // Held keys then repeat as presses alone, without the releases X would
    // insert between them: Win32 repeats WM_KEYDOWN only.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
}

extern "C" {

BOOL WINAPI TranslateMessage(const MSG *msg)
{
    PlatApiEntry entry;
    if (!msg)
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    for (auto it = s_input.recent.begin(); it != s_input.recent.end(); ++it) {
        if (it->window == msg->hwnd && it->message == msg->message && it->vk == msg->wParam &&
            it->lParam == msg->lParam && it->time == msg->time) {
            UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
            for (char c : it->chars)
                platPostLocal(msg->hwnd, charMessage, static_cast<unsigned char>(c), msg->lParam);
            s_input.recent.erase(it);
            break;
        }
    }
    return TRUE;
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    return s_input.keyState[virtualKey & 0xFF];
}

HWND WINAPI SetCapture(HWND window)
{
    PlatApiEntry entry;
    HWND previous = s_input.capture;
    PlatWindow *record = platFindWindow(window);
    if (!record)
        return previous;
    Display *display = platX11Display();
    // An active grab: moves and releases outside the window still arrive,
    // in coordinates relative to it.
    XGrabPointer(display, record->xid, False,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XFlush(display);
    s_input.capture = window;
    if (previous && previous != window)
        platSend(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL WINAPI ReleaseCapture(void)
{
    PlatApiCall call("ReleaseCapture");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // the capture stays
    }
    HWND previous = s_input.capture;
    if (!previous)
        return TRUE;
    s_input.capture = nullptr;
    if (Display *display = platX11Display()) {
        XUngrabPointer(display, CurrentTime);
        // Synchronously: pointer events that follow must find the grab gone.
        XSync(display, False);
    }
    platSend(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture(void)
{
    return s_input.capture;
}

} // extern "C"
