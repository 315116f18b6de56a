// Window classes and top-level windows: registration, creation and its
// refusal, rectangles against AdjustWindowRect and the metrics, titles, and
// EnumWindows' view of our windows.
#include "conformance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using conformance::Received;
using conformance::recorded;
using conformance::recordedOf;
using conformance::recordingAnswer;

// A wide string from plain ASCII, in the width WCHAR has on each side.
std::basic_string<WCHAR> wide(const char *ascii)
{
    // Each char is widened by its value alone, with no code page conversion, so it holds only for
    // ASCII; the titles and names passed to it in this file are ASCII.
    std::basic_string<WCHAR> out;
    for (; *ascii; ++ascii)
        out += static_cast<WCHAR>(*ascii);
    return out;
}

// A class name as CreateWindowEx takes an atom.
LPCSTR atomName(ATOM atom)
{
    // The atom sits in the low word of the pointer value, in the MAKEINTATOM form. CreateWindowEx
    // treats such a value as an atom, not as a string address, because the upper bits are zero.
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom));
}

// The frame AdjustWindowRect puts around an empty client rectangle.
RECT frameOf(DWORD style, BOOL menu = FALSE)
{
    // Starting from an empty rectangle at the origin, AdjustWindowRect leaves left and top
    // negative by the frame's thickness on those sides. For example, left -8 means an 8-pixel
    // border on the left.
    RECT rect{0, 0, 0, 0};
    AdjustWindowRect(&rect, style, menu);
    return rect;
}

// Creates recording windows and destroys what is left of them afterwards.
class WindowTest : public conformance::RecordingWindows {
protected:
    // A captioned, sizable, hidden window whose outer rectangle is given.
    HWND create(int x, int y, int width, int height, const char *title = "Conformance",
                DWORD style = WS_OVERLAPPEDWINDOW)
    {
        // The four numbers give the outer window rectangle, so the client area is smaller by the
        // frame. Tests that need an exact client size work it out with AdjustWindowRect first.
        return createRecording(title, style, x, y, width, height);
    }
    // The fixed 300x200 window at 100,80 serves tests that look at messages, titles or listing
    // rather than geometry.
    HWND create(const char *title = "Conformance") { return create(100, 80, 300, 200, title); }
};

// ---- classes ----

TEST(WindowClass, ANameIsRegisteredOnceWhateverItsCaseOrWidth)
{
    std::string name = conformance::uniqueName("Twice");
    WNDCLASSA cls{};
    cls.lpfnWndProc = conformance::recordingProcedure;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = name.c_str();
    // RegisterClassA returns the class atom, or zero when it refuses.
    ASSERT_NE(RegisterClassA(&cls), 0);

    // Clearing the last error first means the check below sees only the code this call set.
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&cls), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    std::string upper = name;
    // Only a to z are raised, so the new name differs from the registered one in ASCII case and
    // nothing else.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    cls.lpszClassName = upper.c_str();
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&cls), 0) << "class names compare without regard to case";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    // The same raised name through the wide call must collide too, which shows that narrow and
    // wide registrations share one table of names.
    std::basic_string<WCHAR> wideUpper = wide(upper.c_str());
    WNDCLASSW wideClass{};
    wideClass.lpfnWndProc = conformance::recordingProcedure;
    wideClass.hInstance = GetModuleHandleA(nullptr);
    wideClass.lpszClassName = wideUpper.c_str();
    SetLastError(0);
    EXPECT_EQ(RegisterClassW(&wideClass), 0) << "one name space for both widths";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    // A fresh name shows that wide registration itself works, so the refusals above come from the
    // name alone.
    std::basic_string<WCHAR> fresh = wide(conformance::uniqueName("Wide").c_str());
    wideClass.lpszClassName = fresh.c_str();
    EXPECT_NE(RegisterClassW(&wideClass), 0);
}

