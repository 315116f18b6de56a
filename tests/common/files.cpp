/*
 * Maps Windows paths on drive C to host files below the layer root, and reads or writes those
 * files there; a file that cannot be opened reads as the marker text.
 */
#include "common/files.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testcommon {

std::string readHostFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path DriveFilesTest::host(const std::string &windowsPath) const
{
    // Drops the three-character drive prefix and turns backslashes into slashes: "C:\a\b" becomes
    // "a/b".
    std::string below = windowsPath.substr(3);
    for (char &c : below)
        if (c == '\\')
            c = '/';
    return fs::path(root) / "drive_c" / below;
}

void DriveFilesTest::putFile(const std::string &windowsPath, const std::string &content)
{
    fs::create_directories(host(windowsPath).parent_path());
    std::ofstream(host(windowsPath), std::ios::binary) << content;
}

} // namespace testcommon
