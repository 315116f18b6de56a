// Win32's virtual keys for the keys the display reports. A key arrives as
// X11 names it, by keysym: the code of its unshifted symbol, a number fixed
// by the X protocol whatever the keyboard layout.
#ifndef PLAT_WIN32_VIRTUAL_KEY_H
#define PLAT_WIN32_VIRTUAL_KEY_H

#include <windows.h>

#include <cstdint>

// The virtual key of a key whose unshifted symbol is `keysym`; 0 for a key
// Win32 has none for. With Num Lock on, a keypad digit key (`numLockKeysym`,
// its symbol with Num Lock) is VK_NUMPAD0..9 rather than the cursor key.
UINT win32VirtualKey(uint32_t keysym, uint32_t numLockKeysym, bool numLock);

// True for the keys Win32 marks as extended (bit 24 of a key message's
// lParam): the cursor block, right Ctrl and Alt, keypad Enter and Divide,
// Num Lock.
bool win32IsExtendedKey(uint32_t keysym);

#endif
