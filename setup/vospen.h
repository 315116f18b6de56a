// The three entry points that the Kestrune installer calls by name.
//
// Each takes five arguments that are 32 bits wide on Win32 (pointer-sized on
// 64-bit Linux for handles and addresses) in the standard system-call
// convention; arguments 2, 3 and 5 are ignored, and argument 4 too except for
// InstVospen's target folder.
#ifndef VOSPEN_H
#define VOSPEN_H

#include <windows.h>

#if defined(_WIN32)
#define VOSPEN_EXPORT extern "C" __declspec(dllexport)
#else
#define VOSPEN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Pre-install checks: 1 when the installation may go on, 0 when a message has
// told the user why it cannot.
VOSPEN_EXPORT LONG WINAPI KRRunning(HWND installer, LPARAM unused2, LPARAM unused3, LPARAM unused4, LPARAM unused5);

// The install step into `targetFolder`; answers true in every case.
VOSPEN_EXPORT bool WINAPI InstVospen(HWND installer, LPARAM unused2, LPARAM unused3, LPCSTR targetFolder,
                                     LPARAM unused5);

// Brings `window` to the foreground; always 1.
VOSPEN_EXPORT LONG WINAPI RestoreFocus(HWND window, LPARAM unused2, LPARAM unused3, LPARAM unused4, LPARAM unused5);

#endif
