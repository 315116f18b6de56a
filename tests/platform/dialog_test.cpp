// MessageBoxA as a real modal X11 dialog, closed by the answerer as a user
// would: what it shows, its owner, its modal loop, and the console fallback.
#include "support.h"

#include <X11/Xlib.h>

using namespace plattest;

namespace {

using MessageBoxTest = WindowTest;

TEST_F(MessageBoxTest, ShowsCaptionTextAndOwnerAndAnswersOk)
{
    HWND owner = createShown();
    w32testBoxAnswererStart();
    int answer = MessageBoxA(owner, "First line\nsecond line\n", "Error", MB_OK);
    int second = MessageBoxA(nullptr, "No owner", "Warning", MB_OK | MB_ICONWARNING);
    W32TestBox boxes[4];
    int count = w32testBoxAnswererStop(boxes, 4);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(second, IDOK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(boxes[0].caption, "Error");
    EXPECT_STREQ(boxes[0].text, "First line\nsecond line\n");
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_STREQ(boxes[1].caption, "Warning");
    EXPECT_EQ(boxes[1].owner, nullptr);
    // The owner is active again once the box has gone.
    EXPECT_EQ(GetFocus(), owner);
}

TEST_F(MessageBoxTest, ModalLoopKeepsPaintingAndLeavesTheQuitRequest)
{
    HWND window = createShown();
    drain();
    seen().clear();
    InvalidateRect(window, nullptr, FALSE);
    PostMessageA(window, WM_USER + 2, 0, 0);
    PostQuitMessage(3);
    w32testBoxAnswererStart();
    MessageBoxA(window, "Painting goes on", "Error", MB_OK);
    W32TestBox box;
    EXPECT_EQ(w32testBoxAnswererStop(&box, 1), 1);
    // Dispatched inside the box's loop: nothing else ran the queue.
    EXPECT_FALSE(seenOf(window, WM_PAINT).empty());
    EXPECT_FALSE(seenOf(window, WM_USER + 2).empty());
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageBoxTest, TheBoxIsATransientWindowTitledWithTheCaption)
{
    HWND owner = createShown();
    w32testBoxAnswererStart();
    // Look at the box from outside while it is open: the owner's paint runs
    // inside the box's modal loop.
    std::string title;
    Window transientFor = 0;
    override() = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message != WM_PAINT || !title.empty())
            return false;
        Display *other = XOpenDisplay(nullptr);
        Window root = DefaultRootWindow(other), parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(other, root, &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            char *name = nullptr;
            if (XFetchName(other, children[i], &name) && name) {
                if (std::string(name) == "Caption of the box") {
                    title = name;
                    XGetTransientForHint(other, children[i], &transientFor);
                }
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        XCloseDisplay(other);
        return false;
    };
    InvalidateRect(owner, nullptr, FALSE);
    MessageBoxA(owner, "Text", "Caption of the box", MB_OK);
    w32testBoxAnswererStop(nullptr, 0);
    EXPECT_EQ(title, "Caption of the box");
    EXPECT_EQ(transientFor, static_cast<Window>(reinterpret_cast<uintptr_t>(owner)));
}

TEST_F(MessageBoxTest, AnOwnerThatIsNoWindowFailsWithoutABox)
{
    HWND stale = create();
    ASSERT_TRUE(DestroyWindow(stale));
    HWND gone = w32testCreateForeignWindow("Gone", FALSE);
    ASSERT_NE(gone, nullptr);
    w32testDestroyForeignWindow(gone);
    std::vector<HWND> owners = {stale, gone, reinterpret_cast<HWND>(uintptr_t{0x1FFFFFF0}),
                                reinterpret_cast<HWND>(uintptr_t{0xDEADBEEF})};
    w32testBoxAnswererStart();
    for (HWND owner : owners) {
        SetLastError(0);
        EXPECT_EQ(MessageBoxA(owner, "Text", "Not shown", MB_OK), 0) << owner;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << owner;
    }
    // A box without an owner still appears, so the answerer was watching.
    EXPECT_EQ(MessageBoxA(nullptr, "Text", "Shown", MB_OK), IDOK);
    W32TestBox boxes[8];
    int count = w32testBoxAnswererStop(boxes, 8);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(boxes[0].caption, "Shown");
}

TEST(MessageBoxConsoleTest, WithoutADisplayTheBoxGoesToStandardError)
{
    Peer peer({"box", "Install Error", "Could not copy\nthe file"}, false);
    std::string answer = peer.line();
    std::string errors;
    EXPECT_EQ(peer.wait(&errors), 0);
    EXPECT_EQ(answer, std::to_string(IDOK));
    EXPECT_NE(errors.find("Install Error"), std::string::npos);
    EXPECT_NE(errors.find("Could not copy\nthe file"), std::string::npos);
}

} // namespace

namespace {

// How the user closes the box: a key, or a click on OK.
struct CloseCase {
    const char *name;
    UINT key; // 0: click on the button
};

class MessageBoxCloseTest : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

// The box's outer rectangle on the screen, found by its title.
bool findBox(const char *title, int &x, int &y, int &width, int &height)
{
    Display *other = XOpenDisplay(nullptr);
    Window root = DefaultRootWindow(other), parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    XQueryTree(other, root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(other, children[i], &name) && name) {
            if (std::string(name) == title) {
                XWindowAttributes attributes;
                XGetWindowAttributes(other, children[i], &attributes);
                x = attributes.x;
                y = attributes.y;
                width = attributes.width;
                height = attributes.height;
                found = attributes.map_state == IsViewable;
            }
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    XCloseDisplay(other);
    return found;
}

TEST_P(MessageBoxCloseTest, UserClosesTheBox)
{
    HWND owner = createShown();
    drain();
    const CloseCase &how = GetParam();
    bool acted = false;
    // The owner's paint runs inside the box's modal loop: act as the user then.
    override() = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT &) {
        int x, y, width, height;
        if (message != WM_PAINT || acted || !findBox("Close me", x, y, width, height))
            return false;
        acted = true;
        if (how.key) {
            w32testTapKey(how.key);
        } else {
            w32testMoveMouse(x + width / 2, y + height - 16 - 13); // the OK button's middle
            w32testButton(1, TRUE);
            w32testButton(1, FALSE);
        }
        return false;
    };
    // Keep a paint pending until the user has acted.
    std::function<void()> invalidate = [&] { InvalidateRect(owner, nullptr, FALSE); };
    invalidate();
    auto previous = override();
    override() = [&, previous](HWND w, UINT message, WPARAM wp, LPARAM lp, LRESULT &result) {
        bool handled = previous(w, message, wp, lp, result);
        if (message == WM_PAINT && !acted)
            invalidate();
        return handled;
    };
    EXPECT_EQ(MessageBoxA(owner, "Text", "Close me", MB_OK), IDOK);
    EXPECT_TRUE(acted);
}

INSTANTIATE_TEST_SUITE_P(Ways, MessageBoxCloseTest,
                         ::testing::Values(CloseCase{"Return", VK_RETURN},
                                           CloseCase{"Escape", VK_ESCAPE},
                                           CloseCase{"Space", VK_SPACE}, CloseCase{"Click", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
