// The twenty static colours of a palette display and comparing palette
// entries, as the palette tests state them.
#ifndef PALETTE_TEST_COLORS_H
#define PALETTE_TEST_COLORS_H

#include <windows.h>

namespace palettetest {

// The static colours, in the order the tests index them.
inline const PALETTEENTRY standardStatics[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// Whether two entries hold the same colour (their flags aside).
inline bool sameColor(const PALETTEENTRY &a, const PALETTEENTRY &b)
{
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

} // namespace palettetest

#endif
