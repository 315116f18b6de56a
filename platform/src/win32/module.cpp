// kernel32 modules: LoadLibraryA, GetProcAddress, FreeLibrary,
// GetModuleHandle(Ex)A, GetModuleFileNameA. A module handle is the address
// at which the program or a shared object is mapped, as on Win32 (where it
// is the image base), so that a library can find its own file from an
// address inside it. Module names are host paths; the ANSI calls take and
// give them in Windows-1252, the host has them in UTF-8.
#include <windows.h>

#include "api_guard.h"
#include "lifecycle.h"
#include "posix/module.h"
#include "pure/text.h"
#include "trace.h"
#include "win32/file.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// The file name part of a path.
std::string_view win32FileNamePart(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Libraries loaded through LoadLibraryA, by module handle: the dynamic
// loader's handle and how many loads FreeLibrary has still to undo.
struct Win32LoadedLibrary {
    void *loader = nullptr;
    int loads = 0;
};

// The loads still open when the library carrying the layer is unloaded are
// dropped with it: the host keeps no library that only our copy asked for.
// Inside the program they stay until the process ends, as on Win32. A
// destructor rather than platAtUnload: the table is made on first use, maybe
// after the releases' list, and would be gone before that list ran.
struct LoadedLibraries : std::map<void *, Win32LoadedLibrary> {
    LoadedLibraries() = default;
    LoadedLibraries(const LoadedLibraries &) = delete;
    LoadedLibraries &operator=(const LoadedLibraries &) = delete;
    ~LoadedLibraries()
    {
        if (platLayerInProgram())
            return;
        for (auto &entry : *this)
            for (; entry.second.loads > 0; --entry.second.loads)
                posixUnload(entry.second.loader);
    }
};

std::map<void *, Win32LoadedLibrary> &win32LoadedLibraries()
{
    static LoadedLibraries libraries;
    return libraries;
}

// True when the ANSI module name `wanted` names a loaded object whose host
// name is `name` (a full path when `wanted` has a folder part). Letter case
// is ignored, as Win32 compares module names, and Win32 adds ".dll" to a
// name without extension: here the extension is ".so".
bool win32ModuleNameFits(const std::string &name, const std::string &wanted)
{
    std::string ansi = pureUtf8ToAnsi(name);
    bool hasExtension = win32FileNamePart(wanted).find('.') != std::string_view::npos;
    return pureSameNoCase(ansi, wanted) || (!hasExtension && pureSameNoCase(ansi, wanted + ".so"));
}

// The module of a name (null: the program); null with the last error when
// no loaded module has it.
HMODULE win32ModuleHandle(LPCSTR moduleName)
{
    if (!moduleName)
        return static_cast<HMODULE>(platProgramBase());
    const bool byPath = std::strchr(moduleName, '/') != nullptr;
    const std::string wanted =
        byPath ? pureUtf8ToAnsi(posixFullPath(pureAnsiToUtf8(moduleName))) : std::string(moduleName);
    for (const PosixObject &object : posixLoadedObjects()) {
        std::string name = byPath ? posixObjectPath(object) : std::string(win32FileNamePart(object.loadedName));
        if (win32ModuleNameFits(name, wanted))
            return static_cast<HMODULE>(object.base);
    }
    std::string program = posixProgramPath();
    if (pureSameNoCase(pureUtf8ToAnsi(byPath ? program : std::string(win32FileNamePart(program))), moduleName))
        return static_cast<HMODULE>(platProgramBase());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// GetModuleHandleA without its trace.
HMODULE win32GetModuleHandle(PlatApiCall &call, LPCSTR moduleName)
{
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return win32ModuleHandle(moduleName);
}

// LoadLibraryA without its guard and trace.
HMODULE win32LoadLibrary(PlatApiCall &call, LPCSTR fileName)
{
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *loader = fileName ? posixLoad(pureAnsiToUtf8(fileName)) : nullptr;
    void *base = loader ? posixBaseOfLoaded(loader) : nullptr;
    if (!base) {
        if (loader)
            posixUnload(loader);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Win32LoadedLibrary &library = win32LoadedLibraries()[base];
    library.loader = loader;
    ++library.loads;
    return static_cast<HMODULE>(base);
}

// GetProcAddress without its guard and trace.
FARPROC win32ProcAddress(PlatApiCall &call, HMODULE module, LPCSTR procName)
{
    if (call.fails()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Exports are found by name only: Win32's ordinals (a number in the
    // name's place) have no counterpart in a shared object.
    if (!procName || reinterpret_cast<uintptr_t>(procName) <= 0xFFFF) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    auto &libraries = win32LoadedLibraries();
    auto loaded = libraries.find(module);
    void *loader = loaded != libraries.end() ? loaded->second.loader
                                             : posixLoaderOf(module == platProgramBase() ? nullptr : module);
    void *address = loader ? posixSymbol(loader, procName) : nullptr;
    if (loaded == libraries.end() && loader)
        posixUnload(loader); // only the reference taken for this lookup
    if (!address) {
        SetLastError(loader ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

// FreeLibrary without its guard and trace.
BOOL win32FreeLibrary(PlatApiCall &call, HMODULE module)
{
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE; // the library stays loaded
    }
    auto &libraries = win32LoadedLibraries();
    auto loaded = libraries.find(module);
    if (loaded == libraries.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    void *loader = loaded->second.loader;
    if (--loaded->second.loads == 0)
        libraries.erase(loaded);
    posixUnload(loader);
    return TRUE;
}

// GetModuleHandleExA without its guard and trace.
BOOL win32ModuleHandleEx(PlatApiCall &call, DWORD flags, LPCSTR moduleName, HMODULE *module)
{
    if (call.fails()) {
        if (module)
            *module = nullptr;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Modules here are never unloaded behind a caller's back by this layer,
    // so the reference-count flags change nothing.
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
        *module = win32ModuleHandle(moduleName);
        return *module != nullptr;
    }
    *module = static_cast<HMODULE>(posixObjectBaseAt(moduleName));
    if (!*module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

// GetModuleFileNameA without its guard and trace.
DWORD win32ModuleFileName(PlatApiCall &call, HMODULE module, LPSTR fileName, DWORD size)
{
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0; // the buffer untouched
    }
    // Only the start of a mapped object is a module handle.
    std::string path =
        pureUtf8ToAnsi(!module || module == platProgramBase() ? posixProgramPath() : posixObjectPathAt(module));
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // As Win32 since Vista: a path that does not fit is cut, terminated, and
    // the full buffer size is returned with ERROR_INSUFFICIENT_BUFFER.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

// A module result for a trace line: the handle, or NULL and the last error.
std::string win32TraceModule(const void *module)
{
    if (!module)
        return "NULL, error " + std::to_string(GetLastError());
    char text[32];
    std::snprintf(text, sizeof text, "%p", module);
    return text;
}

} // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    PlatApiCall call("LoadLibraryA");
    HMODULE module = win32LoadLibrary(call, fileName);
    PLAT_TRACE(PLAT_TRACE_FILE, "LoadLibraryA(%s) = %s", platTraceText(fileName).c_str(),
               win32TraceModule(module).c_str());
    return module;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    PlatApiCall call("GetProcAddress");
    FARPROC address = win32ProcAddress(call, module, procName);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetProcAddress(%p, %s) = %s", static_cast<void *>(module),
               reinterpret_cast<uintptr_t>(procName) <= 0xFFFF
                   ? ("#" + std::to_string(reinterpret_cast<uintptr_t>(procName))).c_str()
                   : platTraceText(procName).c_str(),
               win32TraceModule(reinterpret_cast<const void *>(address)).c_str());
    return address;
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    PlatApiCall call("FreeLibrary");
    BOOL ok = win32FreeLibrary(call, module);
    PLAT_TRACE(PLAT_TRACE_FILE, "FreeLibrary(%p) = %s", static_cast<void *>(module), platTraceBool(ok).c_str());
    return ok;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    PlatApiCall call("GetModuleHandleA");
    HMODULE module = win32GetModuleHandle(call, moduleName);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetModuleHandleA(%s) = %s", platTraceText(moduleName).c_str(),
               win32TraceModule(module).c_str());
    return module;
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE *module)
{
    PlatApiCall call("GetModuleHandleExA");
    BOOL ok = win32ModuleHandleEx(call, flags, moduleName, module);
    // Given an address, the name is no text.
    PLAT_TRACE(PLAT_TRACE_FILE, "GetModuleHandleExA(0x%lx, %s) = %s, %p", static_cast<unsigned long>(flags),
               flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS ? "address" : platTraceText(moduleName).c_str(),
               platTraceBool(ok).c_str(), module ? static_cast<void *>(*module) : nullptr);
    return ok;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    PlatApiCall call("GetModuleFileNameA");
    DWORD length = win32ModuleFileName(call, module, fileName, size);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetModuleFileNameA(%p, %lu) = %lu %s", static_cast<void *>(module),
               static_cast<unsigned long>(size), static_cast<unsigned long>(length),
               length == 0 ? ("error " + std::to_string(GetLastError())).c_str()
                           : platTraceText(std::string_view(fileName, length < size ? length : size - 1)).c_str());
    return length;
}

} // extern "C"
