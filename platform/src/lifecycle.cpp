// The layer's life inside its host: whether it lives in the program or in a
// library, and giving back at unload what a library's copy of it took.
#include "lifecycle.h"

#include "posix/module.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The releases registered so far. Constructed at the first registration,
// that is after every static object of the layer (those are set up at
// load): destroyed before them, at the unload.
struct PlatUnloadList {
    std::mutex lock; // files and the display are taken by different threads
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

// The process's id as platProcessId gives it; 0 until its first call.
std::atomic<long> s_platProcessId{0};

// Takes the child's own id after a fork.
void platRefreshProcessId()
{
    s_platProcessId.store(static_cast<long>(getpid()));
}

} // namespace

void *platProgramBase()
{
    static void *const base = posixProgramBase();
    return base;
}

bool platLayerInProgram()
{
    static const bool inProgram =
        platProgramBase() == posixObjectBaseAt(reinterpret_cast<const void *>(&platLayerInProgram));
    return inProgram;
}

void platAtUnload(void (*release)())
{
    if (platLayerInProgram())
        return;
    static PlatUnloadList list;
    std::lock_guard<std::mutex> guard(list.lock);
    list.releases.push_back(release);
}

void platAtFork(void (*prepare)(), void (*done)())
{
    pthread_atfork(prepare, done, done);
}

long platProcessId()
{
    // getpid() is a system call (glibc keeps no copy): about a microsecond
    // on a virtual machine, paid by every registry call that checks it.
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, platRefreshProcessId);
        return true;
    }();
    (void)registered;
    long id = s_platProcessId.load();
    if (id == 0) {
        id = static_cast<long>(getpid());
        s_platProcessId.store(id);
    }
    return id;
}
