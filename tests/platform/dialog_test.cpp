// MessageBoxA as a real modal X11 dialog, closed by the answerer as a user
// would: what it shows, its owner, its modal loop, and the console fallback.
#include "support.h"

#include <w32probe.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>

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
    recorded().clear();
    InvalidateRect(window, nullptr, FALSE);
    PostMessageA(window, WM_USER + 2, 0, 0);
    PostQuitMessage(3);
    w32testBoxAnswererStart();
    MessageBoxA(window, "Painting goes on", "Error", MB_OK);
    W32TestBox box;
    EXPECT_EQ(w32testBoxAnswererStop(&box, 1), 1);
    // Dispatched inside the box's loop: nothing else ran the queue.
    EXPECT_FALSE(recordedOf(window, WM_PAINT).empty());
    EXPECT_FALSE(recordedOf(window, WM_USER + 2).empty());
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
    recordingAnswer() = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT &) {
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
    recordingAnswer() = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT &) {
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
    auto previous = recordingAnswer();
    recordingAnswer() = [&, previous](HWND w, UINT message, WPARAM wp, LPARAM lp, LRESULT &result) {
        bool handled = previous(w, message, wp, lp, result);
        if (message == WM_PAINT && !acted)
            invalidate();
        return handled;
    };
    EXPECT_EQ(MessageBoxA(owner, "Text", "Close me", MB_OK), IDOK);
    EXPECT_TRUE(acted);
}

INSTANTIATE_TEST_SUITE_P(Ways, MessageBoxCloseTest,
                         ::testing::Values(CloseCase{"Return", VK_RETURN}, CloseCase{"Escape", VK_ESCAPE},
                                           CloseCase{"Space", VK_SPACE}, CloseCase{"Click", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---- What the box shows on the screen: its icon, its title ----

// An RGB colour of the screen.
struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb &other) const { return r == other.r && g == other.g && b == other.b; }
};
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};
constexpr Rgb kIconColours[] = {kRed, kBlue, kYellow};

// The box's place on the screen: the icon's square, the text's first line,
// the button's row (the box's layout, counted from its top-left corner).
constexpr int kIconLeft = 16, kIconTop = 16, kIconSize = 32;
constexpr int kTextTop = 16, kTextRows = 12;
constexpr int kButtonRows = 16 + 26; // the bottom margin and the button

// The pixels of a box, with its size.
struct BoxPixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const
    {
        const unsigned char *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // How many pixels of `colour` lie in the rectangle.
    int count(Rgb colour, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(x, y) == colour;
        return n;
    }
    // The leftmost column from `x0` on with a black pixel in rows y0..y1; -1: none.
    int firstInk(int x0, int y0, int y1) const
    {
        for (int x = x0; x < width; ++x)
            for (int y = y0; y < y1; ++y)
                if (at(x, y) == Rgb{0, 0, 0})
                    return x;
        return -1;
    }
};

// The viewable message box at or below `window` (a window manager may frame
// it): the window that publishes a style; None when there is none.
Window openBox(Display *display, Window window, int depth = 2)
{
    Atom style = XInternAtom(display, "W32_MESSAGEBOX_STYLE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XWindowAttributes attributes;
    bool isBox = XGetWindowProperty(display, window, style, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                    &after, &data) == Success &&
                 type != None && XGetWindowAttributes(display, window, &attributes) &&
                 attributes.map_state == IsViewable;
    if (data)
        XFree(data);
    if (isBox)
        return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (depth > 0 && XQueryTree(display, window, &root, &parent, &children, &count))
        for (unsigned i = 0; i < count && found == None; ++i)
            found = openBox(display, children[i], depth - 1);
    if (children)
        XFree(children);
    return found;
}

// Shows a box owned by `owner` and, once the box is on the screen and drawn
// to its end (the ink of the OK button, drawn last, shows), hands `look` its
// window and pixels through a display connection of the test's own, then
// closes the box as the window manager's close does. `look` runs inside the
// box's modal loop (from the owner's paint, kept pending until then).
// False when the box never showed drawn.
bool lookAtBox(HWND owner, const char *text, const char *caption, UINT style,
               const std::function<void(Display *, Window, const BoxPixels &)> &look)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool looked = false, gaveUp = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    recordingAnswer() = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message != WM_PAINT || looked || gaveUp)
            return false;
        Window box = openBox(display, DefaultRootWindow(display));
        HWND boxHandle = reinterpret_cast<HWND>(static_cast<uintptr_t>(box));
        BoxPixels pixels;
        if (box != None && w32probeClientSize(boxHandle, &pixels.width, &pixels.height)) {
            pixels.rgb.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
            if (w32probeReadClient(boxHandle, 0, 0, pixels.width, pixels.height, pixels.rgb.data()) &&
                pixels.firstInk(0, pixels.height - kButtonRows, pixels.height) >= 0) {
                looked = true;
                look(display, box, pixels);
                w32probeCloseWindow(boxHandle);
                return false;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            gaveUp = true; // a guard against hanging: close what is there
            if (box != None)
                w32probeCloseWindow(boxHandle);
            return false;
        }
        InvalidateRect(window, nullptr, FALSE);
        return false;
    };
    InvalidateRect(owner, nullptr, FALSE);
    int answer = MessageBoxA(owner, text, caption, style);
    recordingAnswer() = nullptr;
    XCloseDisplay(display);
    return looked && answer == IDOK;
}

