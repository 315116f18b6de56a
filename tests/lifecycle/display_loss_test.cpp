// The display going away under a host: an installer host has the library
// show a message box on a private X server, and the server is killed while
// the box is open. Xlib ends a process whose connection breaks; the library's
// copy of the layer must not let it end the host. The box returns as if
// cancelled, the call returns its result, and unloading the library frees
// the dead connection.
#include "common/process.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` with `extra` added to the environment, its standard output on
// `outFd` (when not -1) and its standard error discarded. The process id, or
// -1.
pid_t spawnProcess(const std::vector<std::string> &argv, const std::vector<std::string> &extra, int outFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment(extra);
    for (char **entry = environ; *entry; ++entry) {
        bool replaced = false;
        for (const std::string &mine : extra)
            replaced |= std::strncmp(*entry, mine.c_str(), mine.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(*entry);
    }
    std::vector<char *> args, env;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    for (std::string &entry : environment)
        env.push_back(entry.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits at most `seconds` for `pid` to end; its wait status, or -1 when it
// was still running (it is then killed).
int awaitExit(pid_t pid, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// A private Xvfb, started with a free display number, that a case may kill.
class PrivateServer {
public:
    PrivateServer()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char *argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~PrivateServer() { kill(); }
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // The display's name; empty when the server did not start.
    const std::string &name() const { return name_; }
    // Ends the server at once, as a crash or a killed session would.
    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A top-level window of this client titled `title`, shown.
Window showWindow(Display *display, const char *title)
{
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XStoreName(display, window, title);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// True when a top-level window of the display carries a message box's text.
bool boxShown(Display *display)
{
    const Atom text = XInternAtom(display, "W32_MESSAGEBOX_TEXT", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        int propertyCount = 0;
        Atom *properties = XListProperties(display, children[i], &propertyCount);
        for (int k = 0; k < propertyCount; ++k)
            found |= properties[k] == text;
        if (properties)
            XFree(properties);
    }
    if (children)
        XFree(children);
    return found;
}

TEST(DisplayLoss, AHostWhoseServerDiesWhileTheLibraryShowsABoxSurvivesTheCall)
{
    PrivateServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    testcommon::TempFolder root{"vospen-display-loss"};
    ASSERT_FALSE(root.path().empty());

    // The running product: KRRunning shows its message about it.
    Display *display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    showWindow(display, " - Kestrune");

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t host = spawnProcess(
        {testcommon::builtFile(VOSPEN_HOST), "--announce", testcommon::builtFile(VOSPEN_LIBRARY), "KRRunning"},
        {"DISPLAY=" + server.name(), "W32_ROOT=" + root.path().string()}, out[1]);
    close(out[1]);
    ASSERT_GT(host, 0);

    // The box is up: the server goes away under it.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool shown = false;
    while (!(shown = boxShown(display)) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XCloseDisplay(display);
    server.kill();

    const int status = awaitExit(host, 30);
    const std::string printed = testcommon::drain(out[0]);
    ASSERT_TRUE(shown) << "no message box appeared; the host printed: " << printed;
    ASSERT_NE(status, -1) << "the host hung after its display went away";
    ASSERT_TRUE(WIFEXITED(status)) << "the host was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the host was ended; it printed: " << printed;
    // The call returned its answer (refused: the product runs), the host printed it last.
    EXPECT_EQ(printed, "calling KRRunning\n0\n");
}

} // namespace
