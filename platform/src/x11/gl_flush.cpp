// A single-buffered window on an 8-bit screen shows what was drawn once the
// program flushes or finishes, as a generic palette format does: these take
// the program's calls to glFlush and glFinish before libGL, which still does
// the work. Hidden, so that a library carrying the layer exports neither.
// No GL header here: its declarations would make these exported.
#include "x11/indexed_gl.h"

#include <dlfcn.h>

namespace {

// libGL's own entry point of `name`, past ours.
template <typename Call> Call x11NextGl(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

void x11GlFlushHooksLinked() {}

extern "C" __attribute__((visibility("hidden"))) void glFlush(void)
{
    static const auto next = x11NextGl<void (*)()>("glFlush");
    if (next)
        next();
    x11IndexedShowSingle();
}

extern "C" __attribute__((visibility("hidden"))) void glFinish(void)
{
    static const auto next = x11NextGl<void (*)()>("glFinish");
    if (next)
        next();
    x11IndexedShowSingle();
}
