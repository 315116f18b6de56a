// The X11 driver's keyboard: keysyms to Win32 virtual-key codes, the
// extended-key mark, the characters a press produces, and detectable
// auto-repeat so that a held key repeats as presses alone.
#include "win32/upcalls.h"
#include "x11/driver.h"
#include "pure/text.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// The display that detectable auto-repeat was last requested on, so x11KeyboardInit asks only once
// per connection; a call with another display replaces it.
Display *s_keyboardReady = nullptr; // connection with detectable auto-repeat set

// Virtual-key code of a keysym (the key's unshifted symbol), 0 for none.
UINT x11VirtualKey(KeySym sym, KeySym numLockSym, bool numLock)
{
    // Lower- and upper-case letter keysyms both map to the Win32 capital, so the shift level does
    // not change the code: XK_c gives 'A' + 2 = 'C'.
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<UINT>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<UINT>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<UINT>('0' + (sym - XK_0));
    // F keys are contiguous in both sets: XK_F5 gives VK_F1 + 4 = VK_F5.
    if (sym >= XK_F1 && sym <= XK_F24)
        return static_cast<UINT>(VK_F1 + (sym - XK_F1));
    // Under Num Lock a keypad key's digit is its second symbol: keypad 7 has numLockSym XK_KP_7
    // and gives VK_NUMPAD0 + 7. Without Num Lock its first symbol (XK_KP_Home) falls through to
    // the navigation cases below.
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
    // Keypad 5 without Num Lock, which Win32 reports as VK_CLEAR.
    case XK_KP_Begin:
        return VK_CLEAR;
    case XK_Shift_L:
    case XK_Shift_R:
        return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VK_CONTROL;
    // Both Alts, Meta and AltGr (ISO_Level3_Shift) all report VK_MENU.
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
    // Zero makes x11TranslateKey drop the event.
    default:
        return 0;
    }
}

// Keys that Win32 marks as extended (bit 24 of lParam).
bool x11IsExtended(KeySym sym)
{
    // Only the dedicated navigation cluster is marked; keypad keysyms such as XK_KP_Home are not,
    // so the keypad and cluster keys share a code and differ by this bit alone.
    switch (sym) {
    case XK_Insert: case XK_Delete: case XK_Home: case XK_End: case XK_Prior: case XK_Next:
    case XK_Left: case XK_Up: case XK_Right: case XK_Down: case XK_Control_R: case XK_Alt_R:
    case XK_KP_Enter: case XK_KP_Divide: case XK_Num_Lock:
        return true;
    default:
        return false;
    }
}

} // namespace

void x11KeyboardInit(Display *display)
{
    if (s_keyboardReady == display)
        return;
    s_keyboardReady = display;
    // Held keys then repeat as presses alone, without the releases X would
    // insert between them: Win32 repeats WM_KEYDOWN only.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
}

bool x11TranslateKey(XKeyEvent &event, Win32KeyEvent &key)
{
    // Group 0 is the unshifted symbol that picks the code and the extended mark; group 1 supplies
    // the Num Lock digit.
    KeySym sym = XLookupKeysym(&event, 0);
    KeySym numLockSym = XLookupKeysym(&event, 1);
    // Mod2Mask is read as Num Lock.
    key.vk = x11VirtualKey(sym, numLockSym, (event.state & Mod2Mask) != 0);
    if (!key.vk)
        return false;
    key.press = event.type == KeyPress;
    key.alt = (event.state & Mod1Mask) != 0;
    key.extended = x11IsExtended(sym);
    // The low byte of the X keycode stands in the scan code field: keycode 38 gives 38.
    key.scanCode = event.keycode & 0xFFu;
    key.time = static_cast<DWORD>(event.time);
    // Cleared before the release return, so releases and keys without text carry no characters.
    key.chars.clear();
    if (!key.press)
        return true;
    char buffer[16];
    KeySym ignored;
    // XLookupString applies Shift and Lock to produce the typed bytes; no compose state is kept
    // between calls.
    int length = XLookupString(&event, buffer, sizeof buffer, &ignored, nullptr);
    std::string latin1; // what XLookupString gives
    // NUL bytes, which some Ctrl combinations produce, are left out of the text.
    for (int i = 0; i < length; ++i)
        if (buffer[i] != '\0')
            latin1 += buffer[i];
    // X gives Latin-1 bytes; each byte above 0x7F becomes two UTF-8 bytes, 0xE9 becoming C3 A9.
    key.chars = pureLatin1ToUtf8(latin1);
    return true;
}
