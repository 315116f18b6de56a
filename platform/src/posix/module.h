// The host's dynamic loader and the process's own mappings, as the Win32
// tier's modules use them. An object is known by its base, the address at
// which it is mapped; the loader's handle of an object is an opaque pointer.
// Paths are host paths (the file system's bytes). Knows nothing of Win32.
#ifndef PLAT_POSIX_MODULE_H
#define PLAT_POSIX_MODULE_H

#include <string>
#include <vector>

// The full path of the running program; empty when the host will not say.
std::string posixProgramPath();

// Where the program's executable is mapped; null when unknown.
void *posixProgramBase();

// Where the object holding `address` is mapped; null when none does.
void *posixObjectBaseAt(const void *address);

// The full, normalised path of the object mapped at `base`, as the kernel
// names it; empty when `base` is not where an object starts.
std::string posixObjectPathAt(const void *base);

// A shared object the loader has loaded (the program itself left out).
struct PosixObject {
    void *base = nullptr;
    std::string loadedName; // the name the loader was given, maybe relative
};

// The shared objects loaded, in the loader's order.
std::vector<PosixObject> posixLoadedObjects();

// The full, normalised path of a loaded object, whatever name it was loaded by.
std::string posixObjectPath(const PosixObject &object);

// `path` made absolute against the current folder and normalised by its
// text alone ("." and ".." folders and doubled separators taken out).
std::string posixFullPath(const std::string &path);

// Loads a shared object by file name, its symbols kept to itself; the
// loader's handle, or null.
void *posixLoad(const std::string &fileName);

// The base of an object loaded with posixLoad; null when unknown.
void *posixBaseOfLoaded(void *loader);

// A loader's handle on the object mapped at `base` (null: the program) that
// is loaded already; null when none is. Give it back with posixUnload.
void *posixLoaderOf(const void *base);

// The address of the symbol `name` of a loaded object; null when it has none.
void *posixSymbol(void *loader, const char *name);

// Gives back one load of an object.
void posixUnload(void *loader);

#endif
