// Our windows as the X server and other clients see them: the X window
// behind each, what desktop tools read of it, and the changes other programs
// (a window manager, the user) make through the X server; other programs'
// windows asked through it; the failure switch. What Win32 states of
// windows alone is in tests/conformance (window, message_order, handle).
#include "support.h"

#include <w32probe.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <sstream>

using namespace plattest;

namespace {

// Another client of the display, as a window manager or desktop tool is.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    Display *get() const { return display_; }
    std::string text(HWND window, const char *property, const char *type)
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        std::string value;
        if (XGetWindowProperty(display_, xid(window), XInternAtom(display_, property, False), 0, 4096, False,
                               XInternAtom(display_, type, False), &actual, &format, &count, &after,
                               &data) == Success &&
            data)
            value.assign(reinterpret_cast<char *>(data), count);
        if (data)
            XFree(data);
        return value;
    }
    static Window xid(HWND window) { return static_cast<Window>(reinterpret_cast<uintptr_t>(window)); }

private:
    Display *display_;
};

// Watches a window of another program, through a connection of its own, for
// its destruction: the server destroys a program's windows once it has seen
// the program's connection close, which may be after the program has ended.
class DestroyWatch {
public:
    explicit DestroyWatch(HWND window) : xid_(OtherClient::xid(window))
    {
        Display *display = client_.get();
        if (!display)
            return;
        XSelectInput(display, xid_, StructureNotifyMask);
        XWindowAttributes attributes;
        gone_ = !XGetWindowAttributes(display, xid_, &attributes);
    }
    // Waits (bounded) until the server has destroyed the window; false when
    // it still has not.
    bool wait()
    {
        Display *display = client_.get();
        for (int turn = 0; display && !gone_ && turn < 1000; ++turn) { // a bound, not a timing
            XEvent event;
            if (XCheckTypedWindowEvent(display, xid_, DestroyNotify, &event)) {
                gone_ = true;
                break;
            }
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return gone_;
    }

private:
    OtherClient client_;
    Window xid_;
    bool gone_ = false;
};

using Messages = std::vector<UINT>;

using CreateTest = WindowTest;

TEST_F(CreateTest, TheXWindowIsTheClientAreaWhereTheFrameLeavesIt)
{
    RECT outer{200, 120, 200 + 512, 120 + 384};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = create(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWDEFAULT);

    OtherClient other;
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(other.get(), OtherClient::xid(window), &attributes));
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(other.get(), OtherClient::xid(window), DefaultRootWindow(other.get()), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 120);
    EXPECT_EQ(attributes.width, 512);
    EXPECT_EQ(attributes.height, 384);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), DisplayWidth(other.get(), 0));
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), DisplayHeight(other.get(), 0));
}

TEST_F(CreateTest, DesktopToolsSeeTitleAndClass)
{
    HWND window = create(10, 10, 300, 200, "Raza DO DODEVA \xE9");
    ASSERT_NE(window, nullptr);
    OtherClient other;
    EXPECT_EQ(other.text(window, "WM_NAME", "STRING"), "Raza DO DODEVA \xE9");
    EXPECT_EQ(other.text(window, "_NET_WM_NAME", "UTF8_STRING"), "Raza DO DODEVA \xC3\xA9");
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(other.get(), OtherClient::xid(window), &hint));
    EXPECT_STREQ(hint.res_class, kRecordingClass);
    XFree(hint.res_name);
    XFree(hint.res_class);
}

