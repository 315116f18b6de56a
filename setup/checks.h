// The checks made before anything is installed, and the two small tests they
// share with the install step.
#ifndef VOSPEN_CHECKS_H
#define VOSPEN_CHECKS_H

#include <windows.h>

// The top-level window of a running Kestrune (its title begins with
// " - Kestrune", letter case ignored), or null.
HWND FindRunningInstance();

// True on the NT platform: the high bit of the platform's version word is clear.
bool IsWindowsNT();

// The two messages of the checks, exactly as the user reads them.
extern const char kRunningMessage[];
extern const char kSharingMessage[];

#endif
