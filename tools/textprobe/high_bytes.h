// The bytes the probe sends: Windows-1252's 0x80 to 0x9F as Unicode code
// points (the five it leaves undefined as their C1 controls, as Win32's
// table has them), and the letter pairs whose bytes differ in case only.
// Shared by the probe, the table of what it must show and the conformance
// cases of text, with the samples each of them sends.
#ifndef TEXTPROBE_HIGH_BYTES_H
#define TEXTPROBE_HIGH_BYTES_H

#include <cstdio>
#include <string>

constexpr unsigned kHighByteCodePoints[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Lower case first, upper case second.
constexpr unsigned char kCasePairs[][2] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};

// "A", the byte, "B": the text each row sends.
inline std::string textSample(unsigned char byte)
{
    return std::string("A") + static_cast<char>(byte) + "B";
}

// The byte's hex digits before its sample: names that letter case alone
// would make one (0x8A and 0x9A are one letter) stay apart.
inline std::string textSampleName(unsigned char byte)
{
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    return digits + textSample(byte);
}

#endif
