// The Debian package as a user gets it (installed_package.h), its programs
// run from the unpacked tree: orbitview on the display, insthost calling the
// packaged Vospen.so, regtool reading the registry store that the library
// wrote.
#include "installed_package.h"
#include "common/process.h"
#include "common/window.h"

#include <windows.h>

#include <w32probe.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testcommon::runCommand;
using testpackage::InstalledPackage;
using testpackage::joined;

namespace {

const char kTitle[] = "Raza DO DODEVA";

// True when some pixel of the window's client area is not black.
bool drawn(HWND window, int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    if (!w32probeReadClient(window, 0, 0, width, height, rgb.data()))
        return false;
    for (unsigned char c : rgb)
        if (c > 40)
            return true;
    return false;
}

const std::set<std::string> kBinaries = {"usr/bin/orbitview", "usr/bin/regtool", "usr/bin/insthost",
                                         "usr/lib/vospen/Vospen.so"};

TEST_F(InstalledPackage, HoldsTheDeliverablesAndNothingElse)
{
    std::set<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root()))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root()).string());
    std::set<std::string> expected = kBinaries;
    expected.insert(
        {"usr/share/doc/" PACKAGE_NAME "/README.md", "usr/share/doc/" PACKAGE_NAME "/changelog.gz",
         "usr/share/doc/" PACKAGE_NAME "/copyright", "usr/share/man/man1/insthost.1.gz",
         "usr/share/man/man1/regtool.1.gz", "usr/share/man/man6/orbitview.6.gz",
         "usr/share/applications/orbitview.desktop", "usr/share/metainfo/org.example.orbitview.metainfo.xml",
         "usr/share/icons/hicolor/48x48/apps/orbitview.png", "usr/share/icons/hicolor/256x256/apps/orbitview.png"});
    EXPECT_EQ(files, expected);

    // Nothing points back into the build tree.
    for (const std::string &binary : kBinaries) {
        auto dynamic = runCommand({"readelf", "-d", installed(binary)});
        ASSERT_EQ(dynamic.exitCode, 0) << binary;
        for (const std::string &line : dynamic.lines)
            EXPECT_EQ(line.find("PATH)"), std::string::npos) << binary << ": " << line;
    }
}

// Every library that an installed binary links against comes from a package
// that the package depends on.
TEST_F(InstalledPackage, DependsOnThePackageOfEveryLinkedLibrary)
{
    auto field = runCommand({"dpkg-deb", "-f", package().string(), "Depends"});
    ASSERT_EQ(field.exitCode, 0);
    std::set<std::string> depends;
    std::istringstream items(joined(field));
    for (std::string item; items >> item;) {
        while (!item.empty() && (item.back() == ',' || item.back() == '\n'))
            item.pop_back();
        if (!item.empty() && item != "|" && item[0] != '(' && item.back() != ')')
            depends.insert(item);
    }

    std::set<std::string> needed;
    for (const std::string &binary : kBinaries) {
        auto dynamic = runCommand({"readelf", "-d", installed(binary)});
        ASSERT_EQ(dynamic.exitCode, 0) << binary;
        for (const std::string &line : dynamic.lines) {
            size_t open = line.find("(NEEDED)");
            size_t start = line.find('[');
            if (open != std::string::npos && start != std::string::npos)
                needed.insert(line.substr(start + 1, line.find(']') - start - 1));
        }
    }
    ASSERT_FALSE(needed.empty());
    for (const std::string &soname : needed) {
        auto owner = runCommand({"dpkg", "-S", "*/" LIBRARY_ARCHITECTURE "/" + soname});
        ASSERT_EQ(owner.exitCode, 0) << "no package holds " << soname;
        ASSERT_FALSE(owner.lines.empty());
        std::string name = owner.lines[0].substr(0, owner.lines[0].find_first_of(":,"));
        EXPECT_TRUE(depends.count(name)) << soname << " comes from " << name
                                         << ", which is not in Depends: " << joined(field);
    }
}

TEST_F(InstalledPackage, OrbitviewOpensItsWindowAndEndsOnClose)
{
    ASSERT_EQ(testcommon::findTopLevelWindow(kTitle), nullptr) << "an orbitview window is already on this display";
    testcommon::ChildProcess program({installed("usr/bin/orbitview")}, testcommon::ourStreams());
    HWND window = nullptr;
    int width = 0, height = 0;
    for (int i = 0; i < 800 && program.running(); ++i) { // a bound against hanging
        window = testcommon::findTopLevelWindow(kTitle);
        if (window && w32probeClientSize(window, &width, &height) && drawn(window, width, height))
            break;
        window = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_NE(window, nullptr) << "no drawn window titled \"" << kTitle << "\" within 20 s";
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 384);
    ASSERT_TRUE(w32probeCloseWindow(window));
    ASSERT_TRUE(program.waitFor(std::chrono::seconds(20))) << "orbitview did not end on close";
    EXPECT_EQ(program.exitCode(), 0);
}

// insthost calls the packaged library's install step on a temporary layer
// root; regtool then reads the entries it wrote from the same store.
TEST_F(InstalledPackage, InsthostCallsVospenAndRegtoolReadsWhatItWrote)
{
    fs::path store = folder() / "w32root";
    const std::string rootSetting = "W32_ROOT=" + store.string();
    // No display for the library: a message would go to standard error
    // instead of a box that waits for a click.
    auto install =
        runCommand({"env", "-u", "DISPLAY", rootSetting, installed("usr/bin/insthost"), "--arg4",
                    "C:\\Program Files\\Kestrune", "--byte", installed("usr/lib/vospen/Vospen.so"), "InstVospen"});
    ASSERT_EQ(install.exitCode, 0) << joined(install);
    ASSERT_FALSE(install.lines.empty());
    EXPECT_EQ(install.lines.back(), "1");
    EXPECT_TRUE(fs::exists(store / "registry.db"));

    auto query = runCommand({"env", rootSetting, installed("usr/bin/regtool"), "query",
                             "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "KestruneRun"});
    ASSERT_EQ(query.exitCode, 0) << joined(query);
    EXPECT_NE(joined(query).find("C:\\Program Files\\Kestrune\\Kestrune.exe"), std::string::npos) << joined(query);

    // And regtool writes there too: the value it adds is read back.
    auto add = runCommand({"env", rootSetting, installed("usr/bin/regtool"), "add", "HKCU\\Software\\Package Test",
                           "/v", "Count", "/t", "REG_DWORD", "/d", "0x2a", "/f"});
    ASSERT_EQ(add.exitCode, 0) << joined(add);
    auto count = runCommand(
        {"env", rootSetting, installed("usr/bin/regtool"), "query", "HKCU\\Software\\Package Test", "/v", "Count"});
    ASSERT_EQ(count.exitCode, 0) << joined(count);
    EXPECT_NE(joined(count).find("REG_DWORD"), std::string::npos) << joined(count);
    EXPECT_NE(joined(count).find("0x2a"), std::string::npos) << joined(count);
}

} // namespace
