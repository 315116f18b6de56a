// The static-colour takeover and give-back on the simulated palette display,
// for a plain window standing in as the toolkit's: the colours saved and
// restored, the user's colours from the registry, 21 against 25 elements,
// one announcement per change, and a refusal queueing exactly one retry.
#include "child.h"
#include "support.h"
#include "common/paths.h"

#include <cstring>

using namespace palettetest;

namespace {

// Writes the user's colours under "Control Panel\Colors" of the current user.
class UserColors {
public:
    UserColors()
    {
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, &disposition),
                  ERROR_SUCCESS);
    }
    ~UserColors() { RegCloseKey(key_); }
    // A string value, stored with its terminating zero unless `terminated` is false.
    void text(const char *name, const std::string &value, bool terminated = true)
    {
        EXPECT_EQ(RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                 static_cast<DWORD>(value.size() + (terminated ? 1 : 0))),
                  ERROR_SUCCESS);
    }
    void number(const char *name, DWORD value)
    {
        EXPECT_EQ(RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value),
                  ERROR_SUCCESS);
    }

private:
    HKEY key_ = nullptr;
};

// A plain window and its device context stand in for the toolkit's, on the
// palette display whose formats ask for the whole system palette.
class TakeoverTest : public PaletteToolkitTest {
protected:
    void SetUp() override
    {
        PaletteToolkitTest::SetUp();
        w32testSetPaletteDisplay(8, TRUE);
        wtState.window = makePlainWindow("takeover test");
        ASSERT_NE(wtState.window, nullptr);
        wtState.dc = GetDC(wtState.window);
        wtState.systemPaletteMode = TRUE;
        dispatchQueued();
        // Distinct colours everywhere, so that a restored element is told
        // from one left alone.
        for (int i = 0; i < 25; ++i) {
            const INT element = i;
            const COLORREF color = RGB(i, 100 + i, 200);
            SetSysColors(1, &element, &color);
        }
        before_ = elementColors();
    }
    void TearDown() override
    {
        ReleaseDC(wtState.window, wtState.dc);
        DestroyWindow(wtState.window);
        wtState.window = nullptr;
        wtState.dc = nullptr;
        PaletteToolkitTest::TearDown();
    }
    UINT paletteUse() { return GetSystemPaletteUse(wtState.dc); }
    int announcements() { return takeQueued(wtState.window, WM_SYSCOLORCHANGE); }

    std::vector<COLORREF> before_;
};

TEST_F(TakeoverTest, TakeoverSavesReplacesAndAnnouncesOnce)
{
    EXPECT_EQ(wtTakeStaticColors(wtState.dc), 1);
    EXPECT_TRUE(wtState.staticsGrabbed);
    EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_NOSTATIC));
    const std::vector<COLORREF> now = elementColors();
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(wtState.savedColors[i], before_[i]) << "element " << i;
        EXPECT_EQ(now[i], takeoverColors[i]) << "element " << i;
    }
    EXPECT_EQ(now[COLOR_SCROLLBAR], 0x02FFFFFFu);
    EXPECT_EQ(now[COLOR_BACKGROUND], 0x02000000u);
    EXPECT_EQ(announcements(), 1);
    EXPECT_EQ(takeQueued(wtState.window, WM_USER), 0);
}

TEST_F(TakeoverTest, TakeoverWhileHeldAndGiveBackWhileFreeDoNothing)
{
    w32testRecordPaletteCalls(TRUE);
    EXPECT_EQ(wtGiveBackStaticColors(wtState.dc), 0);
    EXPECT_EQ(recordedCalls(), "");
    EXPECT_EQ(announcements(), 0);

    ASSERT_EQ(wtTakeStaticColors(wtState.dc), 1);
    announcements();
    w32testRecordPaletteCalls(TRUE);
    EXPECT_EQ(wtTakeStaticColors(wtState.dc), 1);
    EXPECT_EQ(recordedCalls(), "");
    EXPECT_EQ(announcements(), 0);
}