// True when the test's display is an 8-bit palette screen.
bool onPaletteScreen()
{
    return w32probePaletteScreen() != FALSE;
}

// A palette of 256 distinct colours realized in `window`'s DC: on a palette
// screen the window then shows through a colormap of its own, whose low
// cells differ from the default colormap's. Null on a true-colour screen.
HPALETTE realizeOwnPalette(HWND window)
{
    if (!onPaletteScreen())
        return nullptr;
    std::vector<char> record(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto *logical = reinterpret_cast<LOGPALETTE *>(record.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    for (int i = 0; i < 256; ++i)
        logical->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 77, PC_NOCOLLAPSE};
    HPALETTE palette = CreatePalette(logical);
    HDC dc = GetDC(window);
    SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    ReleaseDC(window, dc);
    return palette;
}

// The installed colormap's colours; empty on a true-colour screen.
std::vector<unsigned char> installedColours()
{
    std::vector<unsigned char> rgb(256 * 3);
    if (!w32probeInstalledColors(rgb.data()))
        rgb.clear();
    return rgb;
}

// Each icon style: what the answerer records, and the icon on the screen
// in its colour, in its place left of the text.
struct IconCase {
    const char *name;
    UINT style;
    const Rgb *colour; // null: no icon
};

TEST_F(MessageBoxTest, TheBoxShowsTheIconItsStyleNames)
{
    const IconCase cases[] = {
        {"Hand", MB_ICONHAND, &kRed},
        {"Question", MB_ICONQUESTION, &kBlue},
        {"Exclamation", MB_ICONEXCLAMATION, &kYellow},
        {"Asterisk", MB_ICONASTERISK, &kBlue},
        // Bits beyond the icon's leave it alone, and are recorded as passed.
        {"ErrorOnTopSystemModal", MB_ICONERROR | 0x00040000 /* MB_TOPMOST */ | 0x1000 /* MB_SYSTEMMODAL */, &kRed},
        {"None", MB_OK, nullptr},
        {"UserIcon", 0x80 /* MB_USERICON: no icon of its own without a module */, nullptr},
    };
    HWND owner = createShown();
    drain();
    // On a palette screen the owner shows its own colormap until the box comes.
    HPALETTE palette = realizeOwnPalette(owner);
    drain();
    // Each icon's square by its style's icon bits, for telling the glyphs apart.
    std::vector<std::pair<UINT, std::vector<Rgb>>> icons;
    for (const IconCase &c : cases) {
        SCOPED_TRACE(c.name);
        w32testBoxAnswererStart();
        EXPECT_EQ(MessageBoxA(nullptr, "Text", c.name, c.style), IDOK);
        W32TestBox recorded{};
        ASSERT_EQ(w32testBoxAnswererStop(&recorded, 1), 1);
        EXPECT_EQ(recorded.style, c.style);

        bool drawn = lookAtBox(owner, "Text", c.name, c.style, [&](Display *, Window, const BoxPixels &box) {
            ASSERT_GE(box.width, kIconLeft + kIconSize);
            ASSERT_GE(box.height, kIconTop + kIconSize);
            int inSquare = 0, everywhere = 0;
            for (const Rgb &colour : kIconColours) {
                everywhere += box.count(colour, 0, 0, box.width, box.height);
                if (c.colour && colour == *c.colour)
                    inSquare = box.count(colour, kIconLeft, kIconTop, kIconLeft + kIconSize, kIconTop + kIconSize);
            }
            // The text's first line: right of the icon, or at the margin.
            int textStart = box.firstInk(c.colour ? kIconLeft + kIconSize : 0, kTextTop, kTextTop + kTextRows);
            if (c.colour) {
                // Most of the square (a disc, a triangle, less the glyph), and nothing elsewhere.
                EXPECT_GT(inSquare, kIconSize * kIconSize / 3);
                EXPECT_EQ(everywhere, inSquare) << "icon colours outside the icon";
                EXPECT_GE(textStart, kIconLeft + kIconSize + 16);
                std::vector<Rgb> square;
                for (int y = kIconTop; y < kIconTop + kIconSize; ++y)
                    for (int x = kIconLeft; x < kIconLeft + kIconSize; ++x)
                        square.push_back(box.at(x, y));
                icons.emplace_back(c.style & MB_ICONMASK, square);
            } else {
                EXPECT_EQ(everywhere, 0) << "an icon colour in a box without an icon";
                EXPECT_GE(textStart, kIconLeft);
                EXPECT_LT(textStart, kIconLeft + 4) << "the text stays right of an empty place";
            }
        });
        EXPECT_TRUE(drawn);
    }
    // One icon for one style, and each its own: the '?' and the 'i' share their disc.
    for (size_t i = 0; i < icons.size(); ++i) {
        for (size_t j = i + 1; j < icons.size(); ++j) {
            if (icons[i].first == icons[j].first)
                EXPECT_TRUE(icons[i].second == icons[j].second) << "icon 0x" << std::hex << icons[i].first;
            else
                EXPECT_FALSE(icons[i].second == icons[j].second)
                    << "icons 0x" << std::hex << icons[i].first << " and 0x" << icons[j].first << " look alike";
        }
    }
    if (palette)
        DeleteObject(palette);
}

// Display-element colours a box is drawn in: its face, its text and its
// button's label. None is black: the button's outline (the window frame's
// colour) stays black, and the text must not.
struct ElementColoursCase {
    const char *name;
    COLORREF face, text, buttonText;
};

// The box is drawn in the element colours of the moment: the face of a
// dialog, the window text's colour, the button text's colour on its label.
// On a palette screen the box's colours show through the installed colormap
// (the owner's own palette colormap would show them wrong), and the owner's
// colormap is installed again once the box is gone.
TEST_F(MessageBoxTest, TheBoxIsDrawnInTheDisplaysElementColours)
{
    const ElementColoursCase cases[] = {
        {"BlueFaceYellowText", RGB(0, 96, 160), RGB(255, 255, 0), RGB(255, 0, 255)},
        {"SandFaceGreenText", RGB(230, 200, 120), RGB(0, 100, 0), RGB(128, 0, 64)},
    };
    HWND owner = createShown();
    testcommon::dispatchQueued();
    HPALETTE palette = realizeOwnPalette(owner);
    testcommon::dispatchQueued();
    std::vector<unsigned char> ownerColours = installedColours();
    for (const ElementColoursCase &c : cases) {
        SCOPED_TRACE(c.name);
        const INT elements[] = {COLOR_BTNFACE, COLOR_WINDOWTEXT, COLOR_BTNTEXT};
        const COLORREF colours[] = {c.face, c.text, c.buttonText};
        ASSERT_TRUE(SetSysColors(3, elements, colours));
        auto rgb = [](COLORREF colour) { return Rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)}; };
        EXPECT_TRUE(lookAtBox(owner, "Coloured text", "Colours", MB_OK, [&](Display *, Window, const BoxPixels &box) {
            int buttonTop = box.height - kButtonRows;
            EXPECT_EQ(box.at(2, 2), rgb(c.face));
            EXPECT_GT(box.count(rgb(c.face), 0, 0, box.width, box.height), box.width * box.height / 2);
            EXPECT_GT(box.count(rgb(c.text), kIconLeft, kTextTop, box.width, kTextTop + kTextRows), 20)
                << "the text in the window text's colour";
            EXPECT_EQ(box.count(Rgb{0, 0, 0}, 0, 0, box.width, buttonTop), 0) << "black above the button";
            EXPECT_GT(box.count(rgb(c.buttonText), 0, buttonTop, box.width, box.height), 10)
                << "the button's label in the button text's colour";
            EXPECT_EQ(box.count(rgb(c.buttonText), 0, 0, box.width, buttonTop), 0);
        }));
        testcommon::dispatchQueued();
        EXPECT_EQ(installedColours(), ownerColours) << "the owner's colormap is given back";
    }
    w32testResetDisplayColors();
    DestroyWindow(owner);
    if (palette)
        DeleteObject(palette);
}

