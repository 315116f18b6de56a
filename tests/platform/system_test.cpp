// The simulated machine's version and system folder, answered from the
// registry store of a temporary root.
#include <windows.h>
#include <w32test.h>

#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// A fresh layer root per test, with nothing armed to fail.
class VersionTest : public ::testing::Test {
protected:
    // Failures armed by an earlier test would otherwise make this test's first calls fail.
    void SetUp() override { w32testResetFailures(); }
    void TearDown() override { w32testResetFailures(); }

    // Each test gets its own root, so versions set by one test never reach the next.
    testcommon::TempRoot temp;
};

// The system folder as GetSystemDirectoryA answers it.
std::string systemFolder()
{
    char buffer[2000];
    UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
    // A zero length (the call failed) gives an empty string, which the failure case relies on.
    return length ? std::string(buffer, length) : "";
}

TEST_F(VersionTest, DefaultMachineIsNT)
{
    DWORD word = GetVersion();
    // A clear high bit marks the NT platform; the low byte holds the major version, 5 by default.
    EXPECT_EQ(word & 0x80000000u, 0u);
    EXPECT_EQ(word & 0xFF, 5u);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(systemFolder(), "C:\\WINDOWS\\system32");
}

TEST_F(VersionTest, ChosenMachineIsAnsweredFromTheRootsStore)
{
    const struct {
        DWORD platform, major, minor, build;
        bool highBit;
        const char *folder;
    } machines[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, true, "C:\\WINDOWS\\SYSTEM"},
        {VER_PLATFORM_WIN32_NT, 5, 0, 2195, false, "C:\\WINDOWS\\system32"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, true, "C:\\WINDOWS\\SYSTEM"},
    };
    for (const auto &m : machines) {
        // Each entry overwrites the one before in the root's store, so after the loop the store
        // holds 4.0 build 950.
        w32testSetVersion(m.platform, m.major, m.minor, m.build);
        DWORD word = GetVersion();
        EXPECT_EQ((word & 0x80000000u) != 0, m.highBit) << m.major << "." << m.minor;
        EXPECT_EQ(word & 0xFF, m.major);
        EXPECT_EQ((word >> 8) & 0xFF, m.minor);
        OSVERSIONINFOA info{};
        // 148 is the size of OSVERSIONINFOA: five DWORDs and a 128-character field.
        info.dwOSVersionInfoSize = 148;
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(info.dwPlatformId, m.platform);
        EXPECT_EQ(info.dwMajorVersion, m.major);
        EXPECT_EQ(info.dwMinorVersion, m.minor);
        // Only the low 16 bits of the build number are compared against the table.
        EXPECT_EQ(info.dwBuildNumber & 0xFFFF, m.build);
        EXPECT_EQ(systemFolder(), m.folder);
        // Kept in the registry store, where other processes and the registry
        // tool see it.
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\W32Layer\\Version", 0, KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        DWORD type = 0, value = 0, size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(key, "PlatformId", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(value, m.platform);
        RegCloseKey(key);
    }
    // Another root is another machine.
    std::string other = temp.path() + "/other";
    mkdir(other.c_str(), 0755);
    // The new, empty root has no stored version, so its answers fall back to the NT default.
    w32testSetRoot(other.c_str());
    EXPECT_EQ(systemFolder(), "C:\\WINDOWS\\system32");
    w32testSetRoot(temp.path().c_str());
    // Back on the first root, the last entry written (4.0, the WINDOWS platform) still stands, so
    // the folder is the SYSTEM one.
    EXPECT_EQ(systemFolder(), "C:\\WINDOWS\\SYSTEM");
}

TEST_F(VersionTest, BadQuestionsFail)
{
    OSVERSIONINFOA info{};
    // A size that is not the structure's is refused.
    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_FALSE(GetVersionExA(nullptr));
    char small[5] = "keep";
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), 20u); // "C:\WINDOWS\system32" and the NUL
    // The too-short buffer is left untouched, while the answer reports the length that is needed.
    EXPECT_STREQ(small, "keep");
    w32testFailCalls("GetSystemDirectoryA", 1);
    // Armed for one call: this call fails and the next one answers normally again.
    EXPECT_EQ(systemFolder(), "");
    EXPECT_EQ(systemFolder(), "C:\\WINDOWS\\system32");
}

} // namespace
