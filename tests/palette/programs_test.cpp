// Whole programs on the simulated palette display, each in a process of its
// own: two toolkit programs contending for the static colours, and orbitview
// end to end, watched from outside as another program on the display would.
#include "child.h"
#include "support.h"
#include "common/window.h"
#include "common/paths.h"

#include <w32probe.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace palettetest;

namespace {

// Colour-change announcements that reached the observer window.
int g_colorChanges = 0;

LRESULT CALLBACK observerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCOLORCHANGE)
        ++g_colorChanges;
    return DefWindowProcA(window, message, wParam, lParam);
}

// A top-level window of the test that counts the announcements it gets.
HWND makeObserver()
{
    testcommon::registerTestClass("paletteObserver", observerProc);
    return CreateWindowExA(0, "paletteObserver", "palette observer", WS_OVERLAPPEDWINDOW, 300, 300, 32, 32, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Asks a palette program for its state until it answers `expected`.
bool programReaches(Child &program, const std::string &expected)
{
    return eventually(
        [&] {
            program.send("state");
            return program.readUntil("state") == expected;
        },
        300);
}

// The test's own window on the display and a temporary root shared with the
// programs it starts, on the 8-bit display whose formats need the whole
// system palette.
class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("W32_ROOT", root_.path().c_str(), 1); // for the programs started
        w32testSetPaletteDisplay(8, TRUE);
        w32testResetDisplayColors();
        observer_ = makeObserver();
        ASSERT_NE(observer_, nullptr);
        dc_ = GetDC(observer_);
        turn();
        g_colorChanges = 0;
        before_ = elementColors();
    }
    void TearDown() override
    {
        ReleaseDC(observer_, dc_);
        DestroyWindow(observer_);
        dispatchQueued();
        w32testSetPaletteDisplay(0, FALSE);
        w32testResetDisplayColors();
        unsetenv("W32_ROOT");
    }
    UINT paletteUse() { return GetSystemPaletteUse(dc_); }
    // `program` gets the static colours; ended, it leaves the desktop as it was.
    void expectGrabsThenLeavesTheDesktopAsItWas(Child &program)
    {
        EXPECT_EQ(program.readUntil("grabbed"), "grabbed");
        EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_NOSTATIC));
        EXPECT_TRUE(colorsTakenOver());
        program.send("quit");
        EXPECT_EQ(program.readUntil("closed"), "closed");
        EXPECT_EQ(program.wait(), 0);
        EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_STATIC));
        EXPECT_EQ(elementColors(), before_);
    }
    bool colorsTakenOver()
    {
        const std::vector<COLORREF> now = elementColors();
        for (int i = 0; i < 25; ++i)
            if (now[i] != takeoverColors[i])
                return false;
        return true;
    }

    TempRoot root_;
    HWND observer_ = nullptr;
    HDC dc_ = nullptr;
    std::vector<COLORREF> before_;
};

TEST_F(ProgramsTest, SecondProgramIsRefusedRetriesAndGetsTheColoursOnceTheFirstGivesThemBack)
{
    Child first({testcommon::builtFile(PALETTE_PROGRAM), "first"});
    const std::string opened = first.readLine();
    ASSERT_EQ(opened.substr(opened.find(" grabbed")), " grabbed=1 retry=0");
    EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_NOSTATIC));
    EXPECT_TRUE(colorsTakenOver());

    // The first goes to the background before the second starts, so that the
    // second's opening takes nothing from it: deactivated, the first gives
    // the colours back and, as nobody else wants them yet, takes them again.
    HWND elsewhere = w32testCreateForeignWindow("elsewhere", TRUE);
    ASSERT_TRUE(w32testGiveFocus(elsewhere));
    ASSERT_TRUE(programReaches(first, "state grabbed=1 active=0"));

    Child second({testcommon::builtFile(PALETTE_PROGRAM), "second"});
    const std::string refused = second.readLine();
    ASSERT_EQ(refused.substr(refused.find(" grabbed")), " grabbed=0 retry=1");
    EXPECT_TRUE(colorsTakenOver());

    first.send("quit");
    EXPECT_EQ(first.readUntil("closed"), "closed");
    EXPECT_EQ(first.wait(), 0);
    // The first's give-back announces the change: the second gets the colours now.
    expectGrabsThenLeavesTheDesktopAsItWas(second);
    w32testDestroyForeignWindow(elsewhere);
}