TEST_F(WindowTest, AClassAtomNamesTheClassInEitherWidth)
{
    std::string name = conformance::uniqueName("Atom");
    WNDCLASSA cls{};
    cls.lpfnWndProc = conformance::recordingProcedure;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = name.c_str();
    ATOM atom = RegisterClassA(&cls);
    ASSERT_NE(atom, 0);

    // The atom stands in for the class name. WM_CREATE reaching the recording procedure shows that
    // the atom resolved to this class.
    HWND narrow = CreateWindowExA(0, atomName(atom), "By atom", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(narrow, nullptr);
    EXPECT_FALSE(recordedOf(narrow, WM_CREATE).empty()) << "the class's procedure runs";
    EXPECT_TRUE(DestroyWindow(narrow));

    std::basic_string<WCHAR> title = wide("By atom");
    // The same atom serves as a wide class name, since an atom carries no width.
    HWND wideWindow =
        CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom)), title.c_str(), WS_OVERLAPPEDWINDOW,
                        0, 0, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wideWindow, nullptr);
    EXPECT_FALSE(recordedOf(wideWindow, WM_CREATE).empty());
    EXPECT_TRUE(DestroyWindow(wideWindow));
}

// Creates a window of `className` in both widths; how many came back.
int createOfClass(const std::string &className)
{
    // Both calls are always made, even when the first fails, so the count reflects each width's
    // outcome; 0 means both were refused.
    std::basic_string<WCHAR> wideName = wide(className.c_str()), title = wide("x");
    HWND narrow = CreateWindowExA(0, className.c_str(), "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND wideWindow = CreateWindowExW(0, wideName.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
    // Each bool becomes 0 or 1 when added, so every window created adds one.
    return (narrow != nullptr) + (wideWindow != nullptr);
}

TEST_F(WindowTest, AnUnknownClassCreatesNoWindow)
{
    // An empty record shows that no message reached any recording procedure during either attempt.
    EXPECT_EQ(createOfClass(conformance::uniqueName("NoSuchClass")), 0);
    EXPECT_TRUE(recorded().empty()) << "no window procedure ran";
}

TEST_F(WindowTest, AnUnknownClassFailsWithCannotFindWndClass)
{
    WINE_DIFFERENCE("Wine's CreateWindowEx answers ERROR_CLASS_DOES_NOT_EXIST (1411) for a class "
                    "never registered; Win32 answers ERROR_CANNOT_FIND_WND_CLASS (1407)");
    std::string missing = conformance::uniqueName("NoSuchClass");
    std::basic_string<WCHAR> missingWide = wide(missing.c_str()), title = wide("x");
    // Each call gets its own cleared last error, so the second check cannot pass on the code left
    // by the first call.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, missing.c_str(), "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, missingWide.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

// ---- rectangles and metrics ----

// How AdjustWindowRect frames a style, in the metrics' terms.
struct FrameCase {
    // This is the label SCOPED_TRACE shows when a case fails.
    const char *name;
    DWORD style;
    BOOL menu;
    int side;   // added left and right
    int top;    // added above
    int bottom; // added below
};

// Checks AdjustWindowRect against each case, around a 512x384 client area.
void expectFrames(const std::vector<FrameCase> &cases)
{
    // The client rectangle is placed off the origin, at 200,120, to check that each edge moves
    // outward by its own amount. For example, side 8 expects left 192 and right 712 + 8 = 720.
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        RECT rect{200, 120, 200 + 512, 120 + 384};
        ASSERT_TRUE(AdjustWindowRect(&rect, c.style, c.menu));
        EXPECT_EQ(rect.left, 200 - c.side);
        EXPECT_EQ(rect.right, 200 + 512 + c.side);
        EXPECT_EQ(rect.top, 120 - c.top);
        EXPECT_EQ(rect.bottom, 120 + 384 + c.bottom);
    }
}

TEST(Metrics, AdjustWindowRectAddsBordersAndNothingForABarePopup)
{
    // Checking that the border is positive keeps the bordered case from expecting the same
    // unchanged rectangle as the bare one.
    int borderX = GetSystemMetrics(SM_CXBORDER), borderY = GetSystemMetrics(SM_CYBORDER);
    EXPECT_GT(borderX, 0);
    // A popup with neither border nor caption gets no frame, so all four offsets are zero.
    expectFrames({
        {"bare popup", WS_POPUP, FALSE, 0, 0, 0},
        {"bordered popup", WS_POPUP | WS_BORDER, FALSE, borderX, borderY, borderY},
    });
}

// Padding that newer Windows adds to every sizable frame; 0 where the
// metric is unknown (it came with Windows Vista).
constexpr int kPaddedBorderMetric = 92; // SM_CXPADDEDBORDER

TEST(Metrics, ACaptionedFrameIsTheFrameMetricsAndTheCaption)
{
    // The padding is added to both the horizontal and the vertical frame metric, because it widens
    // every side of a sizable frame.
    int padded = GetSystemMetrics(kPaddedBorderMetric);
    int sizableX = GetSystemMetrics(SM_CXFRAME) + padded;
    int sizableY = GetSystemMetrics(SM_CYFRAME) + padded;
    int fixedX = GetSystemMetrics(SM_CXDLGFRAME), fixedY = GetSystemMetrics(SM_CYDLGFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_GT(sizableX, 0);
    EXPECT_GT(fixedX, 0);
    EXPECT_GT(caption, 0);
    // The top edge adds the caption above the sizing frame, and a menu bar adds SM_CYMENU above
    // that. For example, frame 4, padding 4 and caption 23 expect a top of 31. The captioned popup
    // has no sizing frame, so it uses the dialog frame metrics instead.
    expectFrames({
        {"overlapped window", WS_OVERLAPPEDWINDOW, FALSE, sizableX, sizableY + caption, sizableY},
        {"with a menu bar", WS_OVERLAPPEDWINDOW, TRUE, sizableX, sizableY + caption + GetSystemMetrics(SM_CYMENU),
         sizableY},
        {"captioned popup", WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, fixedX, fixedY + caption, fixedY},
    });
}

TEST(Metrics, TheScreenHasASize)
{
    EXPECT_GE(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_GE(GetSystemMetrics(SM_CYSCREEN), 480);
}

// This is a round trip: a 512x384 client area goes through AdjustWindowRect, and creating the
// window at the resulting outer rectangle must give back exactly that client area.
TEST_F(WindowTest, AWindowMadeFromAdjustWindowRectHasTheClientAreaAskedFor)
{
    RECT outer{200, 120, 200 + 512, 120 + 384};
    ASSERT_TRUE(AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE));
    HWND window = create(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
    ASSERT_NE(window, nullptr);
    // The same checks run while the window is hidden and again after showing it and dispatching
    // what was queued, since showing runs sizing and activation.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (shown) {
            ShowWindow(window, SW_SHOWNORMAL);
            conformance::dispatchQueued();
        }
        // The client rectangle starts at -1 so that a call which succeeds without writing is
        // caught.
        RECT client{-1, -1, -1, -1}, placed{};
        ASSERT_TRUE(GetClientRect(window, &client));
        EXPECT_EQ(client.left, 0);
        EXPECT_EQ(client.top, 0);
        EXPECT_EQ(client.right, 512);
        EXPECT_EQ(client.bottom, 384);
        // No window manager of Win32 moves a window: it is where it was asked to be.
        ASSERT_TRUE(GetWindowRect(window, &placed));
        EXPECT_EQ(placed.left, outer.left);
        EXPECT_EQ(placed.top, outer.top);
        EXPECT_EQ(placed.right, outer.right);
        EXPECT_EQ(placed.bottom, outer.bottom);
    }
    // Creation reported the client area: its size, and its place on the screen.
    auto sizes = recordedOf(window, WM_SIZE);
    auto moves = recordedOf(window, WM_MOVE);
    ASSERT_FALSE(sizes.empty());
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(512, 384));
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(200, 120));
}

