// Parts of the install step called directly, on real folders under a
// temporary layer root: the Windows folder rule, the platform test, and the
// path limits (a path that would not fit its buffer is skipped, never cut; a
// folder without a short form gets nothing copied, deleted or written), and
// an earlier folder kept whole while any of its data did not reach the target.
#include "checks.h"
#include "install.h"
#include "vospen.h"

#include <w32test.h>

#include "common/files.h"
#include "common/kestrune_texts.h"
#include "common/registry.h"
#include "common/temp_root.h"
#include "small_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testcommon::kDataFiles;
using testcommon::kDeleted;
using testcommon::kDriverFiles;
using testcommon::kNote;
using testcommon::kProduct;
using testcommon::kRun;
using testcommon::kRunServices;
using testcommon::setText;

struct FolderCase {
    const char *systemFolder;
    const char *windowsFolder;
};

TEST(WindowsFolder, TextBeforeSystemWithLetterCaseIgnored)
{
    std::string longFolder = "D:\\" + std::string(1500, 'w');
    std::string longSystem = longFolder + "\\System32";
    const FolderCase cases[] = {
        {"C:\\WINDOWS\\system32", "C:\\WINDOWS"}, // NT as real machines answer
        {"C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS"},   // 9x as real machines answer
        {"C:\\WINNT\\System32", "C:\\WINNT"},
        {"E:\\Win\\sYsTeM\\System", "E:\\Win"},   // the first match counts
        {"C:\\Systemic\\x", "C:"},                // any text that begins so
        {longSystem.c_str(), longFolder.c_str()}, // a Windows folder of any length
        {"\\System32", "\\System32"},             // a match at the start does not count
        {"\\system", "\\system"},
        {"C:\\WINNT", "C:\\WINNT"}, // no match: the whole text
        {"", ""},
    };
    for (const FolderCase &c : cases) {
        char result[kPathBufferSize];
        std::memset(result, 'z', sizeof result);
        WindowsFolderFromSystemFolder(c.systemFolder, result);
        EXPECT_STREQ(result, c.windowsFolder) << c.systemFolder;
    }
}

TEST(WindowsFolder, TextThatDoesNotFitGivesNoFolder)
{
    std::string tooLong = "C:\\" + std::string(2100, 'w');
    char result[kPathBufferSize];
    WindowsFolderFromSystemFolder(tooLong.c_str(), result);
    EXPECT_STREQ(result, "");
}

// A fresh layer root per test, with helpers for real files under drive C.
class InstallPartsTest : public testcommon::DriveFilesTest {
protected:
    // The layer's root from before SetUp to after TearDown.
    testcommon::TempRoot tempRoot_;

    void SetUp() override
    {
        // The one message box of these tests must not wait for a user.
        unsetenv("DISPLAY");
        w32testResetFailures();
        root = tempRoot_.path();
        ASSERT_FALSE(root.empty());
        GetFileAttributesA("C:\\"); // drive C with its Windows tree
        for (char *buffer :
             {windowsFolder, targetShortPath, previousShortPath, sourcePath, destinationPath, scanBuffer})
            buffer[0] = '\0';
    }
    void TearDown() override { w32testResetFailures(); }

    // An existing folder on drive C whose path has exactly `length` characters,
    // made of 8.3 components so that it is its own short form.
    std::string deepFolder(size_t length, char letter)
    {
        std::string path = "C:\\";
        path += letter;
        while (length - path.size() >= 11)
            path += "\\" + std::string(8, letter);
        size_t rest = length - path.size(); // 2 to 10 characters left
        if (rest == 10)
            path += "\\" + std::string(4, letter), rest = 5;
        path += "\\" + std::string(rest - 1, letter);
        EXPECT_EQ(path.size(), length);
        fs::create_directories(host(path));
        return path;
    }
};

