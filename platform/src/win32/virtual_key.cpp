// The keysym to virtual-key table (virtual_key.h). Keysyms are written as
// numbers, the X protocol's names beside them: the Win32 tier sees no X
// header.
#include "win32/virtual_key.h"

#include <algorithm>
#include <iterator>

namespace {

// A keysym and its virtual key, and whether Win32 calls the key extended.
struct Win32KeyName {
    uint32_t keysym;
    UINT vk;
    bool extended;
};

// Keysyms outside the ranges below, in keysym order (binary search).
constexpr Win32KeyName kKeys[] = {
    {0x0020, VK_SPACE, false},      // space
    {0x0027, VK_OEM_7, false},      // apostrophe
    {0x002c, VK_OEM_COMMA, false},  // comma
    {0x002d, VK_OEM_MINUS, false},  // minus
    {0x002e, VK_OEM_PERIOD, false}, // period
    {0x002f, VK_OEM_2, false},      // slash
    {0x003b, VK_OEM_1, false},      // semicolon
    {0x003c, VK_OEM_102, false},    // less (the key beside left Shift)
    {0x003d, VK_OEM_PLUS, false},   // equal
    {0x005b, VK_OEM_4, false},      // bracketleft
    {0x005c, VK_OEM_5, false},      // backslash
    {0x005d, VK_OEM_6, false},      // bracketright
    {0x0060, VK_OEM_3, false},      // grave
    {0xfe03, VK_MENU, false},       // ISO_Level3_Shift (AltGr)
    {0xfe20, VK_TAB, false},        // ISO_Left_Tab (Shift+Tab)
    {0xff08, VK_BACK, false},       // BackSpace
    {0xff09, VK_TAB, false},        // Tab
    {0xff0d, VK_RETURN, false},     // Return
    {0xff13, VK_PAUSE, false},      // Pause
    {0xff14, VK_SCROLL, false},     // Scroll_Lock
    {0xff1b, VK_ESCAPE, false},     // Escape
    {0xff50, VK_HOME, true},        // Home
    {0xff51, VK_LEFT, true},        // Left
    {0xff52, VK_UP, true},          // Up
    {0xff53, VK_RIGHT, true},       // Right
    {0xff54, VK_DOWN, true},        // Down
    {0xff55, VK_PRIOR, true},       // Prior (Page Up)
    {0xff56, VK_NEXT, true},        // Next (Page Down)
    {0xff57, VK_END, true},         // End
    {0xff63, VK_INSERT, true},      // Insert
    {0xff67, VK_APPS, false},       // Menu
    {0xff7f, VK_NUMLOCK, true},     // Num_Lock
    {0xff8d, VK_RETURN, true},      // KP_Enter
    {0xff95, VK_HOME, false},       // KP_Home
    {0xff96, VK_LEFT, false},       // KP_Left
    {0xff97, VK_UP, false},         // KP_Up
    {0xff98, VK_RIGHT, false},      // KP_Right
    {0xff99, VK_DOWN, false},       // KP_Down
    {0xff9a, VK_PRIOR, false},      // KP_Prior
    {0xff9b, VK_NEXT, false},       // KP_Next
    {0xff9c, VK_END, false},        // KP_End
    {0xff9d, VK_CLEAR, false},      // KP_Begin (keypad 5 without Num Lock)
    {0xff9e, VK_INSERT, false},     // KP_Insert
    {0xff9f, VK_DELETE, false},     // KP_Delete
    {0xffaa, VK_MULTIPLY, false},   // KP_Multiply
    {0xffab, VK_ADD, false},        // KP_Add
    {0xffad, VK_SUBTRACT, false},   // KP_Subtract
    {0xffae, VK_DECIMAL, false},    // KP_Decimal
    {0xffaf, VK_DIVIDE, true},      // KP_Divide
    {0xffe1, VK_SHIFT, false},      // Shift_L
    {0xffe2, VK_SHIFT, false},      // Shift_R
    {0xffe3, VK_CONTROL, false},    // Control_L
    {0xffe4, VK_CONTROL, true},     // Control_R
    {0xffe5, VK_CAPITAL, false},    // Caps_Lock
    {0xffe7, VK_MENU, false},       // Meta_L
    {0xffe8, VK_MENU, false},       // Meta_R
    {0xffe9, VK_MENU, false},       // Alt_L
    {0xffea, VK_MENU, true},        // Alt_R
    {0xffeb, VK_LWIN, false},       // Super_L
    {0xffec, VK_RWIN, false},       // Super_R
    {0xffff, VK_DELETE, true},      // Delete
};

// A run of keysyms that maps onto a run of virtual keys.
struct Win32KeyRange {
    uint32_t first, last;
    UINT firstVk;
};

constexpr Win32KeyRange kRanges[] = {
    {0x0030, 0x0039, '0'},   // 0..9
    {0x0041, 0x005a, 'A'},   // A..Z
    {0x0061, 0x007a, 'A'},   // a..z: the virtual key of a letter is its capital
    {0xffbe, 0xffd5, VK_F1}, // F1..F24
};

constexpr Win32KeyRange kNumLockDigits{0xffb0, 0xffb9, VK_NUMPAD0}; // KP_0..KP_9

// The virtual key of `keysym` within `range`, 0 outside it.
UINT win32InRange(const Win32KeyRange &range, uint32_t keysym)
{
    return keysym >= range.first && keysym <= range.last ? range.firstVk + (keysym - range.first) : 0;
}

// The table's entry for `keysym`, null when it has none.
const Win32KeyName *win32KeyName(uint32_t keysym)
{
    auto it = std::lower_bound(std::begin(kKeys), std::end(kKeys), keysym,
                               [](const Win32KeyName &key, uint32_t sym) { return key.keysym < sym; });
    return it != std::end(kKeys) && it->keysym == keysym ? &*it : nullptr;
}

} // namespace

UINT win32VirtualKey(uint32_t keysym, uint32_t numLockKeysym, bool numLock)
{
    for (const Win32KeyRange &range : kRanges)
        if (UINT vk = win32InRange(range, keysym))
            return vk;
    if (numLock)
        if (UINT vk = win32InRange(kNumLockDigits, numLockKeysym))
            return vk;
    const Win32KeyName *key = win32KeyName(keysym);
    return key ? key->vk : 0;
}

bool win32IsExtendedKey(uint32_t keysym)
{
    const Win32KeyName *key = win32KeyName(keysym);
    return key && key->extended;
}
