#include "common/window.h"

#include <set>
#include <string>

namespace testcommon {

bool registerTestClass(const char *name, WNDPROC proc, UINT style)
{
    static std::set<std::string> registered;
    if (registered.count(name))
        return true;
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    if (RegisterClassA(&wc) == 0)
        return false;
    registered.insert(name);
    return true;
}

namespace {

// The title looked for and the window found.
struct TitleSearch {
    const char *title;
    HWND found;
};

// Stops the enumeration at the window whose title is the one searched for.
// A named function with Win32's calling convention, which a lambda lacks on
// 32-bit Windows.
BOOL CALLBACK matchTitle(HWND window, LPARAM param)
{
    auto &search = *reinterpret_cast<TitleSearch *>(param);
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    if (std::string(text) != search.title)
        return TRUE;
    search.found = window;
    return FALSE;
}

} // namespace

HWND findTopLevelWindow(const char *title)
{
    TitleSearch search{title, nullptr};
    EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace testcommon
