// Entry guards of the layer's public Win32 calls. A test may arm failures
// (w32test.h): of calls by name, or of the n-th call whatever it is. Only the
// calls a program makes take part: what the layer calls on its own behalf
// (one public call inside another, its helpers) neither counts nor uses up an
// armed failure, while a window procedure or an enumeration callback that the
// layer calls is the program again.
//
// Every public entry point opens one guard at its top: PlatApiCall when Win32
// gives the call a failure mode, PlatApiEntry otherwise. Where the layer
// calls back into the program it opens a PlatApiCallout around that call.
// Exempt, each for its reason (tests/tiers/check_entry_guards.sh reads
// this list):
//   GetLastError, SetLastError: the thread's last error itself. The layer
//     sets it on every failure path and reads it for every traced BOOL, so
//     a guard or a trace there would run inside the layer's own work and
//     a trace line inside another; they call nothing and cannot fail.
//   ExitProcess: it does not return, so its guard would never close, and
//     what runs at the exit (the program's atexit handlers and static
//     destructors) would count as the layer's own calls. Traced first.
#ifndef PLAT_API_GUARD_H
#define PLAT_API_GUARD_H

#include <atomic>

// How deep this thread is inside the layer's public calls; 0 in the program.
// Defined here with its constant start, so that no access needs a check for
// a thread's first use.
inline thread_local int platApiDepth = 0;

// True while any failure is armed: the only test on the way of every call
// when nothing is armed.
inline std::atomic<bool> platFailuresArmed{false};

// Counts an outermost call for the n-th-call failure; true when it is the
// one chosen to fail.
bool platApiCountCall(const char *name);

// True when a failure of `name` is armed by name; uses one up.
bool platApiNamedFailure(const char *name);

// A public call that Win32 lets fail. fails() tells whether an armed failure
// hits it; the call then fails in its own Win32 way.
class PlatApiCall {
public:
    explicit PlatApiCall(const char *name) noexcept : m_name(name), m_outermost(platApiDepth++ == 0)
    {
        if (platFailuresArmed.load(std::memory_order_relaxed) && m_outermost)
            m_chosen = platApiCountCall(name);
    }
    ~PlatApiCall() { --platApiDepth; }
    PlatApiCall(const PlatApiCall &) = delete;
    PlatApiCall &operator=(const PlatApiCall &) = delete;

    // True when the call must fail: chosen as the n-th call, or armed by
    // name (asked where the call looks, so that a call refused earlier for
    // its arguments leaves a named failure armed). The answer does not change.
    bool fails() noexcept
    {
        if (!m_namedAsked && !m_chosen && m_outermost && platFailuresArmed.load(std::memory_order_relaxed))
            m_chosen = platApiNamedFailure(m_name);
        m_namedAsked = true;
        return m_chosen;
    }

    // True when a named failure narrowed by a condition (such as
    // "ChoosePixelFormat.single") is armed; the caller asks only when the
    // condition holds.
    bool failsAs(const char *narrowedName) noexcept
    {
        if (!m_chosen && m_outermost && platFailuresArmed.load(std::memory_order_relaxed))
            m_chosen = platApiNamedFailure(narrowedName);
        return m_chosen;
    }

private:
    const char *m_name;
    bool m_outermost;
    bool m_chosen = false;
    bool m_namedAsked = false;
};

// A public call without a failure mode: marks what it calls as the layer's own.
class PlatApiEntry {
public:
    PlatApiEntry() noexcept { ++platApiDepth; }
    ~PlatApiEntry() { --platApiDepth; }
    PlatApiEntry(const PlatApiEntry &) = delete;
    PlatApiEntry &operator=(const PlatApiEntry &) = delete;
};

// The program's code called by the layer (a window procedure, a callback):
// its calls count as the program's.
class PlatApiCallout {
public:
    PlatApiCallout() noexcept : m_saved(platApiDepth) { platApiDepth = 0; }
    ~PlatApiCallout() { platApiDepth = m_saved; }
    PlatApiCallout(const PlatApiCallout &) = delete;
    PlatApiCallout &operator=(const PlatApiCallout &) = delete;

private:
    int m_saved;
};

#endif
