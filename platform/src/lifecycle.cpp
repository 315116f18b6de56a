// The layer's life inside its host: whether it lives in the program or in a
// library, and giving back at unload what a library's copy of it took.
#include "lifecycle.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <vector>

namespace {

// Where the object holding `address` is mapped; null when unknown.
void *platObjectBaseOf(const void *address)
{
    Dl_info info{};
    return address && dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// The releases registered so far. Constructed at the first registration,
// that is after every static object of the layer (those are set up at
// load): destroyed before them, at the unload.
struct PlatUnloadList {
    std::vector<void (*)()> releases;
    PlatUnloadList() = default;
    PlatUnloadList(const PlatUnloadList &) = delete;
    PlatUnloadList &operator=(const PlatUnloadList &) = delete;
    ~PlatUnloadList()
    {
        for (auto it = releases.rbegin(); it != releases.rend(); ++it)
            (*it)();
    }
};

} // namespace

void *platProgramBase()
{
    // The program headers lie in the executable's first mapped segment.
    static void *const base = platObjectBaseOf(reinterpret_cast<const void *>(getauxval(AT_PHDR)));
    return base;
}

bool platLayerInProgram()
{
    static const bool inProgram =
        platProgramBase() == platObjectBaseOf(reinterpret_cast<const void *>(&platLayerInProgram));
    return inProgram;
}

void platAtUnload(void (*release)())
{
    if (platLayerInProgram())
        return;
    static PlatUnloadList list;
    list.releases.push_back(release);
}
