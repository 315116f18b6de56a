// The size a PNG file declares in its header.
#ifndef TESTS_PACKAGE_PNG_SIZE_H
#define TESTS_PACKAGE_PNG_SIZE_H

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace testpackage {

// The width and height in a PNG file's header; false when it is no PNG file.
inline bool pngSize(const std::string &path, uint32_t &width, uint32_t &height)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char *>(head), sizeof head))
        return false;
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR")
        return false;
    width = (uint32_t(head[16]) << 24) | (uint32_t(head[17]) << 16) | (uint32_t(head[18]) << 8) | head[19];
    height = (uint32_t(head[20]) << 24) | (uint32_t(head[21]) << 16) | (uint32_t(head[22]) << 8) | head[23];
    return true;
}

} // namespace testpackage

#endif
