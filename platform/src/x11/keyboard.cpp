// The X11 driver's keyboard: a key event as its keysyms, modifiers and the
// characters a press produces, and detectable auto-repeat, so that a held
// key reports its repeats as presses alone.
#include "win32/upcalls.h"
#include "x11/driver.h"
#include "pure/text.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace {

Display *s_keyboardReady = nullptr; // connection with detectable auto-repeat set

} // namespace

void x11KeyboardInit(Display *display)
{
    if (s_keyboardReady == display)
        return;
    s_keyboardReady = display;
    // Held keys then repeat as presses alone, without the releases X would
    // otherwise insert between them: the Win32 tier sees a press of a key
    // already down, and no release until the key is let go.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
}

void x11ReadKey(XKeyEvent &event, Win32KeyEvent &key)
{
    key.keysym = static_cast<uint32_t>(XLookupKeysym(&event, 0));
    key.numLockKeysym = static_cast<uint32_t>(XLookupKeysym(&event, 1));
    key.numLock = (event.state & Mod2Mask) != 0;
    key.press = event.type == KeyPress;
    key.alt = (event.state & Mod1Mask) != 0;
    key.scanCode = event.keycode & 0xFFu;
    key.time = static_cast<DWORD>(event.time);
    key.chars.clear();
    if (!key.press)
        return;
    char buffer[16];
    KeySym ignored;
    int length = XLookupString(&event, buffer, sizeof buffer, &ignored, nullptr);
    std::string latin1; // what XLookupString gives
    for (int i = 0; i < length; ++i)
        if (buffer[i] != '\0')
            latin1 += buffer[i];
    key.chars = pureLatin1ToUtf8(latin1);
}
