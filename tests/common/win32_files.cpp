/*
 * Reads a whole file through Win32 handles in 4096-byte chunks, turning an open failure into the
 * text "<error N>" so that a test can compare it like content.
 */
#include "common/win32_files.h"

#include <windows.h>

namespace testcommon {

std::string readWin32File(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<error " + std::to_string(GetLastError()) + ">";
    std::string content;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        content.append(chunk, read);
    CloseHandle(file);
    return content;
}

} // namespace testcommon
