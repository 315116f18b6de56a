// kernel32 basics: last error, modules, the simulated platform version,
// local memory and the process.
#include "internal.h"

#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace {

thread_local DWORD t_lastError = 0;

// Stands in for the program's module handle; any non-null value serves,
// since nothing in the layer dereferences it.
char s_programModule;

} // namespace

extern "C" {

DWORD WINAPI GetLastError(void)
{
    return t_lastError;
}

void WINAPI SetLastError(DWORD code)
{
    t_lastError = code;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    if (moduleName) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(&s_programModule);
}

// TODO(files): answer from the simulated machine's settings in the root.
DWORD WINAPI GetVersion(void)
{
    return 5u | (1u << 8) | (2600u << 16);
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "Service Pack 3");
    return TRUE;
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes)
{
    if (platShouldFail("LocalAlloc")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Win32 hands out a valid block for a zero-byte request too.
    void *block = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                          : std::malloc(bytes ? bytes : 1);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL WINAPI LocalFree(HLOCAL block)
{
    std::free(block);
    return nullptr;
}

void WINAPI Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

void WINAPI ExitProcess(UINT exitCode)
{
    std::exit(static_cast<int>(exitCode));
}

} // extern "C"
