// Window classes: RegisterClassA/W. Names compare without regard to letter
// case, as Win32 compares them; atoms are handed out from 0xC000 as Win32
// hands out string atoms.
#include "win32/window_class.h"

#include <windows.h>

#include "api_guard.h"
#include "pure/text.h"
#include "trace.h"

#include <vector>

namespace {

struct Win32ClassState {
    std::vector<Win32Class> classes;
    ATOM nextAtom = 0xC000;
};

Win32ClassState s_classes;

// Registers a class under its ANSI name; 0 with the last error when refused.
ATOM win32RegisterClass(const std::string &name, UINT style, WNDPROC proc, HBRUSH background)
{
    if (name.empty() || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (win32FindClass(name.c_str())) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    Win32Class cls;
    cls.name = name;
    cls.atom = s_classes.nextAtom++;
    cls.style = style;
    cls.proc = proc;
    cls.background = background;
    s_classes.classes.push_back(cls);
    return cls.atom;
}

} // namespace

Win32Class *win32FindClass(LPCSTR name)
{
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (Win32Class &cls : s_classes.classes)
            if (cls.atom == atom)
                return &cls;
        return nullptr;
    }
    for (Win32Class &cls : s_classes.classes)
        if (pureSameNoCase(cls.name, name))
            return &cls;
    return nullptr;
}

namespace {

// RegisterClassA/W without their trace, the class's name already in ANSI.
template <class WindowClass>
ATOM win32RegisterClassOf(PlatApiCall &call, const WindowClass *windowClass, const std::string &name)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!windowClass || !windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return win32RegisterClass(name, windowClass->style, windowClass->lpfnWndProc, windowClass->hbrBackground);
}

} // namespace

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA *windowClass)
{
    PlatApiCall call("RegisterClassA");
    std::string name = windowClass && windowClass->lpszClassName ? windowClass->lpszClassName : "";
    ATOM atom = win32RegisterClassOf(call, windowClass, name);
    PLAT_TRACE(PLAT_TRACE_WIN, "RegisterClassA(%s) = 0x%x", platTraceText(name).c_str(), atom);
    return atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW *windowClass)
{
    PlatApiCall call("RegisterClassW");
    std::string name =
        windowClass && windowClass->lpszClassName ? pureUtf16ToAnsi(windowClass->lpszClassName) : std::string();
    ATOM atom = win32RegisterClassOf(call, windowClass, name);
    PLAT_TRACE(PLAT_TRACE_WIN, "RegisterClassW(%s) = 0x%x", platTraceText(name).c_str(), atom);
    return atom;
}

} // extern "C"