TEST_F(InstallPartsTest, IsWindowsNTByTheHighBitOfTheVersionWord)
{
    w32testSetVersion(VER_PLATFORM_WIN32_NT, 0xFF, 0xFF, 0x7FFF);
    EXPECT_EQ(GetVersion(), 0x7FFFFFFFu);
    EXPECT_TRUE(IsWindowsNT());
    w32testSetVersion(VER_PLATFORM_WIN32_WINDOWS, 0, 0, 0);
    EXPECT_EQ(GetVersion(), 0x80000000u);
    EXPECT_FALSE(IsWindowsNT());
}

TEST_F(InstallPartsTest, DriverCopyWhosePathWouldNotFitIsSkipped)
{
    // sourcePath would be 2040 + "\dne.sys": 2048 characters, one too many.
    // A cut path would name "dne.sy", which exists to catch that.
    std::string target = deepFolder(2040, 't');
    putFile(target + "\\dne.sys", "driver");
    putFile(target + "\\dne.sy", "wrong file");
    putFile(target + "\\a.sys", "fits");
    std::strcpy(windowsFolder, "C:\\WINDOWS");
    std::strcpy(targetShortPath, target.c_str());

    CopyToWindowsFolder("dne.sys", "\\system32\\drivers");
    EXPECT_FALSE(exists("C:\\WINDOWS\\system32\\drivers\\dne.sys"));
    EXPECT_FALSE(exists("C:\\WINDOWS\\system32\\drivers\\dne.sy"));
    EXPECT_TRUE(fs::is_empty(host("C:\\WINDOWS\\system32\\drivers")));
    EXPECT_LT(std::strlen(sourcePath), kPathBufferSize);
    EXPECT_STREQ(targetShortPath, target.c_str()); // the neighbouring buffer is intact

    // 2040 + "\a.sys" is 2046 characters: it fits and is copied.
    CopyToWindowsFolder("a.sys", "\\system32\\drivers");
    EXPECT_EQ(readFile("C:\\WINDOWS\\system32\\drivers\\a.sys"), "fits");
}

TEST_F(InstallPartsTest, MigrationSkipsEachPathThatWouldNotFit)
{
    // The earlier folder's path has 2030 characters: "\Applications.dat" (17)
    // just fits (2047), "\BannerBlocker.dat" (18) does not.
    std::string previous = deepFolder(2030, 'p');
    for (const std::string &name : kDataFiles)
        putFile(previous + "\\" + name, "old " + name);
    for (const std::string &name : kDeleted)
        putFile(previous + "\\" + name, "obsolete");
    fs::create_directories(host("C:\\KESTRUNE"));
    std::strcpy(targetShortPath, "C:\\KESTRUNE");

    MigrateData((previous + "\\Kestrune.exe").c_str());

    EXPECT_STREQ(previousShortPath, previous.c_str());
    for (const std::string &name : kDataFiles) {
        bool fits = previous.size() + 1 + name.size() <= kPathBufferSize - 1;
        EXPECT_EQ(readFile("C:\\KESTRUNE\\" + name), fits ? "old " + name : "<missing>") << name;
    }
    EXPECT_EQ(readFile("C:\\KESTRUNE\\Applications.dat"), "old Applications.dat");
    EXPECT_EQ(readFile("C:\\KESTRUNE\\BannerBlocker.dat"), "<missing>");
    // The data files that could not be named stay the only copies: nothing
    // is deleted beside them, not even what would fit.
    for (const std::string &name : kDeleted)
        EXPECT_TRUE(exists(previous + "\\" + name)) << name;
    // The note's path would not fit either: it is not written, not even cut.
    EXPECT_FALSE(exists(previous + "\\" + kNote));
    for (const auto &entry : fs::directory_iterator(host(previous)))
        EXPECT_TRUE(entry.path().filename().string().find("This folder") == std::string::npos) << entry.path();
}

