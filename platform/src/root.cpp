// The layer's root folder, where the registry store and the drive folders live.
#include "internal.h"

#include <w32test.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RootState {
    std::string path;        // resolved root, empty until first use
    std::string overridden;  // set by w32testSetRoot
    unsigned generation = 0;
};

RootState s_root;

// Creates `path` and its missing parents for the user alone (the layer's
// private data lives there); existing folders keep their modes.
void makeFolders(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                return;
        }
    }
}

// `path` made absolute against the current folder, so that the root stays
// the same folder when the program changes its current one.
std::string absolutePath(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::string current(4096, '\0');
    if (!getcwd(current.data(), current.size()))
        return "./" + path;
    current.resize(current.find('\0'));
    return current == "/" ? "/" + path : current + "/" + path;
}

// The root the environment asks for, without creating it.
std::string rootFromEnvironment()
{
    if (const char *root = std::getenv("W32_ROOT"); root && *root)
        return root;
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/w32layer";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/w32layer";
}

} // namespace

const std::string &platRootPath()
{
    if (s_root.path.empty()) {
        s_root.path = absolutePath(s_root.overridden.empty() ? rootFromEnvironment() : s_root.overridden);
        while (s_root.path.size() > 1 && s_root.path.back() == '/')
            s_root.path.pop_back();
        makeFolders(s_root.path);
    }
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