TEST_F(WindowTest, TheDefaultPositionIgnoresYAndKeepsTheSize)
{
    // With CW_USEDEFAULT as x, the y given is ignored. 999 would show up if y were honored, while
    // the width and height are still taken.
    HWND window = create(CW_USEDEFAULT, 999, 300, 200);
    ASSERT_NE(window, nullptr);
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(window, &placed));
    EXPECT_NE(placed.top, 999);
    EXPECT_EQ(placed.right - placed.left, 300);
    EXPECT_EQ(placed.bottom - placed.top, 200);
    EXPECT_GE(placed.left, 0);
    EXPECT_LT(placed.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GE(placed.top, 0);
    EXPECT_LT(placed.top, GetSystemMetrics(SM_CYSCREEN));
    // Its first showing names the client area's corner of that placement.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    conformance::dispatchQueued();
    // frame.left and frame.top are negative, so subtracting them moves from the outer corner
    // inward to the client corner. For example, outer left 100 with frame.left -8 gives 108.
    RECT frame = frameOf(WS_OVERLAPPEDWINDOW);
    auto moves = recordedOf(window, WM_MOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(placed.left - frame.left, placed.top - frame.top));
}

TEST_F(WindowTest, TheDefaultSizeFitsOnTheScreen)
{
    // A CW_USEDEFAULT width lets the system choose the size, and the height of 0 is ignored
    // alongside it.
    HWND window = create(CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
    ASSERT_NE(window, nullptr);
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(window, &placed));
    EXPECT_GT(placed.right - placed.left, 0);
    EXPECT_GT(placed.bottom - placed.top, 0);
    EXPECT_LE(placed.right - placed.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(placed.bottom - placed.top, GetSystemMetrics(SM_CYSCREEN));
}

// ---- refused and destroyed creation ----

TEST_F(WindowTest, ARefusedCreationDestroysTheWindowAndReturnsNull)
{
    // The hook answers only WM_CREATE, with -1, which CreateWindowEx takes as a refusal. For every
    // other message it returns false.
    recordingAnswer() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
        if (message != WM_CREATE)
            return false;
        result = -1;
        return true;
    };
    EXPECT_EQ(create(), nullptr);
    ASSERT_FALSE(recorded().empty());
    // The first recorded message is taken to belong to the attempted window, the only window this
    // test makes. Its handle stays comparable after the window is destroyed.
    HWND attempted = recorded().front().window;
    // Exactly one WM_NCDESTROY shows the teardown ran once.
    EXPECT_EQ(recordedOf(attempted, WM_NCDESTROY).size(), 1u);
    EXPECT_EQ(recorded().back().message, static_cast<UINT>(WM_NCDESTROY)) << "nothing after its end";
    EXPECT_FALSE(IsWindow(attempted));
}

