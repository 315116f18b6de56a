// GoogleTest's Notification for MinGW's win32-threads runtime. GoogleTest
// builds that class from std::mutex and std::condition_variable, which this
// runtime lacks; here it is the same class on a Win32 event. Force-included
// in the cross build only, with GTEST_HAS_NOTIFICATION_ telling GoogleTest
// that the class is there.
#ifndef TESTS_CONFORMANCE_MINGW_NOTIFICATION_H
#define TESTS_CONFORMANCE_MINGW_NOTIFICATION_H

#include <windows.h>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification &) = delete;
    Notification &operator=(const Notification &) = delete;

    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

} // namespace internal
} // namespace testing

#endif
