// The give-back for a holder of the static colours that died holding them
// (static_holder.h).
#include "win32/static_holder.h"

#include <windows.h>

#include "trace.h"
#include "win32/palette_display.h"
#include "win32/sys_color.h"
#include "win32/upcalls.h"
#include "x11/palette_display.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kValueBufferSize = 64;

// The value names of "Control Panel\Colors", element i at position i: the
// elements a static-colour takeover replaces.
const char *const kUserColorNames[] = {
    "Scrollbar",     "Background",     "ActiveTitle",  "InactiveTitle", "Menu",
    "Window",        "WindowFrame",    "MenuText",     "WindowText",    "TitleText",
    "ActiveBorder",  "InactiveBorder", "AppWorkspace", "Hilight",       "HilightText",
    "ButtonFace",    "ButtonShadow",   "GrayText",     "ButtonText",    "InactiveTitleText",
    "ButtonHilight", "ButtonDkShadow", "ButtonLight",  "InfoText",      "InfoWindow",
};

using Win32UserColors = std::vector<std::pair<int, COLORREF>>;

// A colour as the user's settings write it: "red green blue", each cut to
// its low 8 bits.
COLORREF win32ParseUserColor(const char *text)
{
    long red = 0, green = 0, blue = 0;
    std::sscanf(text, "%ld %ld %ld", &red, &green, &blue);
    return static_cast<COLORREF>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

// The elements the user set a colour for under "Control Panel\Colors":
// string values that fit in 64 bytes, as the holder's own give-back reads them.
Win32UserColors win32ReadUserColors()
{
    Win32UserColors colors;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return colors;
    int element = 0;
    for (const char *name : kUserColorNames) {
        char text[kValueBufferSize];
        DWORD size = sizeof text;
        DWORD type = 0;
        const bool read =
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) == ERROR_SUCCESS &&
            type == REG_SZ && (size < sizeof text || text[size - 1] == '\0');
        if (read) {
            text[size < sizeof text ? size : size - 1] = '\0';
            colors.emplace_back(element, win32ParseUserColor(text));
        }
        ++element;
    }
    RegCloseKey(key);
    return colors;
}

// True when the static colours are taken and nobody living holds them.
bool win32HolderIsGone()
{
    return win32ReadSystemPalette().use == SYSPAL_NOSTATIC && !x11StaticHolderLives();
}

// The element colours a give-back puts back: those of the takeover, with the
// user's own over them.
X11RecordItems win32GivenBackColors(const Win32UserColors &user)
{
    X11RecordItems colors = x11ReadDisplayRecord(X11DisplayRecord::TakeoverColors, win32DefaultElementColors());
    for (const auto &setting : user)
        colors[static_cast<size_t>(setting.first)] = setting.second;
    return colors;
}

} // namespace

void win32NoteStaticHolder(bool held)
{
    if (held) {
        const X11RecordItems now = x11ReadDisplayRecord(X11DisplayRecord::ElementColors, win32DefaultElementColors());
        x11UpdateDisplayRecord(X11DisplayRecord::TakeoverColors, win32DefaultElementColors(),
                               [&now](X11RecordItems &record) {
                                   record = now;
                                   return true;
                               });
    }
    x11SetStaticHolder(held);
}

void win32ReclaimFromGoneHolder()
{
    if (!win32HolderIsGone())
        return;
    // The registry is read before the display is held: it needs no server.
    const Win32UserColors user = win32ReadUserColors();
    bool gaveBack = false;
    x11DisplayRecordsStep([&] {
        if (!win32HolderIsGone())
            return; // another program gave them back first
        const X11RecordItems colors = win32GivenBackColors(user);
        x11UpdateDisplayRecord(X11DisplayRecord::ElementColors, win32DefaultElementColors(),
                               [&colors](X11RecordItems &record) {
                                   record = colors;
                                   return true;
                               });
        win32ChangeSystemPalette([](PureSystemPalette &sys) {
            pureApplyStaticUse(sys, SYSPAL_STATIC);
            return true;
        });
        gaveBack = true;
    });
    if (!gaveBack)
        return;
    PLAT_TRACE(PLAT_TRACE_GDI, "static colours given back for their holder, which is gone");
    // As the holder's own give-back announces it.
    PostMessageA(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0);
}

void win32OnStaticHolderGone()
{
    win32ReclaimFromGoneHolder();
}
