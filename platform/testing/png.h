// A minimal PNG writer: 8-bit RGB, stored (uncompressed) deflate blocks.
// Enough for screenshots of tests and of the run command; no library needed.
#ifndef W32_TESTING_PNG_H
#define W32_TESTING_PNG_H

#include <cstdint>
#include <string>
#include <vector>

// Writes `rgb` (width * height * 3 bytes, rows top to bottom) to `path`.
// Returns false when the file cannot be written.
bool w32testWritePng(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb);

#endif
