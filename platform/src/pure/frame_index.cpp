// GL's conversion of RGB frames into 3-3-2 indices: nearest levels and an
// ordered dither, as arithmetic and as the tables a frame loop looks up.
#include "pure/frame_index.h"

namespace {

// The 4x4 Bayer matrix: neighbouring thresholds lie far apart, so a mixed
// colour shows as a fine, even pattern.
constexpr int kBayer[kPureDitherSize][kPureDitherSize] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// floor(value / 255 * (2^bits - 1) + threshold / 32), in integers. No 8-bit
// value lies exactly midway between two levels (255 and 2^bits - 1 are both
// odd), so the nearest level (threshold 16) has no tie to break.
int pureLevelAt(int value, int bits, int threshold32)
{
    const int top = (1 << bits) - 1;
    return (32 * value * top + 255 * threshold32) / (255 * 32);
}

// The index shares of one threshold.
PureIndexParts pureIndexParts(int threshold32)
{
    PureIndexParts parts{};
    for (int v = 0; v < 256; ++v) {
        parts.red[v] = static_cast<uint8_t>(pureLevelAt(v, 3, threshold32));
        parts.green[v] = static_cast<uint8_t>(pureLevelAt(v, 3, threshold32) << 3);
        parts.blue[v] = static_cast<uint8_t>(pureLevelAt(v, 2, threshold32) << 6);
    }
    return parts;
}

// A rank's threshold in 32nds: the middle of its sixteenth, (2 rank + 1) / 32.
int pureThreshold32(int rank)
{
    return 2 * rank + 1;
}

} // namespace

int pureNearestLevel(int value, int bits)
{
    return pureLevelAt(value, bits, 16);
}

int pureDitherRank(int x, int y)
{
    return kBayer[y & (kPureDitherSize - 1)][x & (kPureDitherSize - 1)];
}

int pureDitheredLevel(int value, int bits, int x, int y)
{
    return pureLevelAt(value, bits, pureThreshold32(pureDitherRank(x, y)));
}

int pureFrameIndex(int red, int green, int blue, bool dither, int x, int y)
{
    const int threshold32 = dither ? pureThreshold32(pureDitherRank(x, y)) : 16;
    return pureLevelAt(red, 3, threshold32) | (pureLevelAt(green, 3, threshold32) << 3) |
           (pureLevelAt(blue, 2, threshold32) << 6);
}

const PureFrameIndexTables &pureFrameIndexTables()
{
    static const PureFrameIndexTables tables = [] {
        PureFrameIndexTables t;
        t.nearest = pureIndexParts(16);
        for (int cell = 0; cell < kPureDitherCells; ++cell)
            t.dithered[cell] =
                pureIndexParts(pureThreshold32(pureDitherRank(cell % kPureDitherSize, cell / kPureDitherSize)));
        return t;
    }();
    return tables;
}