TEST_F(CreateTest, ShowingMapsTheWindowAndGivesItTheXFocus)
{
    HWND window = create();
    ShowWindow(window, SW_SHOWDEFAULT);
    OtherClient other;
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(other.get(), OtherClient::xid(window), &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(other.get(), &focus, &revert);
    EXPECT_EQ(focus, OtherClient::xid(window));
}

TEST_F(CreateTest, DestroyingTakesTheXWindowAwayForEveryProgram)
{
    HWND window = createShown();
    ASSERT_TRUE(DestroyWindow(window));
    OtherClient other;
    XWindowAttributes attributes;
    EXPECT_FALSE(XGetWindowAttributes(other.get(), OtherClient::xid(window), &attributes));
}

// Without a window manager the layer hides a minimised window itself; the
// server's late report of that hiding must not count as a second minimising
// once the window is back.
TEST_F(CreateTest, MinimisingWithoutAWindowManagerUnmapsAndRestoringMapsAgain)
{
    HWND window = createShown();
    OtherClient other;
    XWindowAttributes attributes;
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(XGetWindowAttributes(other.get(), OtherClient::xid(window), &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    ShowWindow(window, SW_RESTORE);
    ASSERT_TRUE(XGetWindowAttributes(other.get(), OtherClient::xid(window), &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    recorded().clear();
    drain();
    EXPECT_TRUE(recordedOf(window, WM_SIZE).empty()) << "the server's reports are old news";
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 512);
}

TEST_F(CreateTest, CloseFromTheWindowManagerArrivesAsWmClose)
{
    HWND window = createShown();
    OtherClient other;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = OtherClient::xid(window);
    event.xclient.message_type = XInternAtom(other.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(other.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(other.get(), OtherClient::xid(window), False, NoEventMask, &event);
    XSync(other.get(), False);

    ASSERT_TRUE(dispatchUntil([&] { return !recordedOf(window, WM_NCDESTROY).empty(); }));
    // The default handling of WM_CLOSE destroys the window. On a palette
    // screen the window being activated is asked for its palette as well.
    Messages expected{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,   WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS, WM_SIZE,
                      WM_MOVE,     WM_CLOSE,      WM_ACTIVATE, WM_KILLFOCUS,  WM_DESTROY,  WM_NCDESTROY};
    if (w32probePaletteScreen())
        expected.insert(expected.begin() + 5, WM_QUERYNEWPALETTE);
    EXPECT_EQ(messagesOf(window, {WM_PAINT, WM_ERASEBKGND}), expected);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(CreateTest, ResizeAndMoveByAnotherProgramAreSentAtOnce)
{
    HWND window = createShown();
    drain();
    recorded().clear();
    // Paint without validating, so that the redraw the resize asks for stays visible.
    recordingAnswer() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
        result = 0;
        return message == WM_PAINT;
    };
    OtherClient other;
    XMoveResizeWindow(other.get(), OtherClient::xid(window), -100, 40, 300, 200);
    XSync(other.get(), False);
    ASSERT_TRUE(dispatchUntil([&] { return !recordedOf(window, WM_MOVE).empty(); }));
    auto sizes = recordedOf(window, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(300, 200));
    // A position left of the screen travels as an unsigned 16-bit half.
    EXPECT_EQ(LOWORD(recordedOf(window, WM_MOVE)[0].lParam), 65436);
    EXPECT_EQ(HIWORD(recordedOf(window, WM_MOVE)[0].lParam), 40);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300);
    // The class asks for a whole redraw on resizing.
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(CreateTest, FocusTakenByAnotherProgramDeactivatesAndComesBack)
{
    HWND window = createShown();
    HWND foreign = w32testCreateForeignWindow("Another program", TRUE);
    drain();
    recorded().clear();
    OtherClient other;
    XSetInputFocus(other.get(), OtherClient::xid(foreign), RevertToParent, CurrentTime);
    XSync(other.get(), False);
    ASSERT_TRUE(dispatchUntil([&] { return !recordedOf(window, WM_KILLFOCUS).empty(); }));
    EXPECT_EQ(recordedOf(window, WM_ACTIVATE).at(0).wParam, MAKEWPARAM(WA_INACTIVE, 0));
    EXPECT_EQ(GetFocus(), nullptr);

    recorded().clear();
    XSetInputFocus(other.get(), OtherClient::xid(window), RevertToParent, CurrentTime);
    XSync(other.get(), False);
    ASSERT_TRUE(dispatchUntil([&] { return !recordedOf(window, WM_SETFOCUS).empty(); }));
    EXPECT_EQ(recordedOf(window, WM_ACTIVATE).at(0).wParam, MAKEWPARAM(WA_ACTIVE, 0));
    EXPECT_EQ(GetFocus(), window);
    w32testDestroyForeignWindow(foreign);
}

TEST_F(CreateTest, AWindowManagersFrameReplacesTheSimulatedOne)
{
    HWND window = createShown();
    OtherClient other;
    auto announce = [&](long left, long right, long top, long bottom) {
        long extents[4] = {left, right, top, bottom};
        XChangeProperty(other.get(), OtherClient::xid(window), XInternAtom(other.get(), "_NET_FRAME_EXTENTS", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(extents), 4);
        XSync(other.get(), False);
    };
    int frame = GetSystemMetrics(SM_CXFRAME), bottom = GetSystemMetrics(SM_CYFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    RECT simulated{0, 0, 0, 0};
    AdjustWindowRect(&simulated, WS_OVERLAPPEDWINDOW, FALSE);
    announce(2, 2, 30, 2);
    ASSERT_TRUE(dispatchUntil([] { return GetSystemMetrics(SM_CXFRAME) == 2; }));
    EXPECT_EQ(GetSystemMetrics(SM_CYFRAME), 2);
    EXPECT_NE(GetSystemMetrics(SM_CYCAPTION), caption);
    RECT outer{0, 0, 100, 100}, placed{}, client{};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(outer.left, -2);
    EXPECT_EQ(outer.top, -30);
    EXPECT_EQ(outer.bottom, 102);
    GetWindowRect(window, &placed);
    GetClientRect(window, &client);
    EXPECT_EQ(placed.bottom - placed.top, client.bottom + 32);

    // Back to the numbers the other cases expect.
    announce(frame, frame, -simulated.top, bottom);
    ASSERT_TRUE(dispatchUntil([&] { return GetSystemMetrics(SM_CXFRAME) == frame; }));
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), caption);
}

TEST_F(CreateTest, ForegroundMovesToAnotherProgramsWindowAndBack)
{
    HWND window = createShown();
    HWND foreign = w32testCreateForeignWindow("Installer", TRUE);
    recorded().clear();
    EXPECT_TRUE(SetForegroundWindow(foreign));
    EXPECT_EQ(GetForegroundWindow(), foreign);
    EXPECT_EQ(recordedOf(window, WM_ACTIVATE).at(0).wParam, MAKEWPARAM(WA_INACTIVE, 0));
    OtherClient other;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(other.get(), &focus, &revert);
    EXPECT_EQ(focus, OtherClient::xid(foreign));

    EXPECT_TRUE(SetForegroundWindow(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    w32testDestroyForeignWindow(foreign);
    EXPECT_FALSE(SetForegroundWindow(foreign));
}

// A window procedure may destroy its window in the middle of the layer's
// own work, here a resize that another program made; nothing may touch the
// window afterwards.
TEST_F(CreateTest, WindowDestroyedByItsProcedureDuringAnotherProgramsResizeStaysDestroyed)
{
    HWND window = createShown();
    drain();
    recordingAnswer() = [](HWND w, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message == WM_SIZE && IsWindow(w))
            DestroyWindow(w);
        return false;
    };
    OtherClient other;
    XMoveResizeWindow(other.get(), OtherClient::xid(window), 10, 10, 222, 111);
    XSync(other.get(), False);
    ASSERT_TRUE(dispatchUntil([&] { return !IsWindow(window); }));
    EXPECT_EQ(recordedOf(window, WM_NCDESTROY).size(), 1u);
    EXPECT_EQ(recordedOf(window, WM_MOVE).size(), 1u); // the first showing's: none after the end
}

// The rectangles of another program's window, asked through the X server.
struct ForeignRects {
    RECT outer{}, client{};
    DWORD outerError = 0, clientError = 0;
};

ForeignRects rectsOf(HWND window)
{
    ForeignRects got;
    SetLastError(0);
    if (!GetWindowRect(window, &got.outer))
        got.outerError = GetLastError();
    SetLastError(0);
    if (!GetClientRect(window, &got.client))
        got.clientError = GetLastError();
    return got;
}

std::vector<long> corners(const RECT &rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// A window the peer program made, in the style of the case.
class PeerRectsTest : public WindowTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(PeerRectsTest, BothProcessesReportTheSameRectangles)
{
    Peer peer({"rects", std::to_string(GetParam())});
    std::istringstream line(peer.line());
    unsigned long id = 0;
    long left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    ASSERT_TRUE(line >> id >> left >> top >> right >> bottom >> width >> height);
    HWND theirs = reinterpret_cast<HWND>(static_cast<uintptr_t>(id));

    ForeignRects got = rectsOf(theirs);
    EXPECT_EQ(got.outerError, 0u);
    EXPECT_EQ(got.clientError, 0u);
    EXPECT_EQ(corners(got.outer), (std::vector<long>{left, top, right, bottom}));
    EXPECT_EQ(corners(got.client), (std::vector<long>{0, 0, width, height}));
    // Without a window manager the window is where its program asked for it.
    EXPECT_EQ(corners(got.outer), (std::vector<long>{70, 60, 370, 260}));
    // The client size is the X window's, as the server reports it.
    OtherClient other;
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(other.get(), OtherClient::xid(theirs), &attributes));
    EXPECT_EQ(attributes.width, width);
    EXPECT_EQ(attributes.height, height);

    // Once its program has ended (and the server has taken its windows
    // away) the handle is stale.
    DestroyWatch watch(theirs);
    ASSERT_TRUE(PostMessageA(theirs, WM_USER, 0, 0));
    EXPECT_EQ(peer.wait(), 0);
    ASSERT_TRUE(watch.wait());
    got = rectsOf(theirs);
    EXPECT_EQ(got.outerError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(got.clientError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

INSTANTIATE_TEST_SUITE_P(Styles, PeerRectsTest,
                         ::testing::Values(DWORD{WS_OVERLAPPEDWINDOW}, DWORD{WS_POPUP | WS_CAPTION | WS_SYSMENU},
                                           DWORD{WS_POPUP | WS_BORDER}, DWORD{WS_POPUP}));

using ForeignRectsTest = WindowTest;

TEST_F(ForeignRectsTest, AnotherClientsWindowHasTheServersGeometryAndItsManagersFrame)
{
    HWND theirs = w32testCreateForeignWindow("Foreign", TRUE);
    ASSERT_NE(theirs, nullptr);
    OtherClient other;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    ASSERT_TRUE(XGetWindowAttributes(other.get(), OtherClient::xid(theirs), &attributes));
    ASSERT_TRUE(XTranslateCoordinates(other.get(), OtherClient::xid(theirs), DefaultRootWindow(other.get()), 0, 0, &x,
                                      &y, &child));
    ForeignRects got = rectsOf(theirs);
    EXPECT_EQ(corners(got.outer), (std::vector<long>{x, y, x + attributes.width, y + attributes.height}));
    EXPECT_EQ(corners(got.client), (std::vector<long>{0, 0, attributes.width, attributes.height}));

    // A frame a window manager announces for it is part of its rectangle.
    long extents[4] = {2, 3, 20, 5};
    XChangeProperty(other.get(), OtherClient::xid(theirs), XInternAtom(other.get(), "_NET_FRAME_EXTENTS", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(extents), 4);
    XSync(other.get(), False);
    got = rectsOf(theirs);
    EXPECT_EQ(corners(got.outer),
              (std::vector<long>{x - 2, y - 20, x + attributes.width + 3, y + attributes.height + 5}));
    EXPECT_EQ(corners(got.client), (std::vector<long>{0, 0, attributes.width, attributes.height}));

    w32testDestroyForeignWindow(theirs);
    got = rectsOf(theirs);
    EXPECT_EQ(got.outerError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(got.clientError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Errors that reached the program's own Xlib error handler, by connection.
std::vector<Display *> g_programErrors;

int recordProgramError(Display *display, XErrorEvent *)
{
    g_programErrors.push_back(display);
    return 0;
}

TEST_F(ForeignRectsTest, TheLayersErrorsStayOnItsConnectionWhateverHandlerTheProgramSets)
{
    HWND ours = create();
    ASSERT_NE(ours, nullptr);
    HWND stale = w32testCreateForeignWindow("Gone", TRUE);
    w32testDestroyForeignWindow(stale);
    g_programErrors.clear();
    XErrorHandler previous = XSetErrorHandler(recordProgramError);

    // Calls on a stale window fail as on Win32, their X errors being the
    // layer's own business; a live window still succeeds.
    RECT rect{};
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(GetWindowRect(stale, &rect));
    EXPECT_FALSE(GetClientRect(stale, &rect));
    EXPECT_FALSE(SetForegroundWindow(stale));
    EXPECT_TRUE(IsWindow(ours));
    EXPECT_TRUE(GetWindowRect(ours, &rect));
    EXPECT_TRUE(g_programErrors.empty()) << g_programErrors.size() << " reached the program";

    // An error of the program's own connection is the program's.
    OtherClient other;
    XMapWindow(other.get(), OtherClient::xid(stale));
    XSync(other.get(), False);
    XSetErrorHandler(previous);
    EXPECT_EQ(g_programErrors, std::vector<Display *>{other.get()});
}

// Each named operation can be made to fail once, and works again after.
struct FailureCase {
    const char *name;
};

class FailureTest : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ArmedFailureFailsOnceThenTheCallWorks)
{
    const std::string name = GetParam().name;
    w32testFailCalls(name.c_str(), 1);
    if (name == "RegisterClassA") {
        WNDCLASSA cls{};
        cls.lpfnWndProc = testcommon::recordingProcedure;
        cls.lpszClassName = "W32TestArmed";
        EXPECT_EQ(RegisterClassA(&cls), 0);
        EXPECT_NE(RegisterClassA(&cls), 0);
    } else if (name == "RegisterClassW") {
        WNDCLASSW cls{};
        cls.lpfnWndProc = testcommon::recordingProcedure;
        cls.lpszClassName = u"W32TestArmedWide";
        EXPECT_EQ(RegisterClassW(&cls), 0);
        EXPECT_NE(RegisterClassW(&cls), 0);
    } else if (name == "CreateWindowExA") {
        EXPECT_EQ(create(), nullptr);
        EXPECT_TRUE(recorded().empty()); // no window procedure call for a refused creation
        EXPECT_NE(create(), nullptr);
    } else if (name == "CreateWindowExW") {
        HWND failed = CreateWindowExW(0, u"TestRecorder", u"w", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                      nullptr, nullptr);
        EXPECT_EQ(failed, nullptr);
        HWND made = CreateWindowExW(0, u"TestRecorder", u"w", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
        EXPECT_NE(made, nullptr);
        DestroyWindow(made);
    } else if (name == "GetDC") {
        HWND window = create();
        EXPECT_EQ(GetDC(window), nullptr);
        EXPECT_NE(GetDC(window), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FailureTest,
                         ::testing::Values(FailureCase{"RegisterClassA"}, FailureCase{"RegisterClassW"},
                                           FailureCase{"CreateWindowExA"}, FailureCase{"CreateWindowExW"},
                                           FailureCase{"GetDC"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
