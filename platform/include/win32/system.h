/*
 * kernel32: module handles and names, the platform version, local memory,
 * the system folder and the process.
 */
#ifndef W32_SYSTEM_H
#define W32_SYSTEM_H

#include "types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize; /* 148 */
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

W32_BEGIN_DECLS

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
/* Flags of GetModuleHandleExA: with FROM_ADDRESS the name is an address
 * inside the module looked for. */
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE *module);

/* Loading a library by file name and finding its exports by name. */
typedef INT_PTR(WINAPI *FARPROC)();
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

/* The simulated platform version: low byte major, next byte minor, bit 31 set
 * for the Windows 9x platform, build number in the high word on NT. */
DWORD WINAPI GetVersion(void);
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL block);

void WINAPI Sleep(DWORD milliseconds);
__attribute__((noreturn)) void WINAPI ExitProcess(UINT exitCode);

W32_END_DECLS

#endif