// A line no one could read whole (100,000 characters, with spaces and
// without) is wrapped and cut to fit the screen, as Win32 does: the box is
// drawn and answered, and no request too long for the server ends the
// process.
TEST_F(MessageBoxTest, AVeryLongLineIsWrappedWithinTheScreen)
{
    std::string words;
    while (words.size() < 100000)
        words += "wrap me ";
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"OneWord", std::string(100000, 'W')},
        {"Words", words},
    };
    HWND owner = createShown();
    drain();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w32testBoxAnswererStart();
        EXPECT_EQ(MessageBoxA(nullptr, c.text.c_str(), c.name, MB_OK), IDOK);
        W32TestBox recorded{};
        ASSERT_EQ(w32testBoxAnswererStop(&recorded, 1), 1);

        constexpr int kLineHeight = 13; // the box's font
        bool drawn =
            lookAtBox(owner, c.text.c_str(), c.name, MB_OK, [&](Display *display, Window, const BoxPixels &box) {
                int screen = DefaultScreen(display);
                EXPECT_LE(box.width, DisplayWidth(display, screen));
                EXPECT_LE(box.height, DisplayHeight(display, screen));
                // The text goes on in a second line, and a last one above the button.
                EXPECT_GE(box.firstInk(0, kTextTop + kLineHeight, kTextTop + kLineHeight + kTextRows), 0);
                EXPECT_GE(box.firstInk(0, box.height - kButtonRows - 16 - kLineHeight, box.height - kButtonRows - 16),
                          0);
            });
        EXPECT_TRUE(drawn);
    }
}

