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

HWND findTopLevelWindow(const char *title)
{
    struct Search {
        const char *title;
        HWND found;
    } search{title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto &search = *reinterpret_cast<Search *>(param);
            char text[256] = {};
            GetWindowTextA(window, text, sizeof text);
            if (std::string(text) != search.title)
                return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace testcommon
