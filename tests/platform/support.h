// Shared by the platform tests: a window class whose procedure records every
// message, windows that are cleaned up after each case, and pumping the
// queue (common/queue.h).
#ifndef PLATFORM_TEST_SUPPORT_H
#define PLATFORM_TEST_SUPPORT_H

#include <windows.h>
#include <w32test.h>
#include <w32testsupport.h>

#include <csignal>

#include <gtest/gtest.h>

#include "common/queue.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace plattest {

struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message the recording procedure received, in order.
inline std::vector<Seen> &seen()
{
    static std::vector<Seen> messages;
    return messages;
}

// Lets a case answer a message itself; returning true means handled with `result`.
using Override = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT &)>;
inline Override &override()
{
    static Override handler;
    return handler;
}

inline LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen().push_back({window, message, wParam, lParam});
    LRESULT result = 0;
    if (override() && override()(window, message, wParam, lParam, result))
        return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

inline const char *recorderClass()
{
    static bool registered = [] {
        WNDCLASSA cls{};
        cls.style = CS_HREDRAW | CS_VREDRAW;
        cls.lpfnWndProc = recordingProc;
        cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        cls.lpszClassName = "W32TestRecorder";
        return RegisterClassA(&cls) != 0;
    }();
    EXPECT_TRUE(registered);
    return "W32TestRecorder";
}

// The messages of one kind that `window` received.
inline std::vector<Seen> seenOf(HWND window, UINT message)
{
    std::vector<Seen> out;
    for (const Seen &s : seen())
        if (s.window == window && s.message == message)
            out.push_back(s);
    return out;
}

// The message numbers `window` received, in order, leaving out `ignore`.
inline std::vector<UINT> messagesOf(HWND window, std::vector<UINT> ignore = {})
{
    std::vector<UINT> out;
    for (const Seen &s : seen())
        if (s.window == window &&
            std::find(ignore.begin(), ignore.end(), s.message) == ignore.end())
            out.push_back(s.message);
    return out;
}

using testcommon::dispatchUntil;

// Dispatches what is queued now and what the display sends for a moment
// after (the quit request is dropped).
inline void drain()
{
    testcommon::dispatchFor(75);
}

// A fixture that creates recorder windows and destroys them afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorderClass();
        seen().clear();
        override() = nullptr;
    }
    void TearDown() override
    {
        override() = nullptr;
        w32testResetFailures();
        for (HWND window : windows_)
            if (IsWindow(window))
                DestroyWindow(window);
        drain();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        seen().clear();
    }
    // A captioned, sizable window whose outer rectangle is x, y, width, height.
    HWND create(int x = 100, int y = 50, int width = 520, int height = 411,
                const char *title = "Platform test", void *param = nullptr)
    {
        HWND window = CreateWindowExA(0, recorderClass(), title, WS_OVERLAPPEDWINDOW, x, y, width,
                                      height, nullptr, nullptr, GetModuleHandleA(nullptr), param);
        if (window)
            windows_.push_back(window);
        return window;
    }
    HWND createShown()
    {
        HWND window = create();
        ShowWindow(window, SW_SHOWDEFAULT);
        return window;
    }

private:
    std::vector<HWND> windows_;
};

} // namespace plattest


#ifdef PLATFORM_PEER

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace plattest {

// The peer program running as a separate process, its output read line by line.
class Peer {
public:
    // Starts the peer with `args`; without `display` it runs with no DISPLAY.
    explicit Peer(std::vector<std::string> args, bool display = true)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        args.insert(args.begin(), PLATFORM_PEER);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (display || std::string(*e).rfind("DISPLAY=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, PLATFORM_PEER, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Peer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    // The next line of standard output; empty at its end. While waiting the
    // layer's queue is pumped, so our own windows keep working.
    std::string line()
    {
        std::string text;
        char c;
        for (int waited = 0; waited < 500;) { // a bound against hanging, not a timing
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, 20) == 0) {
                drain();
                ++waited;
                continue;
            }
            if (read(out_, &c, 1) != 1 || c == '\n')
                return text;
            text += c;
        }
        return text;
    }
    // Waits for the end; the exit code, and all of standard error.
    int wait(std::string *errors = nullptr)
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        char buffer[256];
        ssize_t n;
        while (errors && (n = read(err_, buffer, sizeof buffer)) > 0)
            errors->append(buffer, static_cast<size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

} // namespace plattest

#endif // PLATFORM_PEER

#endif
