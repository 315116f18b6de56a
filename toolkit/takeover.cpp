// Static-colour takeover: in system-palette mode the window takes the system
// palette's static colours (all but black and white) while it realizes in the
// foreground, paints every display element black or white meanwhile, and
// gives both back, with the user's own colours, when it realizes in the
// background. SetSystemPaletteUse is the display-wide arbiter: only the
// program that finds the static colours in place gets them.
#include "toolkit/palette.h"

#include "toolkit/internal.h"

#include <cstdio>

namespace {

constexpr COLORREF kTakeoverWhite = 0x02FFFFFF; // palette-relative white
constexpr COLORREF kTakeoverBlack = 0x02000000; // palette-relative black
constexpr DWORD kValueBufferSize = 64;

// The number of elements the takeover replaces, kept within the tables.
int wtElementCount()
{
    const int count = wtState.systemColorCount;
    return count < 0 ? 0 : (count > WT_MAX_SYSTEM_COLORS ? WT_MAX_SYSTEM_COLORS : count);
}

// Tells every top-level window (this one too, later, from its queue) that
// the element colours changed.
void wtAnnounceColorChange()
{
    PostMessageA(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0);
}

} // namespace

COLORREF wtParseUserColor(const char *text)
{
    long red = 0, green = 0, blue = 0;
    std::sscanf(text, "%ld %ld %ld", &red, &green, &blue);
    return static_cast<COLORREF>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

// Elements 0 to 24 in order, so that position i of every colour array is
// element i.
const INT elementIndices[25] = {
    COLOR_SCROLLBAR,    COLOR_BACKGROUND,     COLOR_ACTIVECAPTION, COLOR_INACTIVECAPTION, COLOR_MENU,
    COLOR_WINDOW,       COLOR_WINDOWFRAME,    COLOR_MENUTEXT,      COLOR_WINDOWTEXT,      COLOR_CAPTIONTEXT,
    COLOR_ACTIVEBORDER, COLOR_INACTIVEBORDER, COLOR_APPWORKSPACE,  COLOR_HIGHLIGHT,       COLOR_HIGHLIGHTTEXT,
    COLOR_BTNFACE,      COLOR_BTNSHADOW,      COLOR_GRAYTEXT,      COLOR_BTNTEXT,         COLOR_INACTIVECAPTIONTEXT,
    COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW,     COLOR_3DLIGHT,       COLOR_INFOTEXT,        COLOR_INFOBK,
};

const char *const elementNames[25] = {
    "Scrollbar",     "Background",     "ActiveTitle",  "InactiveTitle", "Menu",
    "Window",        "WindowFrame",    "MenuText",     "WindowText",    "TitleText",
    "ActiveBorder",  "InactiveBorder", "AppWorkspace", "Hilight",       "HilightText",
    "ButtonFace",    "ButtonShadow",   "GrayText",     "ButtonText",    "InactiveTitleText",
    "ButtonHilight", "ButtonDkShadow", "ButtonLight",  "InfoText",      "InfoWindow",
};

const COLORREF takeoverColors[25] = {
    kTakeoverWhite, kTakeoverBlack, kTakeoverBlack, kTakeoverWhite, kTakeoverWhite, kTakeoverWhite, kTakeoverBlack,
    kTakeoverBlack, kTakeoverBlack, kTakeoverWhite, kTakeoverWhite, kTakeoverWhite, kTakeoverWhite, kTakeoverBlack,
    kTakeoverWhite, kTakeoverWhite, kTakeoverBlack, kTakeoverBlack, kTakeoverBlack, kTakeoverBlack, kTakeoverBlack,
    kTakeoverBlack, kTakeoverWhite, kTakeoverBlack, kTakeoverWhite,
};

void wtDeferRealize(void)
{
    MSG pending;
    if (PeekMessageA(&pending, wtState.window, WM_USER, WM_USER, PM_NOREMOVE))
        return; // one request is queued already
    PostMessageA(wtState.window, WM_USER, 0, 0);
}

int wtTakeStaticColors(HDC dc)
{
    if (wtState.staticsGrabbed)
        return 1;
    // Granted only to the caller that finds the static colours in place.
    if (SetSystemPaletteUse(dc, SYSPAL_NOSTATIC) != SYSPAL_STATIC) {
        Sleep(0);
        // One retry, in case the holder is about to let go. A refused retry
        // queues no other: requeued at once it would spin as long as the
        // colours are held. The holder's give-back (or the layer's, for a
        // holder that died) announces the change, and the palette rebuilt on
        // that announcement asks for them again.
        if (!wtState.retryingTakeover)
            wtDeferRealize();
        return 0;
    }
    const int count = wtElementCount();
    for (int i = 0; i < count; ++i)
        wtState.savedColors[i] = GetSysColor(elementIndices[i]);
    SetSysColors(count, elementIndices, takeoverColors);
    wtState.staticsGrabbed = TRUE;
    wtAnnounceColorChange();
    return 1;
}

int wtGiveBackStaticColors(HDC dc)
{
    if (!wtState.staticsGrabbed)
        return 0;
    const int count = wtElementCount();
    // The user's settings win over what was saved at takeover.
    wtReadUserColors(wtState.savedColors, count);
    SetSysColors(count, elementIndices, wtState.savedColors);
    SetSystemPaletteUse(dc, SYSPAL_STATIC);
    wtAnnounceColorChange();
    wtState.staticsGrabbed = FALSE;
    return 1;
}

int wtReadUserColors(COLORREF *colors, int count)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    for (int i = 0; i < count && i < WT_MAX_SYSTEM_COLORS; ++i) {
        char text[kValueBufferSize];
        DWORD size = sizeof text;
        DWORD type = 0;
        if (RegQueryValueExA(key, elementNames[i], nullptr, &type, reinterpret_cast<BYTE *>(text), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        // A string may be stored without its terminating zero; one that
        // leaves no room for it does not fit.
        if (size == 0 || text[size - 1] != '\0') {
            if (size >= sizeof text)
                continue;
            text[size] = '\0';
        }
        colors[i] = wtParseUserColor(text);
    }
    RegCloseKey(key);
    return 1;
}
