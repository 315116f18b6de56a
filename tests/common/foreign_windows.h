// Windows of another client on the display, made by a test and destroyed at
// its end.
#ifndef TESTS_COMMON_FOREIGN_WINDOWS_H
#define TESTS_COMMON_FOREIGN_WINDOWS_H

#include <windows.h>
#include <w32testsupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace testcommon {

class ForeignWindows {
public:
    ForeignWindows() = default;
    ~ForeignWindows() { destroyAll(); }
    ForeignWindows(const ForeignWindows &) = delete;
    ForeignWindows &operator=(const ForeignWindows &) = delete;

    // Makes a window titled `title`, shown or not; fails the test without a display.
    HWND create(const char *title, BOOL mapped = TRUE)
    {
        HWND window = w32testCreateForeignWindow(title, mapped);
        EXPECT_NE(window, nullptr) << "no display?";
        windows_.push_back(window);
        return window;
    }

    // Destroys every window made so far.
    void destroyAll()
    {
        for (HWND window : windows_)
            w32testDestroyForeignWindow(window);
        windows_.clear();
    }

private:
    std::vector<HWND> windows_;
};

} // namespace testcommon

#endif
