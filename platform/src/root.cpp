// The layer's root folder, where the registry store and the drive folders
// live: chosen once per process, or by a test (w32testSetRoot).
#include "root.h"
#include <windows.h>

#include "api_guard.h"
#include "posix/root.h"

#include <w32test.h>

#include <string>

namespace {

struct PlatRootState {
    std::string path;       // resolved root, empty until first use
    std::string overridden; // set by w32testSetRoot
    unsigned generation = 0;
};

PlatRootState s_root;

} // namespace

const std::string &platRootPath()
{
    if (s_root.path.empty())
        s_root.path = posixRootFolder(s_root.overridden);
    return s_root.path;
}

unsigned platRootGeneration()
{
    return s_root.generation;
}

extern "C" void w32testSetRoot(const char *path)
{
    s_root.overridden = path ? path : "";
    s_root.path.clear();
    ++s_root.generation;
}