TEST_F(InstallPartsTest, DeletionsWhosePathWouldNotFitAreSkipped)
{
    // The earlier folder's path has 2015 characters: every data file's path
    // fits (the longest name has 25 characters), "RUN KRUninstall TO REMOVE
    // KESTRUNE.bat" (38) and the note (33) do not.
    std::string previous = deepFolder(2015, 'p');
    for (const std::string &name : kDataFiles)
        putFile(previous + "\\" + name, "old " + name);
    for (const std::string &name : kDeleted)
        putFile(previous + "\\" + name, "obsolete");
    fs::create_directories(host("C:\\KESTRUNE"));
    std::strcpy(targetShortPath, "C:\\KESTRUNE");

    MigrateData((previous + "\\Kestrune.exe").c_str());

    for (const std::string &name : kDataFiles)
        EXPECT_EQ(readFile("C:\\KESTRUNE\\" + name), "old " + name) << name;
    for (const std::string &name : kDeleted) {
        bool fits = previous.size() + 1 + name.size() <= kPathBufferSize - 1;
        EXPECT_EQ(exists(previous + "\\" + name), !fits) << name;
    }
    EXPECT_TRUE(exists(previous + "\\RUN KRUninstall TO REMOVE KESTRUNE.bat"));
    EXPECT_FALSE(exists(previous + "\\KRUninstall.exe"));
    for (const auto &entry : fs::directory_iterator(host(previous)))
        EXPECT_TRUE(entry.path().filename().string().find("This folder") == std::string::npos) << entry.path();
}

// One way the data of the earlier folder may fail to reach the target.
struct UnreachedCase {
    const char *why;
    const char *target;            // the target's short form
    std::function<void()> arrange; // makes the machine so, after the folders
    std::vector<std::string> lost; // data files that stay only in the earlier folder
};

TEST_F(InstallPartsTest, DataThatDidNotReachTheTargetKeepsTheEarlierFolderWhole)
{
    std::vector<std::string> everyFile = kDataFiles;
    const UnreachedCase cases[] = {
        {"every data file reaches the target", "C:\\KESTRUNE", [] {}, {}},
        {"the target is a file", "C:\\KESTRUNE\\Kestrune.exe", [] {}, everyFile},
        {"a folder stands where a data file goes",
         "C:\\KESTRUNE",
         [this] { fs::create_directories(host("C:\\KESTRUNE\\Users.dat")); },
         {"Users.dat"}},
        {"a read-only data file is in the way",
         "C:\\KESTRUNE",
         [this] {
             putFile("C:\\KESTRUNE\\WhiteList.dat", "fresh");
             SetFileAttributesA("C:\\KESTRUNE\\WhiteList.dat", FILE_ATTRIBUTE_READONLY);
         },
         {"WhiteList.dat"}},
        {"the copy call fails", "C:\\KESTRUNE", [] { w32testFailCalls("CopyFileA", 1); }, {"MappedPorts.dat"}},
    };
    for (const UnreachedCase &c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(host("C:\\Old"));
        fs::remove_all(host("C:\\KESTRUNE"));
        for (const std::string &name : kDataFiles)
            if (name != "DNSCache.dat") // missing there: nothing to lose
                putFile("C:\\Old\\" + name, "old " + name);
        for (const std::string &name : kDeleted)
            putFile("C:\\Old\\" + name, "obsolete");
        putFile("C:\\KESTRUNE\\Kestrune.exe", "program");
        c.arrange();
        std::strcpy(targetShortPath, c.target);

        MigrateData("C:\\Old\\Kestrune.exe");
        w32testResetFailures();

        // Whatever could be copied was, and the earlier data is all there.
        for (const std::string &name : kDataFiles) {
            bool lost = std::find(c.lost.begin(), c.lost.end(), name) != c.lost.end();
            bool copied = !lost && name != "DNSCache.dat";
            EXPECT_EQ(readFile("C:\\KESTRUNE\\" + name) == "old " + name, copied) << name;
            EXPECT_EQ(readFile("C:\\Old\\" + name), name == "DNSCache.dat" ? "<missing>" : "old " + name);
        }
        // Cleared and marked only when nothing was lost.
        for (const std::string &name : kDeleted)
            EXPECT_EQ(exists("C:\\Old\\" + name), !c.lost.empty()) << name;
        EXPECT_EQ(exists(std::string("C:\\Old\\") + kNote), c.lost.empty());
    }
}

