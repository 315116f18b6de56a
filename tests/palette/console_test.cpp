// The display-wide palette state without any display: the process keeps it
// itself and is the only program on its "display".
#include <w32test.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// No display means no window and no device context either; the system-palette
// calls need only some device-context handle, which they do not look into.
HDC anyDC()
{
    static int dc;
    return reinterpret_cast<HDC>(&dc);
}

TEST(PaletteWithoutDisplay, ElementColoursLiveInTheProcess)
{
    w32testResetDisplayColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    const INT element = COLOR_BTNFACE;
    const COLORREF color = 0x02000000;
    ASSERT_TRUE(SetSysColors(1, &element, &color));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0x02000000u);
    w32testResetDisplayColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
}

TEST(PaletteWithoutDisplay, SystemPaletteOfTheSimulatedDisplayLivesInTheProcess)
{
    w32testSetPaletteDisplay(0, FALSE);
    EXPECT_EQ(SetSystemPaletteUse(anyDC(), SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_ERROR));
    w32testSetPaletteDisplay(8, TRUE);
    EXPECT_EQ(SetSystemPaletteUse(anyDC(), SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(SetSystemPaletteUse(anyDC(), SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_NOSTATIC));
    PALETTEENTRY entries[256] = {};
    ASSERT_EQ(GetSystemPaletteEntries(anyDC(), 0, 256, entries), 256u);
    EXPECT_EQ(entries[255].peRed, 255);
    // Selecting the display again starts its system palette afresh.
    w32testSetPaletteDisplay(8, TRUE);
    EXPECT_EQ(GetSystemPaletteUse(anyDC()), static_cast<UINT>(SYSPAL_STATIC));
    w32testSetPaletteDisplay(0, FALSE);
}

} // namespace

int main(int argc, char **argv)
{
    unsetenv("DISPLAY"); // whatever the caller's environment, there is none
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