// ---- A holder that dies ----

// How a program holding the static colours goes without giving them back.
enum class HolderEnd { Killed, ConnectionLost };

struct HolderEndCase {
    const char *name;
    HolderEnd end;
};

const HolderEndCase kHolderEnds[] = {
    {"killed with SIGKILL", HolderEnd::Killed},
    {"its X connection lost", HolderEnd::ConnectionLost},
};

// Ends the holder the way the case says, and waits until it is gone.
void endHolder(Child &holder, HWND window, HolderEnd end)
{
    if (end == HolderEnd::Killed)
        holder.signal(SIGKILL);
    else
        ASSERT_TRUE(w32testCutConnectionOf(window));
    holder.wait();
}

// The user's colour for the "Window" element under "Control Panel\Colors".
constexpr COLORREF kUserWindowColor = RGB(1, 2, 3);

void setUserWindowColor()
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char value[] = "1 2 3";
    EXPECT_EQ(RegSetValueExA(key, "Window", 0, REG_SZ, reinterpret_cast<const BYTE *>(value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The holder dies with the colours taken: the next program on the display to
// look (here this test, as a desktop stays on the display) finds it gone and
// gives them back as the holder's give-back would: the user's colours where
// set, those of before the takeover elsewhere, announced once.
TEST_F(ProgramsTest, ColoursOfAHolderThatDiesComeBackToTheDesktop)
{
    setUserWindowColor();
    std::vector<COLORREF> expected = before_;
    expected[COLOR_WINDOW] = kUserWindowColor;
    for (const HolderEndCase &c : kHolderEnds) {
        SCOPED_TRACE(c.name);
        Child holder({testcommon::builtFile(PALETTE_PROGRAM), "holder", "fixed332"});
        const std::string opened = holder.readLine();
        ASSERT_NE(opened.find(" grabbed=1 retry=0"), std::string::npos) << opened;
        ASSERT_TRUE(colorsTakenOver());
        dispatchQueued();
        g_colorChanges = 0;

        endHolder(holder, openedWindow(opened), c.end);
        EXPECT_TRUE(eventually([&] { return paletteUse() == SYSPAL_STATIC; }));
        EXPECT_EQ(elementColors(), expected);
        EXPECT_TRUE(eventually([] { return g_colorChanges >= 1; }));
        dispatchQueued();
        EXPECT_EQ(g_colorChanges, 1);
        // Taken again by another program, given back by it: as before.
        SetSysColors(25, elementIndices, before_.data());
    }
}

// A program refused the colours waits without spinning (its queue empties,
// so it answers), and gets them once their holder dies: the X server tells
// it, with no other program of the layer looking.
TEST_F(ProgramsTest, AProgramWaitingForTheColoursGetsThemWhenTheirHolderDies)
{
    for (const HolderEndCase &c : kHolderEnds) {
        SCOPED_TRACE(c.name);
        Child first({testcommon::builtFile(PALETTE_PROGRAM), "first", "fixed332"});
        const std::string opened = first.readLine();
        ASSERT_NE(opened.find(" grabbed=1 retry=0"), std::string::npos) << opened;

        Child second({testcommon::builtFile(PALETTE_PROGRAM), "second", "fixed332"});
        ASSERT_TRUE(refusedAndWaiting(second));

        endHolder(first, openedWindow(opened), c.end);
        expectGrabsThenLeavesTheDesktopAsItWas(second);
        dispatchQueued();
    }
}

// ---- orbitview end to end ----

HWND g_found = nullptr;

BOOL CALLBACK findOrbitview(HWND window, LPARAM)
{
    char title[64];
    if (GetWindowTextA(window, title, sizeof title) > 0 && std::strcmp(title, "Raza DO DODEVA") == 0) {
        g_found = window;
        return FALSE;
    }
    return TRUE;
}

HWND orbitviewWindow()
{
    g_found = nullptr;
    EnumWindows(findOrbitview, 0);
    return g_found;
}

// A strip across the middle of the client area, where the rings turn.
std::vector<unsigned char> middleStrip(HWND window)
{
    std::vector<unsigned char> rgb(512 * 8 * 3);
    if (!w32probeReadClient(window, 0, 188, 512, 8, rgb.data()))
        rgb.clear();
    return rgb;
}

bool animates(HWND window)
{
    const std::vector<unsigned char> first = middleStrip(window);
    return !first.empty() && eventually([&] { return middleStrip(window) != first; }, 500);
}

TEST_F(ProgramsTest, OrbitviewTakesTheColoursWhileItRunsAndLeavesTheDesktopAsItWas)
{
    Child orbitview({testcommon::builtFile(ORBITVIEW)});
    HWND window = nullptr;
    ASSERT_TRUE(eventually([&] { return (window = orbitviewWindow()) != nullptr; }));
    ASSERT_TRUE(eventually([&] { return paletteUse() == SYSPAL_NOSTATIC && colorsTakenOver(); }));
    EXPECT_TRUE(animates(window));

    // Another window gets the focus: orbitview gives the colours back, and
    // takes them again at once since nobody else asks for them. Each change
    // is announced once to every top-level window, this test's included.
    g_colorChanges = 0;
    HWND elsewhere = w32testCreateForeignWindow("elsewhere", TRUE);
    w32testFocusWatchStart(window);
    ASSERT_TRUE(w32testGiveFocus(elsewhere));
    EXPECT_TRUE(eventually([] { return g_colorChanges >= 2; }));
    EXPECT_EQ(g_colorChanges, 2);
    EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_NOSTATIC));
    EXPECT_TRUE(colorsTakenOver());
    EXPECT_TRUE(animates(window));

    // Active again: it holds the colours already and goes on drawing.
    g_colorChanges = 0;
    ASSERT_TRUE(w32testGiveFocus(window));
    EXPECT_TRUE(animates(window));
    EXPECT_TRUE(colorsTakenOver());
    EXPECT_EQ(g_colorChanges, 0);
    char focus[8] = {};
    w32testFocusWatchStop(focus, sizeof focus);
    EXPECT_STREQ(focus, "oi"); // it lost the focus, then got it back

    // Closed from the window manager: the colours are the desktop's again.
    ASSERT_TRUE(w32probeCloseWindow(window));
    EXPECT_EQ(orbitview.wait(), 0);
    EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(elementColors(), before_);
    EXPECT_TRUE(eventually([] { return g_colorChanges >= 1; }));
    EXPECT_EQ(g_colorChanges, 1);
    w32testDestroyForeignWindow(elsewhere);
}

TEST_F(ProgramsTest, OrbitviewOnAnOrdinaryPaletteDisplayLeavesTheDesktopColoursAlone)
{
    w32testSetPaletteDisplay(8, FALSE);
    Child orbitview({testcommon::builtFile(ORBITVIEW)});
    HWND window = nullptr;
    ASSERT_TRUE(eventually([&] { return (window = orbitviewWindow()) != nullptr; }));
    // Its colour cube reaches the system palette: entry 165's colour included.
    ASSERT_TRUE(eventually([&] {
        PALETTEENTRY system[256];
        GetSystemPaletteEntries(dc_, 0, 256, system);
        for (const PALETTEENTRY &e : system)
            if (e.peRed == 200 && e.peGreen == 171 && e.peBlue == 191)
                return true;
        return false;
    }));
    EXPECT_TRUE(animates(window));
    EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(elementColors(), before_);
    ASSERT_TRUE(w32probeCloseWindow(window));
    EXPECT_EQ(orbitview.wait(), 0);
    EXPECT_EQ(g_colorChanges, 0);
}

} // namespace
