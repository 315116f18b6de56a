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

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A private Xvfb, started with a free display number, that a case may kill.
class PrivateServer {
public:
    PrivateServer() : server_(command(), options())
    {
        // It names its display on standard output once it listens.
        std::string number = server_.readLine(std::chrono::seconds(20));
        if (!number.empty())
            name_ = ":" + number;
    }

    // The display's name; empty when the server did not start.
    const std::string &name() const { return name_; }
    // Ends the server at once, as a crash or a killed session would.
    void kill() { server_.stop(SIGKILL); }

private:
    static std::vector<std::string> command()
    {
        return {"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    }
    static testcommon::ChildOptions options()
    {
        testcommon::ChildOptions options;
        options.err = testcommon::Stream::Discard;
        return options;
    }

    testcommon::ChildProcess server_;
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

    testcommon::ChildOptions options;
    options.environment = {"DISPLAY=" + server.name(), "W32_ROOT=" + root.path().string()};
    options.err = testcommon::Stream::Discard;
    testcommon::ChildProcess host(
        {testcommon::builtFile(VOSPEN_HOST), "--announce", testcommon::builtFile(VOSPEN_LIBRARY), "KRRunning"},
        options);
    ASSERT_TRUE(host.started());

    // The box is up: the server goes away under it.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool shown = false;
    while (!(shown = boxShown(display)) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XCloseDisplay(display);
    server.kill();

    const bool ended = host.waitFor(std::chrono::seconds(30));
    const std::string printed = host.out();
    ASSERT_TRUE(shown) << "no message box appeared; the host printed: " << printed;
    ASSERT_TRUE(ended) << "the host hung after its display went away";
    ASSERT_EQ(host.signal(), 0) << "the host was ended by signal " << host.signal();
    EXPECT_EQ(host.exitCode(), 0) << "the host was ended; it printed: " << printed;
    // The call returned its answer (refused: the product runs), the host printed it last.
    EXPECT_EQ(printed, "calling KRRunning\n0\n");
}

} // namespace
