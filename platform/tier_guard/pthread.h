// Stands in for the host header of the same name in the Win32 tier's include
// path: that tier reaches the host only through its drivers.
// Quirk of libstdc++: its thread support (bits/gthr-posix.h, behind <mutex>,
// <thread> and <condition_variable>) includes <pthread.h> itself. That one
// inclusion, made inside gthr-posix.h before pthread.h has been read, goes
// through to the host's header; any other stops, before or after it.
#if defined(_GLIBCXX_GCC_GTHR_POSIX_H) && !defined(_PTHREAD_H)
#include_next <pthread.h>
#else
#error "a Win32-tier file includes a host header: call the driver instead"
#endif
