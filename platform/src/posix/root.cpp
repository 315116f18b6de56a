// The host side of the layer's root folder: the environment's choice, made
// absolute and made to exist.
#include "posix/root.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates `path` and its missing parents for the user alone (the layer's
// private data lives there); existing folders keep their modes.
void posixMakeFolders(const std::string &path)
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
std::string posixAbsolutePath(const std::string &path)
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
std::string posixRootFromEnvironment()
{
    if (const char *root = std::getenv("W32_ROOT"); root && *root)
        return root;
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/w32layer";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/w32layer";
}

} // namespace

std::string posixRootFolder(const std::string &requested)
{
    std::string path = posixAbsolutePath(requested.empty() ? posixRootFromEnvironment() : requested);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    posixMakeFolders(path);
    return path;
}