TEST_F(InstallPartsTest, DataThatDoesNotFitOnTheTargetDiskKeepsTheEarlierFolderWhole)
{
    fs::create_directories(host("C:\\KESTRUNE"));
    installtest::SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, host("C:\\KESTRUNE").string(), 64 * 1024);
    putFile("C:\\Old\\MappedPorts.dat", "ports");
    putFile("C:\\Old\\Users.dat", std::string(200 * 1024, 'u'));
    putFile("C:\\Old\\BlackList.dat", "black list");
    for (const std::string &name : kDeleted)
        putFile("C:\\Old\\" + name, "obsolete");
    std::strcpy(targetShortPath, "C:\\KESTRUNE");

    MigrateData("C:\\Old\\Kestrune.exe");

    EXPECT_EQ(readFile("C:\\KESTRUNE\\MappedPorts.dat"), "ports");
    EXPECT_EQ(readFile("C:\\KESTRUNE\\BlackList.dat"), "black list");
    EXPECT_FALSE(exists("C:\\KESTRUNE\\Users.dat"));
    EXPECT_EQ(fs::file_size(host("C:\\Old\\Users.dat")), 200u * 1024);
    for (const std::string &name : kDeleted)
        EXPECT_TRUE(exists("C:\\Old\\" + name)) << name;
    EXPECT_FALSE(exists(std::string("C:\\Old\\") + kNote));
}

TEST_F(InstallPartsTest, EarlierFolderWhoseShortFormDoesNotFitGetsNothingDone)
{
    std::string previous = deepFolder(2050, 'q');
    putFile(previous + "\\Users.dat", "old");
    putFile(previous + "\\KRUninstall.exe", "obsolete");
    fs::create_directories(host("C:\\KESTRUNE"));
    std::strcpy(targetShortPath, "C:\\KESTRUNE");

    MigrateData((previous + "\\Kestrune.exe").c_str());

    EXPECT_STREQ(previousShortPath, "");
    EXPECT_FALSE(exists("C:\\KESTRUNE\\Users.dat"));
    EXPECT_TRUE(exists(previous + "\\KRUninstall.exe"));
}

struct LostFolderCase {
    const char *pathValue;
    const char *why;
};

TEST_F(InstallPartsTest, EarlierFolderWithoutShortFormLeavesEveryFolderAlone)
{
    // An earlier call left a valid folder in the buffer, and the drive's root
    // holds data files too: neither may be used.
    for (const std::string &folder : {std::string("C:\\Old"), std::string("C:")})
        for (const std::string &name : {kDataFiles[0], kDataFiles[1], kDeleted[2]})
            putFile(folder + "\\" + name, "data in " + folder);
    fs::create_directories(host("C:\\KESTRUNE"));
    const LostFolderCase cases[] = {
        {"C:\\Missing\\Kestrune.exe", "folder does not exist"},
        {"", "empty value"},
        {"Kestrune.exe", "no folder in the value"},
        {"\\Kestrune.exe", "only a backslash at the start"},
    };
    for (const LostFolderCase &c : cases) {
        std::strcpy(previousShortPath, "C:\\Old");
        std::strcpy(targetShortPath, "C:\\KESTRUNE");
        MigrateData(c.pathValue);
        EXPECT_STREQ(previousShortPath, "") << c.why;
        EXPECT_TRUE(fs::is_empty(host("C:\\KESTRUNE"))) << c.why;
        for (const std::string &folder : {std::string("C:\\Old"), std::string("C:")}) {
            EXPECT_TRUE(exists(folder + "\\" + kDeleted[2])) << c.why << " " << folder;
            EXPECT_FALSE(exists(folder + "\\" + kNote)) << c.why << " " << folder;
        }
    }
}

