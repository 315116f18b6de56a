// Real files of a layer root, read and written on the host.
#ifndef TESTS_COMMON_FILES_H
#define TESTS_COMMON_FILES_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testcommon {

// The content of a host file, or "<missing>".
std::string readHostFile(const std::filesystem::path &path);

// A fixture's helpers for real files on drive C of the layer root `root`,
// named by their Windows paths ("C:\a\b" is <root>/drive_c/a/b). The derived
// fixture makes and removes the root.
class DriveFilesTest : public ::testing::Test {
protected:
    // Host path of a Windows path on drive C.
    std::filesystem::path host(const std::string &windowsPath) const;
    // Writes a file, making its folders.
    void putFile(const std::string &windowsPath, const std::string &content);
    // The file's content, or "<missing>".
    std::string readFile(const std::string &windowsPath) const { return readHostFile(host(windowsPath)); }
    bool exists(const std::string &windowsPath) const { return std::filesystem::exists(host(windowsPath)); }

    std::string root;
};

} // namespace testcommon

#endif
