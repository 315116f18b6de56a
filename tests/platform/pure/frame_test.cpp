// Frame arithmetic on its own: the frame each style gets, the metrics that
// describe it, a window manager's extents taken as the sizable frame, and
// the frame of another program's window.
#include "pure/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> sides(const PureFrame &frame)
{
    return {frame.left, frame.right, frame.top, frame.bottom};
}

struct StyleCase {
    DWORD style;
    bool menu;
    std::vector<int> expected; // left, right, top, bottom
};

TEST(FrameTest, EachStyleGetsTheClassicFrame)
{
    const StyleCase cases[] = {
        {WS_OVERLAPPEDWINDOW, false, {4, 4, 23, 4}},
        {WS_OVERLAPPEDWINDOW, true, {4, 4, 42, 4}},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, false, {3, 3, 22, 3}},
        {WS_POPUP | WS_DLGFRAME, false, {3, 3, 3, 3}},
        {WS_POPUP | WS_BORDER, false, {1, 1, 1, 1}},
        {WS_POPUP | WS_THICKFRAME, false, {4, 4, 4, 4}},
        {WS_POPUP, false, {0, 0, 0, 0}},
        {WS_POPUP, true, {0, 0, 19, 0}},
    };
    for (const StyleCase &c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(sides(pureFrameWith(c.style, c.menu, kPureSimulatedSizable)), c.expected);
    }
}

TEST(FrameTest, MetricsDescribeTheSizableFrame)
{
    // Whatever the sizable frame, the metrics add up to it, as on Win32: the
    // caption metric counts the border line below the caption.
    for (const PureFrame &sizable : {kPureSimulatedSizable, PureFrame{2, 2, 30, 6}}) {
        PureFrame frame = pureFrameWith(WS_OVERLAPPEDWINDOW, false, sizable);
        EXPECT_EQ(frame.left, pureSystemMetric(SM_CXFRAME, sizable, 0, 0));
        EXPECT_EQ(frame.bottom, pureSystemMetric(SM_CYFRAME, sizable, 0, 0));
        EXPECT_EQ(frame.top,
                  pureSystemMetric(SM_CYFRAME, sizable, 0, 0) + pureSystemMetric(SM_CYCAPTION, sizable, 0, 0));
    }
    EXPECT_EQ(pureSystemMetric(SM_CXSCREEN, kPureSimulatedSizable, 640, 480), 640);
    EXPECT_EQ(pureSystemMetric(SM_CYSCREEN, kPureSimulatedSizable, 640, 480), 480);
    EXPECT_EQ(pureSystemMetric(SM_CYMENU, kPureSimulatedSizable, 0, 0), 19);
    EXPECT_EQ(pureSystemMetric(-1, kPureSimulatedSizable, 640, 480), 0);
}

TEST(FrameTest, ManagersExtentsBecomeTheSizableFrame)
{
    // A caption taller than the bottom edge is kept; one that is not gets
    // the shared border line added.
    EXPECT_EQ(sides(pureSizableFromExtents({2, 3, 20, 5})), (std::vector<int>{2, 3, 20, 5}));
    EXPECT_EQ(sides(pureSizableFromExtents({1, 1, 1, 1})), (std::vector<int>{1, 1, 2, 1}));
}

TEST(FrameTest, AnotherProgramsWindowIsFramedAsItsOwnerFramesIt)
{
    PureFrame extents{2, 3, 20, 5};
    DWORD sizable = WS_OVERLAPPEDWINDOW, fixed = WS_POPUP | WS_CAPTION;
    // No window of the layer: the manager's extents, or nothing.
    EXPECT_EQ(sides(pureForeignFrame(nullptr, &extents)), (std::vector<int>{2, 3, 20, 5}));
    EXPECT_EQ(sides(pureForeignFrame(nullptr, nullptr)), (std::vector<int>{0, 0, 0, 0}));
    // A window of the layer: its style's frame, sized by the manager when sizable.
    EXPECT_EQ(sides(pureForeignFrame(&sizable, &extents)), (std::vector<int>{2, 3, 20, 5}));
    EXPECT_EQ(sides(pureForeignFrame(&sizable, nullptr)), (std::vector<int>{4, 4, 23, 4}));
    EXPECT_EQ(sides(pureForeignFrame(&fixed, &extents)), (std::vector<int>{3, 3, 22, 3}));
}

TEST(FrameTest, OuterRectangleSurroundsTheClient)
{
    RECT outer = pureOuterRect({10, 20, 110, 220}, PureFrame{4, 4, 23, 4});
    EXPECT_EQ(std::vector<long>({outer.left, outer.top, outer.right, outer.bottom}),
              std::vector<long>({6, -3, 114, 224}));
}

} // namespace
