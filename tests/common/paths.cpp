#include "common/paths.h"

#include <mutex>
#include <set>
#include <string>

namespace testcommon {
namespace {

// The absolute path of `relative` below `root`, kept for the program's life:
// callers hand it on as a plain C string (to exec, dlopen and the like).
const char *keptPath(const char *root, const char *relative)
{
    static std::mutex lock;
    static std::set<std::string> kept; // nodes stay put: their c_str() too
    std::string path = root;
    if (*relative != '\0')
        path.append("/").append(relative);
    std::lock_guard<std::mutex> hold(lock);
    return kept.insert(std::move(path)).first->c_str();
}

} // namespace

const char *builtFile(const char *relative)
{
    return keptPath(W32_TEST_BUILD_ROOT, relative);
}

const char *sourceFile(const char *relative)
{
    return keptPath(W32_TEST_SOURCE_ROOT, relative);
}

} // namespace testcommon
