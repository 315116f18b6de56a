// Test controls: armed failures of named calls and of the n-th call, seen
// only by the calls a program makes (api_guard.h).
#include <windows.h>

#include "api_guard.h"

#include <w32test.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct PlatFailureState {
    std::mutex lock;                  // programs may call the layer from several threads
    std::map<std::string, int> named; // remaining failures per name; negative: always
    bool counting = false;            // the n-th-call failure is armed, or only counting
    long chosen = 0;                  // the call number that fails; 0: none
    long counted = 0;                 // outermost calls counted since arming
    std::string failedName;           // the last call that an armed failure hit
};

// The process's armed failures.
PlatFailureState &platFailures()
{
    static PlatFailureState state;
    return state;
}

// Recomputes the fast-path flag (under the lock).
void platUpdateArmed(PlatFailureState &state)
{
    platFailuresArmed.store(state.counting || !state.named.empty(), std::memory_order_relaxed);
}

} // namespace

bool platApiCountCall(const char *name)
{
    PlatFailureState &state = platFailures();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.counting)
        return false;
    if (++state.counted != state.chosen)
        return false;
    state.failedName = name;
    return true;
}

bool platApiNamedFailure(const char *name)
{
    PlatFailureState &state = platFailures();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.named.find(name);
    if (it == state.named.end())
        return false;
    if (it->second > 0 && --it->second == 0) {
        state.named.erase(it);
        platUpdateArmed(state);
    }
    state.failedName = name;
    return true;
}

extern "C" void w32testFailCalls(const char *operation, int count)
{
    if (!operation)
        return;
    PlatFailureState &state = platFailures();
    std::lock_guard<std::mutex> guard(state.lock);
    if (count == 0)
        state.named.erase(operation);
    else
        state.named[operation] = count;
    platUpdateArmed(state);
}

extern "C" void w32testFailNthCall(int n)
{
    PlatFailureState &state = platFailures();
    std::lock_guard<std::mutex> guard(state.lock);
    if (n != 0) {
        state.counted = 0;
        state.failedName.clear();
    }
    state.counting = n != 0;
    state.chosen = n > 0 ? n : 0;
    platUpdateArmed(state);
}

extern "C" int w32testCountedCalls(void)
{
    PlatFailureState &state = platFailures();
    std::lock_guard<std::mutex> guard(state.lock);
    return static_cast<int>(state.counted);
}

extern "C" int w32testFailedCall(char *name, int size)
{
    PlatFailureState &state = platFailures();
    std::lock_guard<std::mutex> guard(state.lock);
    const int length = static_cast<int>(state.failedName.size());
    if (name && size > 0) {
        const int copied = length < size - 1 ? length : size - 1;
        state.failedName.copy(name, static_cast<size_t>(copied));
        name[copied] = '\0';
    }
    return length;
}

extern "C" void w32testResetFailures(void)
{
    PlatFailureState &state = platFailures();
    std::lock_guard<std::mutex> guard(state.lock);
    state.named.clear();
    state.counting = false;
    state.chosen = 0;
    state.counted = 0;
    state.failedName.clear();
    platUpdateArmed(state);
}
