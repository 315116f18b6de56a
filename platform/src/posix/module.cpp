// The host's dynamic loader and the process's mappings: loading, symbols,
// which object lies where, and the full path of each.
#include "posix/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

// A path with doubled separators and "." and ".." folders taken out, by the
// text alone.
std::string posixNormalPath(const std::string &path)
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

// The file mapped at `base`, as the kernel names it: a full path with every
// folder resolved. Empty when nothing is mapped there from a file.
std::string posixMappedFile(const void *base)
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
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return !path.empty() && path[0] == '/' ? path : std::string();
    }
    return std::string();
}

// The full path of the object mapped at `base` that the loader knows as
// `loadedName`. The loader keeps a name as it was asked for: a relative one
// ("./Probe", "../x/Probe") depends on the folder that was current at the
// load, so the kernel is asked which file is mapped.
std::string posixPathOf(const char *loadedName, const void *base)
{
    std::string path = loadedName ? loadedName : "";
    if (path.empty())
        return path;
    if (path[0] == '/' && posixNormalPath(path) == path)
        return path;
    std::string mapped = posixMappedFile(base);
    return mapped.empty() ? posixFullPath(path) : mapped;
}

// Collects one loaded object for posixLoadedObjects.
int posixCollectObject(dl_phdr_info *object, size_t, void *data)
{
    if (!object->dlpi_name || !*object->dlpi_name)
        return 0; // the program itself
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        if (object->dlpi_phdr[i].p_type != PT_LOAD)
            continue;
        const void *inside = reinterpret_cast<const void *>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
        if (void *base = posixObjectBaseAt(inside))
            static_cast<std::vector<PosixObject> *>(data)->push_back(PosixObject{base, object->dlpi_name});
        break;
    }
    return 0;
}

} // namespace

std::string posixProgramPath()
{
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0)
        return std::string();
    path.resize(static_cast<size_t>(length));
    return path;
}

void *posixProgramBase()
{
    // The program headers lie in the executable's first mapped segment.
    return posixObjectBaseAt(reinterpret_cast<const void *>(getauxval(AT_PHDR)));
}

void *posixObjectBaseAt(const void *address)
{
    Dl_info info{};
    return address && dladdr(address, &info) ? info.dli_fbase : nullptr;
}

std::string posixObjectPathAt(const void *base)
{
    Dl_info info{};
    if (!base || !dladdr(base, &info) || info.dli_fbase != base)
        return std::string();
    return posixPathOf(info.dli_fname, info.dli_fbase);
}

std::vector<PosixObject> posixLoadedObjects()
{
    std::vector<PosixObject> objects;
    dl_iterate_phdr(posixCollectObject, &objects);
    return objects;
}

std::string posixObjectPath(const PosixObject &object)
{
    return posixPathOf(object.loadedName.c_str(), object.base);
}

std::string posixFullPath(const std::string &path)
{
    std::string full = path;
    if (!full.empty() && full[0] != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder))
            full = std::string(folder) + "/" + full;
    }
    return posixNormalPath(full);
}

void *posixLoad(const std::string &fileName)
{
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *posixBaseOfLoaded(void *loader)
{
    link_map *map = nullptr;
    Dl_info info{};
    if (dlinfo(loader, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info))
        return nullptr;
    return info.dli_fbase;
}

void *posixLoaderOf(const void *base)
{
    if (!base)
        return dlopen(nullptr, RTLD_NOW);
    Dl_info info{};
    if (!dladdr(base, &info) || info.dli_fbase != base)
        return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void *posixSymbol(void *loader, const char *name)
{
    return dlsym(loader, name);
}

void posixUnload(void *loader)
{
    dlclose(loader);
}
