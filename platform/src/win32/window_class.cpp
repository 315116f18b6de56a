// Window classes: RegisterClassA/W. Names compare without regard to letter
// case, as Win32 compares them; atoms are handed out from 0xC000 as Win32
// hands out string atoms.
#include "win32/window_class.h"

#include "internal.h"
#include "pure/text.h"
#include "trace.h"

#include <vector>

namespace {

struct PlatClassState {
    std::vector<PlatClass> classes;
    ATOM nextAtom = 0xC000;
};

PlatClassState s_classes;

// Registers a class under its ANSI name; 0 with the last error when refused.
ATOM platRegisterClass(const std::string &name, UINT style, WNDPROC proc, HBRUSH background)
{
    if (name.empty() || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (platFindClass(name.c_str())) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    PlatClass cls;
    cls.name = name;
    cls.atom = s_classes.nextAtom++;
    cls.style = style;
    cls.proc = proc;
    cls.background = background;
    s_classes.classes.push_back(cls);
    return cls.atom;
}

} // namespace

PlatClass *platFindClass(LPCSTR name)
{
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (PlatClass &cls : s_classes.classes)
            if (cls.atom == atom)
                return &cls;
        return nullptr;
    }
    for (PlatClass &cls : s_classes.classes)
        if (platSameNoCase(cls.name, name))
            return &cls;
    return nullptr;
}

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA *windowClass)
{
    PlatApiCall call("RegisterClassA");
    ATOM atom = 0;
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else if (!windowClass || !windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else {
        atom = platRegisterClass(windowClass->lpszClassName, windowClass->style,
                                 windowClass->lpfnWndProc, windowClass->hbrBackground);
    }
    PLAT_TRACE(PLAT_TRACE_WIN, "RegisterClassA(%s) = 0x%x",
               platTraceText(windowClass ? windowClass->lpszClassName : nullptr).c_str(), atom);
    return atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW *windowClass)
{
    PlatApiCall call("RegisterClassW");
    ATOM atom = 0;
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else if (!windowClass || !windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else {
        atom = platRegisterClass(platUtf16ToAnsi(windowClass->lpszClassName), windowClass->style,
                                 windowClass->lpfnWndProc, windowClass->hbrBackground);
    }
    PLAT_TRACE(PLAT_TRACE_WIN, "RegisterClassW(%s) = 0x%x",
               platTraceText(windowClass ? windowClass->lpszClassName : nullptr).c_str(), atom);
    return atom;
}

} // extern "C"