TEST_F(MessageBoxTest, HighAnsiTextIsUtf8OnTheDisplayAndAnsiToTheAnswerer)
{
    const char caption[] = "A\x80"
                           "B\xE9";
    const char text[] = "Price \x80 5\n\x93quoted\x94";
    const std::string captionUtf8 = "A\xE2\x82\xAC"
                                    "B\xC3\xA9";
    const std::string textUtf8 = "Price \xE2\x82\xAC 5\n\xE2\x80\x9Cquoted\xE2\x80\x9D";

    w32testBoxAnswererStart();
    EXPECT_EQ(MessageBoxA(nullptr, text, caption, MB_ICONASTERISK), IDOK);
    W32TestBox recorded{};
    ASSERT_EQ(w32testBoxAnswererStop(&recorded, 1), 1);
    EXPECT_STREQ(recorded.caption, caption);
    EXPECT_STREQ(recorded.text, text);

    // On the display: the title and what the box publishes are UTF-8.
    HWND owner = createShown();
    drain();
    std::string title, publishedCaption, publishedText;
    EXPECT_TRUE(lookAtBox(owner, text, caption, MB_OK, [&](Display *display, Window box, const BoxPixels &) {
        auto read = [&](const char *name) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            std::string value;
            if (XGetWindowProperty(display, box, XInternAtom(display, name, False), 0, 1024, False,
                                   XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                                   &data) == Success &&
                data && format == 8)
                value.assign(reinterpret_cast<char *>(data), items);
            if (data)
                XFree(data);
            return value;
        };
        title = read("_NET_WM_NAME");
        publishedCaption = read("W32_MESSAGEBOX_CAPTION");
        publishedText = read("W32_MESSAGEBOX_TEXT");
    }));
    EXPECT_EQ(title, captionUtf8);
    EXPECT_EQ(publishedCaption, captionUtf8);
    EXPECT_EQ(publishedText, textUtf8);
}

// A failed BOOL call reads the same on every channel: FALSE and the last error.
TEST(TraceResultTest, EveryChannelPrintsAFailureWithItsError)
{
    setenv("W32_DEBUG", "all", 1);
    Peer peer({"fail"}, true);
    unsetenv("W32_DEBUG");
    std::string errors;
    EXPECT_EQ(peer.wait(&errors), 0);
    for (const char *expected :
         {":msg: PostMessageA(0x7654321, WM_USER+0, 0, 0) = FALSE, error 1400",
          ":win: DestroyWindow(0x7654321) = FALSE, error 1400", ":gdi: DeleteObject(0x7654321) = FALSE, error ",
          ":file: DeleteFileA(\"C:\\\\no such folder\\\\no such file\") = FALSE, error 3"})
        EXPECT_NE(errors.find(expected), std::string::npos) << expected << "\n" << errors;
}

TEST(MessageBoxConsoleTest, TheCallIsTracedOnTheWinChannel)
{
    setenv("W32_DEBUG", "+win", 1);
    Peer peer({"box", "Install \x80rror", "Could not copy"}, false);
    unsetenv("W32_DEBUG");
    std::string answer = peer.line();
    std::string errors;
    EXPECT_EQ(peer.wait(&errors), 0);
    EXPECT_EQ(answer, std::to_string(IDOK));
    // Arguments and result on one line of the channel.
    EXPECT_NE(errors.find(":win: MessageBoxA((nil), \"Could not copy\", \"Install \\x80rror\", 0x0) = 1"),
              std::string::npos)
        << errors;
}

} // namespace
