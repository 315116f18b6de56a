// Keyboard and mouse input as Win32 delivers it: keys become WM_KEYDOWN /
// WM_KEYUP (WM_SYSKEY* with Alt) with their lParam bits, TranslateMessage
// adds the layout's characters, GetKeyState keeps the 16-bit key states,
// buttons and motion become mouse messages, and the capture.
#include "win32/window_record.h"

#include "pure/text.h"
#include "trace.h"
#include "win32/upcalls.h"
#include "win32/virtual_key.h"
#include "x11/window.h"

#include <deque>

namespace {

// The characters a key press produced, kept until TranslateMessage asks.
struct Win32KeyChars {
    HWND window;
    UINT message;
    WPARAM vk;
    LPARAM lParam;
    DWORD time;
    std::string chars; // ANSI
};

struct Win32InputState {
    bool physicalDown[256] = {};      // as the X events report, for repeat detection
    SHORT keyState[256] = {};         // GetKeyState: as of the messages retrieved
    std::deque<Win32KeyChars> recent; // presses not yet translated
    HWND capture = nullptr;
    POINT cursor{0, 0};
};

Win32InputState s_input;

constexpr size_t kRecentKeys = 64;
constexpr SHORT kDownBit = static_cast<SHORT>(0x8000);
constexpr SHORT kToggleBit = 0x0001;
// The virtual-key codes of the mouse buttons.
constexpr UINT kLeftButton = 0x01, kRightButton = 0x02, kMiddleButton = 0x04;

// Mouse-message wParam from the held buttons and keys.
WPARAM win32MouseKeys(const Win32PointerState &held)
{
    return (held.left ? MK_LBUTTON : 0) | (held.middle ? MK_MBUTTON : 0) | (held.right ? MK_RBUTTON : 0) |
           (held.shift ? MK_SHIFT : 0) | (held.control ? MK_CONTROL : 0);
}

// Client coordinates as two 16-bit halves: negative values wrap to
// 32768..65535, as Win32 packs them.
LPARAM win32PackPoint(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// Sets GetKeyState's record for a key going down or up.
void win32SetKeyState(UINT vk, bool down, bool repeat)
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

void win32OnKey(HWND window, const Win32KeyEvent &key)
{
    UINT vk = win32VirtualKey(key.keysym, key.numLockKeysym, key.numLock) & 0xFF;
    if (!vk)
        return; // a key Win32 has no virtual key for makes no message
    // A press of a key already down is the keyboard's repeat: Win32 repeats
    // WM_KEYDOWN alone, with the previous state set, and sends WM_KEYUP once.
    bool wasDown = s_input.physicalDown[vk];
    s_input.physicalDown[vk] = key.press;
    // Alt held, the Alt key itself and F10 make system keys, as on Win32.
    bool system = key.alt || vk == VK_MENU || vk == VK_F10;
    UINT message = key.press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lParam = 1u | ((key.scanCode & 0xFFu) << 16);
    if (win32IsExtendedKey(key.keysym))
        lParam |= 1u << 24;
    if (key.alt)
        lParam |= 1u << 29;
    if (!key.press || wasDown)
        lParam |= 1u << 30; // previous state: down (repeats, releases)
    if (!key.press)
        lParam |= 1u << 31;
    win32PostInput(window, message, vk, static_cast<LPARAM>(lParam), key.time);
    // Delete gives no character on Win32; X gives DEL.
    if (!key.press || vk == VK_DELETE || key.chars.empty())
        return;
    s_input.recent.push_back({window, message, vk, static_cast<LPARAM>(lParam), key.time, pureUtf8ToAnsi(key.chars)});
    if (s_input.recent.size() > kRecentKeys)
        s_input.recent.pop_front();
}

void win32OnButton(HWND window, int button, bool press, const Win32PointerState &held, int x, int y, POINT screen,
                   DWORD time)
{
    static const UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    static const WPARAM kBit[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    // Buttons 4 and up (the wheel among them): no message in this subset.
    if (button < 1 || button > 3)
        return;
    size_t index = static_cast<size_t>(button - 1);
    s_input.cursor = screen;
    // X reports the state before the event; Win32 the state after it.
    WPARAM keys = win32MouseKeys(held);
    keys = press ? (keys | kBit[index]) : (keys & ~kBit[index]);
    win32PostInput(window, press ? kDown[index] : kUp[index], keys, win32PackPoint(x, y), time);
}

void win32OnMotion(HWND window, const Win32PointerState &held, int x, int y, POINT screen, DWORD time)
{
    s_input.cursor = screen;
    win32PostInput(window, WM_MOUSEMOVE, win32MouseKeys(held), win32PackPoint(x, y), time);
}

void win32InputOnRetrieved(const MSG &msg)
{
    bool repeat = (msg.lParam & (1 << 30)) != 0;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        win32SetKeyState(static_cast<UINT>(msg.wParam), true, repeat);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        win32SetKeyState(static_cast<UINT>(msg.wParam), false, false);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        win32SetKeyState(kLeftButton, msg.message == WM_LBUTTONDOWN, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        win32SetKeyState(kRightButton, msg.message == WM_RBUTTONDOWN, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        win32SetKeyState(kMiddleButton, msg.message == WM_MBUTTONDOWN, false);
        break;
    default:
        break;
    }
}

void win32InputOnDestroy(HWND window)
{
    if (s_input.capture == window)
        ReleaseCapture();
    for (auto it = s_input.recent.begin(); it != s_input.recent.end();)
        it = it->window == window ? s_input.recent.erase(it) : it + 1;
}

namespace {

// SetCapture without its trace: the window that had the capture.
HWND win32SetCapture(HWND window)
{
    HWND previous = s_input.capture;
    if (!win32FindWindow(window))
        return previous;
    // An active grab: moves and releases outside the window still arrive,
    // in coordinates relative to it.
    x11GrabPointer(window);
    s_input.capture = window;
    if (previous && previous != window)
        win32Send(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

// ReleaseCapture without its trace; `released` is the window that had the
// capture.
BOOL win32ReleaseCapture(PlatApiCall &call, HWND &released)
{
    released = s_input.capture;
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // the capture stays
    }
    if (!released)
        return TRUE;
    s_input.capture = nullptr;
    x11UngrabPointer();
    win32Send(released, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// TranslateMessage without its guard and trace: posts the characters a key
// press produced; TRUE for every key message.
BOOL win32TranslateMessage(const MSG *msg)
{
    if (!msg)
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    for (auto it = s_input.recent.begin(); it != s_input.recent.end(); ++it) {
        if (it->window == msg->hwnd && it->message == msg->message && it->vk == msg->wParam &&
            it->lParam == msg->lParam && it->time == msg->time) {
            UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
            for (char c : it->chars)
                win32PostLocal(msg->hwnd, charMessage, static_cast<unsigned char>(c), msg->lParam);
            s_input.recent.erase(it);
            break;
        }
    }
    return TRUE;
}

// GetKeyState without its guard and trace.
SHORT win32GetKeyState(int virtualKey)
{
    return s_input.keyState[virtualKey & 0xFF];
}

// GetCapture without its guard and trace.
HWND win32GetCapture()
{
    return s_input.capture;
}

} // namespace

POINT win32InputLastCursor()
{
    return s_input.cursor;
}

extern "C" {

BOOL WINAPI TranslateMessage(const MSG *msg)
{
    PlatApiEntry entry;
    BOOL translated = win32TranslateMessage(msg);
    PLAT_TRACE(PLAT_TRACE_MSG, "TranslateMessage(%s) = %d", msg ? platTraceMessageName(msg->message).c_str() : "NULL",
               translated);
    return translated;
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    PlatApiEntry entry;
    SHORT state = win32GetKeyState(virtualKey);
    PLAT_TRACE(PLAT_TRACE_WIN, "GetKeyState(%#x) = %#x", static_cast<unsigned>(virtualKey),
               static_cast<unsigned>(static_cast<USHORT>(state)));
    return state;
}

HWND WINAPI SetCapture(HWND window)
{
    PlatApiEntry entry;
    HWND previous = win32SetCapture(window);
    PLAT_TRACE(PLAT_TRACE_WIN, "SetCapture(%p) = %p", static_cast<void *>(window), static_cast<void *>(previous));
    return previous;
}

BOOL WINAPI ReleaseCapture(void)
{
    PlatApiCall call("ReleaseCapture");
    HWND released = nullptr;
    BOOL ok = win32ReleaseCapture(call, released);
    PLAT_TRACE(PLAT_TRACE_WIN, "ReleaseCapture() of %p = %s", static_cast<void *>(released), platTraceBool(ok).c_str());
    return ok;
}

HWND WINAPI GetCapture(void)
{
    PlatApiEntry entry;
    HWND capture = win32GetCapture();
    PLAT_TRACE(PLAT_TRACE_WIN, "GetCapture() = %p", static_cast<void *>(capture));
    return capture;
}

} // extern "C"