TEST_F(WindowTest, ARefusedNcCreateReturnsNull)
{
    recordingAnswer() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
        if (message != WM_NCCREATE)
            return false;
        // Answering FALSE to WM_NCCREATE stops creation before WM_CREATE is sent, which the next
        // check requires.
        result = FALSE;
        return true;
    };
    EXPECT_EQ(create(), nullptr);
    ASSERT_FALSE(recorded().empty());
    HWND attempted = recorded().front().window;
    EXPECT_TRUE(recordedOf(attempted, WM_CREATE).empty());
    EXPECT_EQ(recorded().back().message, static_cast<UINT>(WM_NCDESTROY)) << "nothing after its end";
    EXPECT_FALSE(IsWindow(attempted));
}

// The message during which a window procedure destroys its own window.
struct FatalCase {
    const char *name;
    UINT message;
    bool duringCreation; // sent by CreateWindowEx, else by the first ShowWindow

    // gtest uses this to print a case by its name in failure output instead of its raw bytes.
    friend void PrintTo(const FatalCase &c, std::ostream *out) { *out << c.name; }
};

class DestroyedByItsProcedure : public WindowTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(DestroyedByItsProcedure, TheWindowStaysDestroyed)
{
    const FatalCase fatal = GetParam();
    bool destroyed = false;
    // The flag is captured by reference so the test can read it afterwards. It also keeps
    // DestroyWindow from being called a second time when the same message arrives again during
    // teardown.
    recordingAnswer() = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message == fatal.message && !destroyed) {
            destroyed = true;
            DestroyWindow(window);
        }
        return false;
    };
    HWND window = create();
    // The WM_CREATE case destroys the window inside CreateWindowEx, which then returns null. The
    // other cases need the window shown so that activation, focus and sizing messages are sent.
    if (fatal.duringCreation) {
        EXPECT_EQ(window, nullptr) << "no window comes back from its creation";
    } else {
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        conformance::dispatchQueued();
    }
    // Without this check, a message that never arrived would let the remaining checks pass on a
    // window that was never destroyed by its procedure.
    ASSERT_TRUE(destroyed);
    HWND made = recorded().front().window;
    EXPECT_FALSE(IsWindow(made));
    EXPECT_EQ(recordedOf(made, WM_NCDESTROY).size(), 1u);
    // Nothing reaches the window after its end.
    auto end = std::find_if(recorded().begin(), recorded().end(),
                            [made](const Received &r) { return r.window == made && r.message == WM_NCDESTROY; });
    EXPECT_EQ(std::count_if(end, recorded().end(), [made](const Received &r) { return r.window == made; }), 1);
}

