#include "common/window.h"

#include <set>
#include <string>

namespace testcommon {

void registerTestClass(const char *name, WNDPROC proc)
{
    static std::set<std::string> registered;
    if (registered.count(name))
        return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    if (RegisterClassA(&wc) != 0)
        registered.insert(name);
}

} // namespace testcommon
