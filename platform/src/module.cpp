// kernel32 modules. A module handle is the address at which the program or a
// shared object is mapped, as on Win32 (where it is the image base), so that
// a library can find its own file from an address inside it.
#include "internal.h"
#include "lifecycle.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The path of the running program, as Win32 gives it for a null module.
std::string platProgramPath()
{
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0)
        return std::string();
    path.resize(static_cast<size_t>(length));
    return path;
}

// A path with doubled separators and "." and ".." folders taken out, by the
// text alone (as Win32 makes a full path).
std::string platNormalPath(const std::string &path)
{
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!folders.empty())
                folders.pop_back();
        } else if (!part.empty() && part != ".") {
            folders.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string &part : folders)
        normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

// `path` completed against the current folder when relative, normalised.
std::string platFullPath(std::string path)
{
    if (!path.empty() && path[0] != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder))
            path = std::string(folder) + "/" + path;
    }
    return platNormalPath(path);
}

// The file mapped at `base`, as the kernel names it: a full path with every
// folder resolved. Empty when nothing is mapped there from a file.
std::string platMappedFile(const void *base)
{
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<uintptr_t>(base);
    std::string line;
    while (std::getline(maps, line)) {
        // start-end perms offset device inode path
        std::istringstream fields(line);
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::string perms, offset, device, inode;
        fields >> std::hex >> start >> dash >> end >> perms >> offset >> device >> inode;
        if (!fields || wanted < start || wanted >= end)
            continue;
        std::string path;
        std::getline(fields >> std::ws, path);
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return !path.empty() && path[0] == '/' ? path : std::string();
    }
    return std::string();
}

// The full path of the shared object mapped at `base` that the loader knows
// as `loadedName`, since Win32 always reports a full, normalised path. The
// loader keeps a name as it was asked for: a relative one ("./Probe",
// "../x/Probe") depends on the folder that was current at the load, so the
// kernel is asked which file is mapped.
std::string platObjectPath(const char *loadedName, const void *base)
{
    std::string path = loadedName ? loadedName : "";
    if (path.empty())
        return path;
    if (path[0] == '/' && platNormalPath(path) == path)
        return path;
    std::string mapped = platMappedFile(base);
    return mapped.empty() ? platFullPath(path) : mapped;
}

// The file name part of a path.
const char *platFileNamePart(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Letter case ignored, as Win32 compares module names.
bool platSameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

struct ModuleSearch {
    std::string wanted;  // the name asked for
    bool byPath;         // the name has a folder part
    void *found = nullptr;
};

// One loaded object for GetModuleHandleA: stops at the first whose name fits.
int platMatchModule(dl_phdr_info *object, size_t, void *data)
{
    auto &search = *static_cast<ModuleSearch *>(data);
    if (!object->dlpi_name || !*object->dlpi_name)
        return 0; // the program itself, handled by the caller
    void *base = nullptr;
    Dl_info info{};
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        if (object->dlpi_phdr[i].p_type != PT_LOAD)
            continue;
        const void *inside = reinterpret_cast<const void *>(object->dlpi_addr +
                                                            object->dlpi_phdr[i].p_vaddr);
        if (dladdr(inside, &info))
            base = info.dli_fbase;
        break;
    }
    if (!base)
        return 0;
    std::string name = search.byPath ? platObjectPath(object->dlpi_name, base)
                                     : platFileNamePart(object->dlpi_name);
    std::string wanted = search.byPath ? platFullPath(search.wanted) : search.wanted;
    // Win32 adds ".dll" to a name without extension; here the extension is ".so".
    bool hasExtension = std::strchr(platFileNamePart(wanted.c_str()), '.') != nullptr;
    if (!platSameName(name, wanted) && (hasExtension || !platSameName(name, wanted + ".so")))
        return 0;
    search.found = base;
    return 1;
}

// Libraries loaded through LoadLibraryA, by module handle: the dynamic
// loader's handle and how many loads FreeLibrary has still to undo.
struct LoadedLibrary {
    void *loader = nullptr;
    int loads = 0;
};

std::map<void *, LoadedLibrary> &platLoadedLibraries()
{
    static std::map<void *, LoadedLibrary> libraries;
    return libraries;
}

// The module handle (start of the mapping) of an object the loader opened.
void *platModuleBaseOf(void *loader)
{
    link_map *map = nullptr;
    Dl_info info{};
    if (dlinfo(loader, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info))
        return nullptr;
    return info.dli_fbase;
}

// The loader's handle for a module this layer did not load itself (the
// program, or a library found with GetModuleHandleA); null when none.
void *platLoaderOf(HMODULE module)
{
    if (!module || module == platProgramBase())
        return dlopen(nullptr, RTLD_NOW);
    Dl_info info{};
    if (!dladdr(module, &info) || info.dli_fbase != static_cast<void *>(module))
        return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

} // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    PlatApiCall call("LoadLibraryA");
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *loader = fileName ? dlopen(fileName, RTLD_NOW | RTLD_LOCAL) : nullptr;
    void *base = loader ? platModuleBaseOf(loader) : nullptr;
    if (!base) {
        if (loader)
            dlclose(loader);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    LoadedLibrary &library = platLoadedLibraries()[base];
    library.loader = loader;
    ++library.loads;
    return static_cast<HMODULE>(base);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    PlatApiCall call("GetProcAddress");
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
    auto &libraries = platLoadedLibraries();
    auto loaded = libraries.find(module);
    void *loader = loaded != libraries.end() ? loaded->second.loader : platLoaderOf(module);
    void *address = loader ? dlsym(loader, procName) : nullptr;
    if (loaded == libraries.end() && loader)
        dlclose(loader); // only the reference taken for this lookup
    if (!address) {
        SetLastError(loader ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    PlatApiCall call("FreeLibrary");
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE; // the library stays loaded
    }
    auto &libraries = platLoadedLibraries();
    auto loaded = libraries.find(module);
    if (loaded == libraries.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    void *loader = loaded->second.loader;
    if (--loaded->second.loads == 0)
        libraries.erase(loaded);
    dlclose(loader);
    return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    PlatApiCall call("GetModuleHandleA");
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!moduleName)
        return static_cast<HMODULE>(platProgramBase());
    ModuleSearch search{moduleName, std::strchr(moduleName, '/') != nullptr};
    dl_iterate_phdr(platMatchModule, &search);
    if (!search.found) {
        std::string program = platProgramPath();
        if (platSameName(search.byPath ? program : platFileNamePart(program.c_str()), moduleName))
            return static_cast<HMODULE>(platProgramBase());
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return static_cast<HMODULE>(search.found);
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE *module)
{
    PlatApiCall call("GetModuleHandleExA");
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
        *module = GetModuleHandleA(moduleName);
        return *module != nullptr;
    }
    Dl_info info{};
    if (!moduleName || !dladdr(moduleName, &info) || !info.dli_fbase) {
        *module = nullptr;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *module = static_cast<HMODULE>(info.dli_fbase);
    return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    PlatApiCall call("GetModuleFileNameA");
    if (call.fails()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0; // the buffer untouched
    }
    std::string path;
    if (!module || module == platProgramBase()) {
        path = platProgramPath();
    } else {
        // Only the start of a mapped object is a module handle.
        Dl_info info{};
        if (!dladdr(module, &info) || info.dli_fbase != static_cast<void *>(module)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = platObjectPath(info.dli_fname, info.dli_fbase);
    }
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

} // extern "C"
