// GL calls whose meaning a window's buffers give, for a context bound to an
// 8-bit screen's off-screen frame: these take the program's calls before
// libGL, which still does the work. A single-buffered window (or a drawing
// into the front buffer) shows what was drawn once the program flushes or
// finishes, as a generic palette format does; GL_FRONT and GL_BACK name the
// frame object's one colour buffer, and GL reports the buffers the program
// chose. Hidden, so that a library carrying the layer exports none of them.
// No GL header here: its declarations would make these exported.
#include "x11/indexed_gl.h"

#include <dlfcn.h>

namespace {

// libGL's own entry point of `name`, past ours.
template <typename Call>
Call x11NextGl(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

void x11GlFlushHooksLinked()
{
}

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

extern "C" __attribute__((visibility("hidden"))) void glDrawBuffer(unsigned mode)
{
    static const auto next = x11NextGl<void (*)(unsigned)>("glDrawBuffer");
    unsigned forGl = mode;
    x11IndexedChooseBuffer(X11BufferUse::Draw, mode, forGl);
    if (next)
        next(forGl);
}

extern "C" __attribute__((visibility("hidden"))) void glReadBuffer(unsigned mode)
{
    static const auto next = x11NextGl<void (*)(unsigned)>("glReadBuffer");
    unsigned forGl = mode;
    x11IndexedChooseBuffer(X11BufferUse::Read, mode, forGl);
    if (next)
        next(forGl);
}

extern "C" __attribute__((visibility("hidden"))) void glGetIntegerv(unsigned pname, int *params)
{
    static const auto next = x11NextGl<void (*)(unsigned, int *)>("glGetIntegerv");
    int value = 0;
    if (params && x11IndexedBufferSetting(pname, value)) {
        *params = value;
        return;
    }
    if (next)
        next(pname, params);
}

extern "C" __attribute__((visibility("hidden"))) void glGetBooleanv(unsigned pname, unsigned char *params)
{
    static const auto next = x11NextGl<void (*)(unsigned, unsigned char *)>("glGetBooleanv");
    int value = 0;
    if (params && x11IndexedBufferSetting(pname, value)) {
        *params = value != 0;
        return;
    }
    if (next)
        next(pname, params);
}
