// Puts the window toolkit back as a fresh process has it, for tests that open
// its window one case after another.
#ifndef TESTS_COMMON_TOOLKIT_RESET_H
#define TESTS_COMMON_TOOLKIT_RESET_H

#include "toolkit/internal.h"

#include <w32test.h>

#include "common/queue.h"

namespace testcommon {

// Clears the failure injection, destroys a window left open, empties the
// queue and puts the toolkit record back to its defaults (the class stays
// registered, as it does in a real process).
inline void resetToolkit()
{
    w32testResetFailures();
    if (wtState.window)
        wtDestroyWindow(wtState.window);
    dispatchQueued();
    const bool registered = wtState.classRegistered;
    wtState = WtState{};
    wtState.classRegistered = registered;
}

} // namespace testcommon

#endif