// The last argument names each instance by its case, for example the suffix Size.
INSTANTIATE_TEST_SUITE_P(Messages, DestroyedByItsProcedure,
                         ::testing::Values(FatalCase{"Create", WM_CREATE, true},
                                           FatalCase{"ShowWindow", WM_SHOWWINDOW, false},
                                           FatalCase{"Activate", WM_ACTIVATE, false},
                                           FatalCase{"SetFocus", WM_SETFOCUS, false},
                                           FatalCase{"Size", WM_SIZE, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- titles ----

TEST_F(WindowTest, TheTitleComesBackThroughGetWindowTextAndWmGetText)
{
    // The title is 14 characters, so each read below expects 14.
    HWND window = create("Raza DO DODEVA");
    ASSERT_NE(window, nullptr);
    char text[64];
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 14);
    EXPECT_STREQ(text, "Raza DO DODEVA");
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 14);
    // Filling the buffer with # shows that WM_GETTEXT wrote its own terminator rather than leaving
    // what the earlier call wrote.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 14);
    EXPECT_STREQ(text, "Raza DO DODEVA");

    // WM_SETTEXT, handled by DefWindowProc, changes what both read.
    EXPECT_TRUE(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Kestrune Setup")));
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 14);
    EXPECT_STREQ(text, "Kestrune Setup");
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 14);
    EXPECT_STREQ(text, "Kestrune Setup");
}

TEST_F(WindowTest, GetWindowTextOfOurOwnWindowAsksItsProcedure)
{
    HWND window = create("Stored title");
    ASSERT_NE(window, nullptr);
    // The procedure now answers WM_GETTEXT with its own text, copying at most wParam - 1
    // characters plus a terminator. A matching read shows that GetWindowTextA asked the procedure
    // rather than reading the stored title.
    recordingAnswer() = [](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) {
        if (message != WM_GETTEXT)
            return false;
        const char answer[] = "Answered";
        // For example, a wParam of 32 allows 31 characters, so all 8 characters of the answer are
        // copied.
        size_t copied = std::min(sizeof answer - 1, static_cast<size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char *>(lParam), answer, copied);
        reinterpret_cast<char *>(lParam)[copied] = '\0';
        result = static_cast<LRESULT>(copied);
        return true;
    };
    // Clearing the record drops creation's messages, so the count covers only what GetWindowTextA
    // sends.
    recorded().clear();
    char text[32];
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 8);
    EXPECT_STREQ(text, "Answered");
    auto asked = recordedOf(window, WM_GETTEXT);
    ASSERT_EQ(asked.size(), 1u);
    // GetWindowTextA must pass the caller's buffer size through as wParam, unchanged.
    EXPECT_EQ(asked[0].wParam, sizeof text);
}

// One read of a title: the buffer size given and what must come back.
struct CutCase {
    int size;
    const char *expected;
};

TEST_F(WindowTest, GetWindowTextCutsTheTitleToTheBufferAndTerminatesIt)
{
    HWND window = create("Kestrune Setup");
    ASSERT_NE(window, nullptr);
    // Sizes count the terminator: 15 holds all 14 characters, 14 drops the last one, and 1 leaves
    // only the terminator.
    const CutCase cases[] = {
        {100, "Kestrune Setup"}, {15, "Kestrune Setup"}, {14, "Kestrune Setu"}, {5, "Kest"}, {2, "K"}, {1, ""}};
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[128];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetWindowTextA(window, buffer, c.size), static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(buffer, c.expected);
        // buffer[c.size] is the first byte outside the size given, so it must still hold the fill.
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
    char untouched = '#';
    // With a size of zero, nothing may be written at all, not even a terminator.
    EXPECT_EQ(GetWindowTextA(window, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

TEST_F(WindowTest, AWindowWithoutTitleGivesAnEmptyText)
{
    // A null title and an empty title must read back the same way.
    for (const char *title : {static_cast<const char *>(nullptr), ""}) {
        SCOPED_TRACE(title ? "empty title" : "no title");
        HWND window = create(title);
        ASSERT_NE(window, nullptr);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 0);
    }
}

// A title with one byte of 0x80..0x9F, where Windows-1252 differs from
// Latin-1 (0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined there): "A", the
// byte, "B".
std::string titleWith(int byte)
{
    // Converting to char keeps the byte's bit pattern for values above 0x7F.
    return std::string("A") + static_cast<char>(byte) + "B";
}

TEST_F(WindowTest, EveryAnsiByteOfATitleComesBackUnchanged)
{
    // Each byte takes both routes, the title given at creation and a later WM_SETTEXT over a
    // different title, and is then read back both ways.
    for (bool throughSetText : {false, true}) {
        for (int byte = 0x80; byte <= 0x9F; ++byte) {
            SCOPED_TRACE(std::string(throughSetText ? "WM_SETTEXT" : "creation") + " of byte " + std::to_string(byte));
            std::string title = titleWith(byte);
            HWND window = create(throughSetText ? "Before" : title.c_str());
            ASSERT_NE(window, nullptr);
            if (throughSetText) {
                ASSERT_TRUE(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str())));
            }
            char buffer[16] = {};
            EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 3);
            EXPECT_EQ(SendMessageA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 3);
            EXPECT_EQ(std::string(buffer), title) << "WM_GETTEXT";
            EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 3);
            EXPECT_EQ(std::string(buffer), title) << "GetWindowTextA";
            DestroyWindow(window);
        }
    }
}

