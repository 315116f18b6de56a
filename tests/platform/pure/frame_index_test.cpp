// GL's conversion of an RGB frame into 3-3-2 indices, against GL's own
// definitions: the nearest level with dithering off, and with it on a
// choice between the two levels around the exact one whose mean over each
// 4x4 block is that exact level.
#include "pure/frame_index.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// GL's conversion of a component c to n bits: round(c * (2^n - 1)).
int glNearestLevel(int value, int bits)
{
    return static_cast<int>(std::lround(value / 255.0 * ((1 << bits) - 1)));
}

double exactLevel(int value, int bits)
{
    return value / 255.0 * ((1 << bits) - 1);
}

TEST(FrameIndex, TheNearestLevelIsGlsRoundingOfEveryValue)
{
    for (int bits : {3, 2})
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(pureNearestLevel(v, bits), glNearestLevel(v, bits)) << "value " << v << ", " << bits << " bits";
    // Dark components do not darken nor bright ones brighten, and the values
    // next to a midpoint fall on their own sides of it.
    const struct {
        int value, bits, level;
    } cases[] = {
        {26, 3, 1},              // 0.1: level 1, not 0
        {230, 3, 6},             // 0.9: level 6, not 7
        {18, 3, 0},  {19, 3, 1}, // 0.494 and 0.522 of a level
        {42, 2, 0},  {43, 2, 1}, // 0.494 and 0.506
        {0, 3, 0},   {255, 3, 7}, {255, 2, 3}, {128, 2, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pureNearestLevel(c.value, c.bits), c.level) << "value " << c.value;
}

TEST(FrameIndex, DitheringChoosesTheLevelBelowOrAboveAndExactLevelsStay)
{
    for (int bits : {3, 2})
        for (int v = 0; v < 256; ++v)
            for (int y = 0; y < kPureDitherSize; ++y)
                for (int x = 0; x < kPureDitherSize; ++x) {
                    const double exact = exactLevel(v, bits);
                    const int level = pureDitheredLevel(v, bits, x, y);
                    ASSERT_TRUE(level == std::floor(exact) || level == std::ceil(exact))
                        << "value " << v << ", " << bits << " bits at " << x << "," << y;
                }
    // Black, white and, in two bits, 85 and 170 are levels of their own.
    for (int y = 0; y < kPureDitherSize; ++y)
        for (int x = 0; x < kPureDitherSize; ++x) {
            EXPECT_EQ(pureDitheredLevel(0, 3, x, y), 0);
            EXPECT_EQ(pureDitheredLevel(255, 3, x, y), 7);
            EXPECT_EQ(pureDitheredLevel(85, 2, x, y), 1);
            EXPECT_EQ(pureDitheredLevel(170, 2, x, y), 2);
        }
}

// Any 4x4 block, wherever it starts, averages to the exact level, and the
// pattern repeats every 4 pixels.
TEST(FrameIndex, EveryFourByFourBlockAveragesToTheExactLevel)
{
    for (int bits : {3, 2})
        for (int v = 0; v < 256; ++v)
            for (int top : {0, 1, 3, 6})
                for (int left : {0, 2, 5}) {
                    int sum = 0;
                    for (int y = top; y < top + kPureDitherSize; ++y)
                        for (int x = left; x < left + kPureDitherSize; ++x) {
                            sum += pureDitheredLevel(v, bits, x, y);
                            ASSERT_EQ(pureDitheredLevel(v, bits, x + 4, y + 8), pureDitheredLevel(v, bits, x, y));
                        }
                    ASSERT_NEAR(sum / 16.0, exactLevel(v, bits), 1.0 / 32 + 1e-9)
                        << "value " << v << ", " << bits << " bits, block at " << left << "," << top;
                }
}

TEST(FrameIndex, AnIndexPacksTheThreeLevels)
{
    EXPECT_EQ(pureFrameIndex(255, 0, 0, false, 0, 0), 7);
    EXPECT_EQ(pureFrameIndex(0, 255, 0, false, 0, 0), 7 << 3);
    EXPECT_EQ(pureFrameIndex(0, 0, 255, false, 0, 0), 3 << 6);
    EXPECT_EQ(pureFrameIndex(140, 140, 0, false, 0, 0), 4 | 4 << 3);
    for (int y = 0; y < kPureDitherSize; ++y)
        for (int x = 0; x < kPureDitherSize; ++x)
            EXPECT_EQ(pureFrameIndex(100, 30, 230, true, x, y), pureDitheredLevel(100, 3, x, y) |
                                                                    pureDitheredLevel(30, 3, x, y) << 3 |
                                                                    pureDitheredLevel(230, 2, x, y) << 6);
}

// The frame loop's tables give every value at every cell the index the
// arithmetic gives.
TEST(FrameIndex, TheTablesHoldTheArithmeticsShares)
{
    const PureFrameIndexTables &tables = pureFrameIndexTables();
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(tables.nearest.red[v] | tables.nearest.green[v] | tables.nearest.blue[v],
                  pureFrameIndex(v, v, v, false, 0, 0));
        for (int cell = 0; cell < kPureDitherCells; ++cell) {
            const int x = cell % kPureDitherSize, y = cell / kPureDitherSize;
            const PureIndexParts &parts = tables.dithered[cell];
            ASSERT_EQ(parts.red[v], pureFrameIndex(v, 0, 0, true, x, y)) << v << " cell " << cell;
            ASSERT_EQ(parts.green[v], pureFrameIndex(0, v, 0, true, x, y)) << v << " cell " << cell;
            ASSERT_EQ(parts.blue[v], pureFrameIndex(0, 0, v, true, x, y)) << v << " cell " << cell;
        }
    }
}

} // namespace
