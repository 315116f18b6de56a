// The Debian package as a user gets it, made by cpack from this build and
// unpacked into a temporary root (the files dpkg would install, without
// touching the machine): one fixture for every test of the package.
#ifndef TESTS_PACKAGE_INSTALLED_PACKAGE_H
#define TESTS_PACKAGE_INSTALLED_PACKAGE_H

#include "common/process.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testpackage {

// All lines of a command's output as one text, for failure messages.
inline std::string joined(const testcommon::CommandRun &run)
{
    std::string text;
    for (const std::string &line : run.lines)
        text += line + "\n";
    return text;
}

// The package, made and unpacked once for all tests of the suite.
class InstalledPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        namespace fs = std::filesystem;
        temp() = std::make_unique<testcommon::TempFolder>("package-test");
        if (folder().empty()) {
            problem() = "cannot make a temporary folder";
            return;
        }
        auto made = testcommon::runCommand(
            {CPACK_PROGRAM, "--config", testcommon::builtFile("CPackConfig.cmake"), "-B", (folder() / "out").string()});
        if (made.exitCode != 0) {
            problem() = "cpack failed:\n" + joined(made);
            return;
        }
        for (const auto &entry : fs::directory_iterator(folder() / "out"))
            if (entry.path().extension() == ".deb")
                package() = entry.path();
        if (package().empty()) {
            problem() = "cpack made no .deb:\n" + joined(made);
            return;
        }
        auto unpacked = testcommon::runCommand({"dpkg-deb", "-x", package().string(), root().string()});
        if (unpacked.exitCode != 0)
            problem() = "dpkg-deb -x failed:\n" + joined(unpacked);
    }
    static void TearDownTestSuite() { temp().reset(); }
    void SetUp() override { ASSERT_TRUE(problem().empty()) << problem(); }

    static std::string &problem()
    {
        static std::string text;
        return text;
    }
    // The suite's folder: the package, its unpacked tree and a layer root.
    static std::unique_ptr<testcommon::TempFolder> &temp()
    {
        static std::unique_ptr<testcommon::TempFolder> folder;
        return folder;
    }
    static const std::filesystem::path &folder() { return temp()->path(); }
    static std::filesystem::path &package()
    {
        static std::filesystem::path path;
        return path;
    }
    static std::filesystem::path root() { return folder() / "root"; }
    static std::string installed(const std::string &path) { return (root() / path).string(); }
};

} // namespace testpackage

#endif
