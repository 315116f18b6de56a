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
    HWND create(int x = 100, int y = 50, int width = 520, int height = 411,
                const char *title = "Platform test", void *param = nullptr)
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
        args.insert(args.begin(), testcommon::builtFile(PLATFORM_PEER));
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
        if (posix_spawn(&pid_, testcommon::builtFile(PLATFORM_PEER), &actions, nullptr, argv.data(), envp.data()) != 0)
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
