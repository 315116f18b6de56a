// Whether this test program is built with AddressSanitizer: gcc names it by
// a macro, clang by a feature test. Under it, freed memory sits in quarantine
// and terabytes of address space are reserved up front, so checks of
// resident memory or address-space limits mean nothing there.
#ifndef TESTCOMMON_SANITIZERS_H
#define TESTCOMMON_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define TESTCOMMON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTCOMMON_ASAN 1
#endif
#endif

#endif
