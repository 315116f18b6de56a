// Window classes of this process (window_class.cpp), for window creation.
#ifndef PLAT_WIN32_WINDOW_CLASS_H
#define PLAT_WIN32_WINDOW_CLASS_H

#include <windows.h>

#include <string>

struct Win32Class {
    std::string name; // ANSI, as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
};

// The class registered under the ANSI `name` (letter case ignored), or
// under the atom that a MAKEINTATOM value names; null when none.
Win32Class *win32FindClass(LPCSTR name);

#endif