TEST_F(TakeoverTest, GiveBackRestoresTheSavedColoursWhenTheUserHasNone)
{
    ASSERT_EQ(wtTakeStaticColors(wtState.dc), 1);
    announcements();
    COLORREF untouched[25];
    std::memcpy(untouched, wtState.savedColors, sizeof untouched);
    EXPECT_EQ(wtReadUserColors(wtState.savedColors, 25), 0); // no such key
    EXPECT_EQ(std::memcmp(untouched, wtState.savedColors, sizeof untouched), 0);

    w32testRecordPaletteCalls(TRUE);
    EXPECT_EQ(wtGiveBackStaticColors(wtState.dc), 1);
    // Colours first, the system palette's use after.
    EXPECT_EQ(recordedCalls(), "SetSysColors(25)\nSetSystemPaletteUse(SYSPAL_STATIC)\n");
    EXPECT_FALSE(wtState.staticsGrabbed);
    EXPECT_EQ(paletteUse(), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(elementColors(), before_);
    EXPECT_EQ(announcements(), 1);
}

TEST_F(TakeoverTest, GiveBackTakesTheUsersColoursFromTheRegistry)
{
    UserColors user;
    user.text("Scrollbar", "255 0 0");
    user.text("Background", "300 0 0");                        // only the low 8 bits count
    user.text("activetitle", "1 2 3");                         // names ignore letter case
    user.text("InactiveTitle", "4 5 6", false);                // stored without its zero
    user.number("Menu", 0x00FF00FF);                           // not a string
    user.text("Window", std::string(64, '7'), false);          // leaves no room for its zero
    user.text("WindowFrame", "8 9 10" + std::string(57, ' ')); // 64 bytes with its zero: fits
    user.text("MenuText", std::string(70, '1'));               // too long
    ASSERT_EQ(wtTakeStaticColors(wtState.dc), 1);
    ASSERT_EQ(wtGiveBackStaticColors(wtState.dc), 1);

    const std::vector<COLORREF> now = elementColors();
    EXPECT_EQ(now[COLOR_SCROLLBAR], 0x000000FFu);
    EXPECT_EQ(now[COLOR_BACKGROUND], 44u);
    EXPECT_EQ(now[COLOR_ACTIVECAPTION], RGB(1, 2, 3));
    EXPECT_EQ(now[COLOR_INACTIVECAPTION], RGB(4, 5, 6));
    EXPECT_EQ(now[COLOR_MENU], before_[COLOR_MENU]);
    EXPECT_EQ(now[COLOR_WINDOW], before_[COLOR_WINDOW]);
    EXPECT_EQ(now[COLOR_WINDOWFRAME], RGB(8, 9, 10));
    EXPECT_EQ(now[COLOR_MENUTEXT], before_[COLOR_MENUTEXT]);
    for (int i = COLOR_WINDOWTEXT; i < 25; ++i)
        EXPECT_EQ(now[i], before_[i]) << "element " << i;
}

TEST_F(TakeoverTest, TwentyOneElementsLeaveTheLastFourAlone)
{
    UserColors user;
    user.text("ButtonHilight", "20 20 20");  // element 20: read
    user.text("ButtonDkShadow", "21 21 21"); // element 21: not read
    wtState.systemColorCount = 21;
    for (COLORREF &saved : wtState.savedColors)
        saved = 0xABCDEF;
    w32testRecordPaletteCalls(TRUE);
    ASSERT_EQ(wtTakeStaticColors(wtState.dc), 1);
    std::vector<COLORREF> now = elementColors();
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(now[i], i < 21 ? takeoverColors[i] : before_[i]) << "element " << i;
        EXPECT_EQ(wtState.savedColors[i], i < 21 ? before_[i] : 0xABCDEFu) << "element " << i;
    }
    ASSERT_EQ(wtGiveBackStaticColors(wtState.dc), 1);
    EXPECT_EQ(recordedCalls(), "SetSystemPaletteUse(SYSPAL_NOSTATIC)\nSetSysColors(21)\n"
                               "SetSysColors(21)\nSetSystemPaletteUse(SYSPAL_STATIC)\n");
    now = elementColors();
    EXPECT_EQ(now[20], RGB(20, 20, 20));
    for (int i = 21; i < 25; ++i)
        EXPECT_EQ(now[i], before_[i]) << "element " << i;
    EXPECT_EQ(wtState.savedColors[21], 0xABCDEFu);

    COLORREF colors[25];
    for (COLORREF &c : colors)
        c = 7;
    EXPECT_EQ(wtReadUserColors(colors, 21), 1);
    EXPECT_EQ(colors[20], RGB(20, 20, 20));
    EXPECT_EQ(colors[21], 7u);
}

TEST_F(TakeoverTest, RefusalChangesNothingAndLeavesExactlyOneRetryQueued)
{
    // Another program holds the static colours, and lives on.
    Child holder({testcommon::builtFile(PALETTE_PROBE), "hold", "2"});
    holder.send("go");
    ASSERT_EQ(holder.readLine(), "1");
    ASSERT_EQ(holder.readUntil("window=").rfind("window=", 0), 0u);

    COLORREF saved[25];
    std::memcpy(saved, wtState.savedColors, sizeof saved);
    EXPECT_EQ(wtTakeStaticColors(wtState.dc), 0);
    EXPECT_EQ(wtTakeStaticColors(wtState.dc), 0);
    EXPECT_FALSE(wtState.staticsGrabbed);
    EXPECT_EQ(elementColors(), before_);
    EXPECT_EQ(std::memcmp(saved, wtState.savedColors, sizeof saved), 0);
    EXPECT_EQ(announcements(), 0);
    EXPECT_EQ(takeQueued(wtState.window, WM_USER), 1);

    // Once the holder gives them back (here: the display's use is reset),
    // the next attempt gets them.
    ASSERT_EQ(SetSystemPaletteUse(wtState.dc, SYSPAL_STATIC), static_cast<UINT>(SYSPAL_NOSTATIC));
    EXPECT_EQ(wtTakeStaticColors(wtState.dc), 1);
    EXPECT_EQ(takeQueued(wtState.window, WM_USER), 0);
}

} // namespace