// ---- EnumWindows ----

// Collects listed windows; stops after `limit` of them.
struct Listing {
    std::vector<HWND> seen;
    // SIZE_MAX means there is no limit.
    size_t limit = SIZE_MAX;

    static BOOL CALLBACK collect(HWND window, LPARAM param)
    {
        // The Listing reaches the callback through EnumWindows' LPARAM, so it must outlive the
        // call.
        Listing &listing = *reinterpret_cast<Listing *>(param);
        listing.seen.push_back(window);
        // Answering FALSE once `limit` windows are collected stops the enumeration, and
        // EnumWindows then returns FALSE as well.
        return listing.seen.size() < listing.limit ? TRUE : FALSE;
    }
    // Where `window` was listed; SIZE_MAX when it was not.
    size_t positionOf(HWND window) const
    {
        auto it = std::find(seen.begin(), seen.end(), window);
        return it == seen.end() ? SIZE_MAX : static_cast<size_t>(it - seen.begin());
    }
};

TEST_F(WindowTest, EnumWindowsListsOurHiddenWindowsNewestFirst)
{
    HWND first = create("First");
    HWND second = create("Second");
    HWND last = create("Last");
    ASSERT_TRUE(first && second && last);
    Listing listing;
    EXPECT_TRUE(EnumWindows(&Listing::collect, reinterpret_cast<LPARAM>(&listing)));
    // Positions are compared only among these three windows, since other top-level windows may be
    // listed between them.
    size_t atFirst = listing.positionOf(first), atSecond = listing.positionOf(second),
           atLast = listing.positionOf(last);
    ASSERT_NE(atFirst, SIZE_MAX) << "hidden windows are listed too";
    ASSERT_NE(atSecond, SIZE_MAX);
    ASSERT_NE(atLast, SIZE_MAX);
    // A new window goes on top of the others; the list starts at the top.
    EXPECT_LT(atLast, atSecond);
    EXPECT_LT(atSecond, atFirst);
    // A window must be listed exactly once, not once per visit.
    EXPECT_EQ(std::count(listing.seen.begin(), listing.seen.end(), first), 1);
}

TEST_F(WindowTest, EnumWindowsStopsWhenTheCallbackAnswersFalse)
{
    for (const char *title : {"One", "Two", "Three"})
        ASSERT_NE(create(title), nullptr);
    Listing listing;
    listing.limit = 2;
    // Three windows of our own ensure there are at least two to list, so the limit is reached and
    // the stop can be seen.
    EXPECT_FALSE(EnumWindows(&Listing::collect, reinterpret_cast<LPARAM>(&listing)));
    EXPECT_EQ(listing.seen.size(), 2u);
}

TEST_F(WindowTest, EnumWindowsNoLongerListsADestroyedWindow)
{
    HWND gone = create("Gone");
    ASSERT_NE(gone, nullptr);
    // After this, the handle is only compared against the listing, never used.
    ASSERT_TRUE(DestroyWindow(gone));
    Listing listing;
    EXPECT_TRUE(EnumWindows(&Listing::collect, reinterpret_cast<LPARAM>(&listing)));
    EXPECT_EQ(listing.positionOf(gone), SIZE_MAX);
}

} // namespace
