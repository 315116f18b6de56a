// GL's conversion of a frame rendered in RGB into the 3-3-2 indices of an
// 8-bit palette format: each component goes to the buffer's bits by the
// nearest level, or, while GL_DITHER is enabled, by an ordered dither that
// mixes the two levels around it so that a block's mean keeps the colour.
#ifndef PLAT_PURE_FRAME_INDEX_H
#define PLAT_PURE_FRAME_INDEX_H

#include <array>
#include <cstdint>

// Side of the dither's threshold matrix: a pattern repeats every 4 pixels
// in both directions, so a still scene gives the same frame every time.
constexpr int kPureDitherSize = 4;
constexpr int kPureDitherCells = kPureDitherSize * kPureDitherSize;

// The level of `bits` bits nearest to the 8-bit component `value`:
// round(value / 255 * (2^bits - 1)), GL's conversion with dithering off.
int pureNearestLevel(int value, int bits);

// The rank (0-15) of window position (x, y) in the 4x4 threshold matrix.
int pureDitherRank(int x, int y);

// The level dithering gives the 8-bit component `value` at window position
// (x, y): the level below its exact one or the next, chosen so that the 16
// positions of a 4x4 block hold its exact level on average within 1/32.
int pureDitheredLevel(int value, int bits, int x, int y);

// The 3-3-2 index (red in bits 0-2, green in 3-5, blue in 6-7) GL stores
// for the pixel at window position (x, y) with dithering on or off.
int pureFrameIndex(int red, int green, int blue, bool dither, int x, int y);

// Each 8-bit value's share of a 3-3-2 index, its level already in place:
// a pixel's index is red[r] | green[g] | blue[b].
struct PureIndexParts {
    std::array<uint8_t, 256> red, green, blue;
};

// The shares with dithering off, and with it on for each cell of the
// threshold matrix (cell (x & 3) + 4 * (y & 3) for window position (x, y)).
struct PureFrameIndexTables {
    PureIndexParts nearest;
    std::array<PureIndexParts, kPureDitherCells> dithered;
};

// The tables, made on first use.
const PureFrameIndexTables &pureFrameIndexTables();

#endif