TEST_F(InstallPartsTest, MissingTargetMeansNoMigrationAtAll)
{
    putFile("C:\\Old\\Users.dat", "old");
    putFile("C:\\Old\\KRUninstall.exe", "obsolete");
    targetShortPath[0] = '\0'; // the target's short form could not be had

    MigrateData("C:\\Old\\Kestrune.exe");

    // Copies have nowhere to go, and a note would invite deleting the only copy.
    EXPECT_TRUE(exists("C:\\Old\\KRUninstall.exe"));
    EXPECT_FALSE(exists(std::string("C:\\Old\\") + kNote));
    EXPECT_FALSE(exists("C:\\Users.dat"));
    CopyToWindowsFolder("Users.dat", "\\system");
    EXPECT_FALSE(exists("C:\\WINDOWS\\SYSTEM\\Users.dat"));
}

// Whether key `path` of HKEY_LOCAL_MACHINE exists.
bool keyExists(const char *path)
{
    return testcommon::keyExists(HKEY_LOCAL_MACHINE, path);
}

TEST_F(InstallPartsTest, NoSystemFolderMeansTheErrorAndNothingElse)
{
    putFile("C:\\Kestrune\\dne.sys", "driver");
    putFile("C:\\Old\\Users.dat", "old");
    setText(kProduct, "Path", "C:\\Old\\Kestrune.exe");
    w32testFailCalls("GetSystemDirectoryA", 1);

    // Without a display the box goes to standard error and answers OK.
    EXPECT_TRUE(InstVospen(nullptr, 0, 0, "C:\\Kestrune", 0));

    EXPECT_FALSE(exists("C:\\WINDOWS\\system32\\drivers\\dne.sys"));
    EXPECT_FALSE(exists("C:\\Kestrune\\Users.dat"));
    EXPECT_FALSE(keyExists(kRun));
    EXPECT_STREQ(windowsFolder, "");
    EXPECT_STREQ(targetShortPath, "");
}

TEST_F(InstallPartsTest, UnknownPlatformInstallsAsWindows9xButKeepsTheNTRunServicesRule)
{
    // The machine is NT, but GetVersionExA fails: INF clean-up and drivers go
    // as on 9x; the RunServices value follows GetVersion, which says NT.
    w32testSetVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600);
    for (const std::string &name : kDriverFiles)
        putFile("C:\\Kestrune\\" + name, name);
    putFile("C:\\WINDOWS\\inf\\dne2000.inf", "old");
    setText(kRunServices, "Kestrune", "kestrune.exe");
    w32testFailCalls("GetVersionExA", 1);

    EXPECT_TRUE(InstVospen(nullptr, 0, 0, "C:\\Kestrune", 0));

    EXPECT_TRUE(exists("C:\\WINDOWS\\inf\\dne2000.inf"));
    EXPECT_EQ(readFile("C:\\WINDOWS\\SYSTEM\\dnemac.vxd"), "dnemac.vxd");
    EXPECT_EQ(readFile("C:\\WINDOWS\\inf\\dnepro.inf"), "dnepro.inf");
    EXPECT_FALSE(exists("C:\\WINDOWS\\system32\\drivers\\dne.sys"));
    // The Windows folder still comes from the NT system folder's text.
    EXPECT_STREQ(windowsFolder, "C:\\WINDOWS");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunServices, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "Kestrune", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(InstallPartsTest, TrailingSeparatorsDoNotHideThatTheEarlierFolderIsTheTarget)
{
    // The installer passes the target with a trailing separator; the registry
    // names a file in the same folder, spelt otherwise.
    putFile("C:\\Program Files\\Kestrune\\KRUninstall.exe", "fresh");
    putFile("C:\\Program Files\\Kestrune\\Users.dat", "fresh data");
    setText(kProduct, "Path", "c:\\PROGRAM FILES\\KESTRUNE\\Kestrune.exe");

    EXPECT_TRUE(InstVospen(nullptr, 0, 0, "C:\\Program Files\\Kestrune\\", 0));

    EXPECT_EQ(readFile("C:\\Program Files\\Kestrune\\KRUninstall.exe"), "fresh");
    EXPECT_EQ(readFile("C:\\Program Files\\Kestrune\\Users.dat"), "fresh data");
    EXPECT_FALSE(exists(std::string("C:\\Program Files\\Kestrune\\") + kNote));
}

} // namespace
