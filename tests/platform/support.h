// Shared by the platform tests: the recording window and its fixture
// (common/recording.h), pumping the queue (common/queue.h), and the peer
// program for the cases between processes.
#ifndef PLATFORM_TEST_SUPPORT_H
#define PLATFORM_TEST_SUPPORT_H

#include <windows.h>
#include <w32test.h>
#include <w32testsupport.h>

#include <csignal>

#include <gtest/gtest.h>

#include "common/queue.h"
#include "common/recording.h"
#include "common/paths.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace plattest {

// The recording window and the queue pump of the shared test kit.
using testcommon::Answer;
using testcommon::kRecordingClass;
using testcommon::messagesOf;
using testcommon::Received;
using testcommon::recorded;
using testcommon::recordedOf;
using testcommon::recordingAnswer;

using testcommon::dispatchUntil;

// Dispatches what is queued now and what the display sends for a moment
// after (the quit request is dropped).
inline void drain()
{
    testcommon::dispatchFor(75);
}

// A fixture that creates recording windows and destroys them afterwards,
// with the failures it armed taken back.
class WindowTest : public testcommon::RecordingWindows {
protected:
    void TearDown() override
    {
        w32testResetFailures();
        RecordingWindows::TearDown();
    }
    // The X server's answers to the destroyed windows arrive a moment later.
    void settle() override { drain(); }
    // A captioned, sizable window whose outer rectangle is x, y, width, height.
    HWND create(int x = 100, int y = 50, int width = 520, int height = 411, const char *title = "Platform test",
                void *param = nullptr)
    {
        return createRecording(title, WS_OVERLAPPEDWINDOW, x, y, width, height, param);
    }
    HWND createShown()
    {
        HWND window = create();
        ShowWindow(window, SW_SHOWDEFAULT);
        return window;
    }
};

} // namespace plattest

#ifdef PLATFORM_PEER

#include "common/process.h"

#include <chrono>

namespace plattest {

// The peer program running as a separate process, its output read line by line.
class Peer {
public:
    // Starts the peer with `args`; without `display` it runs with no DISPLAY.
    explicit Peer(std::vector<std::string> args, bool display = true)
        : child_(withProgram(std::move(args)), options(display))
    {
    }
    ~Peer() { child_.stop(SIGTERM); }
    // The next line of standard output; empty at its end. While waiting the
    // layer's queue is pumped, so our own windows keep working.
    std::string line()
    {
        return child_.readLine(std::chrono::seconds(45), [] { drain(); }); // a bound against hanging
    }
    // Waits for the end; the exit code, and all of standard error.
    int wait(std::string *errors = nullptr)
    {
        if (!child_.waitFor(std::chrono::seconds(120)))
            child_.stop(SIGKILL);
        if (errors)
            *errors += child_.err();
        return child_.exitCode();
    }

private:
    // The peer's command line: the program, then `args`.
    static std::vector<std::string> withProgram(std::vector<std::string> args)
    {
        args.insert(args.begin(), testcommon::builtFile(PLATFORM_PEER));
        return args;
    }
    // Both streams captured; DISPLAY removed when the peer runs without one.
    static testcommon::ChildOptions options(bool display)
    {
        testcommon::ChildOptions options;
        if (!display)
            options.environment.push_back("DISPLAY");
        return options;
    }

    testcommon::ChildProcess child_;
};

} // namespace plattest

#endif // PLATFORM_PEER

#endif
