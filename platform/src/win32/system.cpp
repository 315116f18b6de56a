// kernel32 basics: last error, the simulated platform version and system
// folder, local memory, sleeping and the process's end.
#include <windows.h>

#include "api_guard.h"
#include "trace.h"

#include <w32test.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

thread_local DWORD t_lastError = 0;

} // namespace

// Exempt from the entry guard and the trace (api_guard.h).
extern "C" {

DWORD WINAPI GetLastError(void)
{
    return t_lastError;
}

void WINAPI SetLastError(DWORD code)
{
    t_lastError = code;
}

} // extern "C"

// The simulated machine's version, kept as REG_DWORD values of the layer's
// own key in the root's registry store, so that every process using that root
// (an installer host and the library it loads) answers alike, and the
// registry tool can change it.
#define WIN32_VERSION_KEY "Software\\W32Layer\\Version"

namespace {

// The version the simulated machine reports.
struct Win32Version {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 5;
    DWORD minor = 1;
    DWORD build = 2600;
    bool stored = false; // false: nothing chosen, the default machine
};

// Reads one REG_DWORD value; leaves `value` alone when it is missing.
void win32ReadVersionValue(HKEY key, const char *name, DWORD &value)
{
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof data)
        value = data;
}

// The version chosen in the root's store, else the default machine (NT 5.1).
Win32Version win32ReadVersion()
{
    Win32Version version;
    HKEY key = nullptr;
    DWORD savedError = GetLastError();
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, WIN32_VERSION_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        version.stored = true;
        win32ReadVersionValue(key, "PlatformId", version.platformId);
        win32ReadVersionValue(key, "MajorVersion", version.major);
        win32ReadVersionValue(key, "MinorVersion", version.minor);
        win32ReadVersionValue(key, "BuildNumber", version.build);
        RegCloseKey(key);
    }
    SetLastError(savedError); // the store's work is not the caller's business
    return version;
}

// True when the simulated machine is of the NT platform.
bool win32IsNT(const Win32Version &version)
{
    return version.platformId == VER_PLATFORM_WIN32_NT;
}

// GetSystemDirectoryA without its guard and trace.
UINT win32SystemDirectory(PlatApiCall &call, LPSTR buffer, UINT size)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // The two forms that real machines answer: the letter case differs.
    const char *folder = win32IsNT(win32ReadVersion()) ? "C:\\WINDOWS\\system32" : "C:\\WINDOWS\\SYSTEM";
    UINT length = static_cast<UINT>(std::strlen(folder));
    if (!buffer || size < length + 1)
        return length + 1; // the size needed, terminator included
    std::memcpy(buffer, folder, length + 1);
    return length;
}

// GetVersion without its guard and trace: the version as one word.
DWORD win32GetVersion()
{
    Win32Version version = win32ReadVersion();
    DWORD word = (version.major & 0xFF) | ((version.minor & 0xFF) << 8);
    // NT: build number in the high word. 9x: the high bit set, as those
    // systems answer (their high word is not a build number).
    if (win32IsNT(version))
        return word | ((version.build & 0x7FFF) << 16);
    return word | 0x80000000u;
}

// GetVersionExA without its trace.
BOOL win32GetVersionEx(PlatApiCall &call, LPOSVERSIONINFOA info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || call.fails()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Win32Version version = win32ReadVersion();
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwPlatformId = version.platformId;
    // 9x puts major and minor version in the build number's high word.
    info->dwBuildNumber =
        win32IsNT(version) ? version.build
                           : ((version.major & 0xFF) << 24) | ((version.minor & 0xFF) << 16) | (version.build & 0xFFFF);
    std::strcpy(info->szCSDVersion, version.stored ? "" : "Service Pack 3");
    return TRUE;
}

// The version GetVersionExA filled in, for its trace.
std::string win32TraceVersion(const OSVERSIONINFOA &info)
{
    return " " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber) + " platform " + std::to_string(info.dwPlatformId);
}

// LocalAlloc without its trace.
HLOCAL win32LocalAlloc(PlatApiCall &call, UINT flags, SIZE_T bytes)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Win32 hands out a valid block for a zero-byte request too.
    void *block = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// LocalFree without its trace: null, or the block when it stays allocated.
HLOCAL win32LocalFree(PlatApiCall &call, HLOCAL block)
{
    if (block && call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block; // a failed free hands the block back, still allocated
    }
    std::free(block);
    return nullptr;
}

// Sleep without its guard and trace.
void win32Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield(); // gives up the rest of the time slice, as Win32's Sleep(0)
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); // resumed after signals
}

// ExitProcess without its trace.
[[noreturn]] void win32ExitProcess(UINT exitCode)
{
    std::exit(static_cast<int>(exitCode));
}

} // namespace

extern "C" {

DWORD WINAPI GetVersion(void)
{
    PlatApiEntry entry;
    DWORD version = win32GetVersion();
    PLAT_TRACE(PLAT_TRACE_FILE, "GetVersion() = %#lx", static_cast<unsigned long>(version));
    return version;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info)
{
    PlatApiCall call("GetVersionExA");
    BOOL ok = win32GetVersionEx(call, info);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetVersionExA() = %s%s", platTraceBool(ok).c_str(),
               ok ? win32TraceVersion(*info).c_str() : "");
    return ok;
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    PlatApiCall call("GetSystemDirectoryA");
    UINT length = win32SystemDirectory(call, buffer, size);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetSystemDirectoryA(%u) = %u %s", size, length,
               length == 0               ? ("error " + std::to_string(GetLastError())).c_str()
               : length < size && buffer ? platTraceText(buffer).c_str()
                                         : "(the size needed)");
    return length;
}

void w32testSetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build)
{
    PlatApiEntry entry; // a test control: its registry calls are the layer's own
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, WIN32_VERSION_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const struct {
        const char *name;
        DWORD value;
    } values[] = {{"PlatformId", platformId}, {"MajorVersion", major}, {"MinorVersion", minor}, {"BuildNumber", build}};
    for (const auto &entry : values)
        RegSetValueExA(key, entry.name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&entry.value), sizeof entry.value);
    RegFlushKey(key);
    RegCloseKey(key);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes)
{
    PlatApiCall call("LocalAlloc");
    HLOCAL block = win32LocalAlloc(call, flags, bytes);
    PLAT_TRACE(PLAT_TRACE_FILE, "LocalAlloc(%#x, %zu) = %p", flags, static_cast<size_t>(bytes), block);
    return block;
}

HLOCAL WINAPI LocalFree(HLOCAL block)
{
    PlatApiCall call("LocalFree");
    HLOCAL kept = win32LocalFree(call, block);
    PLAT_TRACE(PLAT_TRACE_FILE, "LocalFree(%p) = %p", block, kept);
    return kept;
}

void WINAPI Sleep(DWORD milliseconds)
{
    PlatApiEntry entry;
    win32Sleep(milliseconds);
    PLAT_TRACE(PLAT_TRACE_FILE, "Sleep(%lu)", static_cast<unsigned long>(milliseconds));
}

// Exempt from the entry guard (api_guard.h): traced before it ends.
void WINAPI ExitProcess(UINT exitCode)
{
    PLAT_TRACE(PLAT_TRACE_FILE, "ExitProcess(%u)", exitCode);
    win32ExitProcess(exitCode);
}

} // extern "C"
