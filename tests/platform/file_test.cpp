// The layer's files, checked on real folders under a temporary root: Windows
// paths resolved without regard to letter case, listings with wildcards,
// short paths, copies, deletions and file handles; drives that do not exist,
// host names and host files that are no Win32 ones, a disk that fills up and
// the modes of what the layer makes.
#include <windows.h>
#include <w32test.h>

#include "common/files.h"
#include "common/temp_root.h"
#include "small_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Win32's error for a disk without room, which the layer's header leaves out.
constexpr DWORD kErrorDiskFull = 112;

// A fresh layer root per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tempRoot_.path();
        ASSERT_FALSE(root.empty());
        w32testResetFailures();
    }
    void TearDown() override { w32testResetFailures(); }

    // The layer's root from before SetUp to after TearDown.
    testcommon::TempRoot tempRoot_;

    // Host path of a path below drive C's folder ("a/b" -> <root>/drive_c/a/b).
    std::string host(const std::string &below) const { return root + "/drive_c/" + below; }

    // Writes a host file directly, making its folders.
    void putFile(const std::string &below, const std::string &content)
    {
        std::string path = host(below);
        for (size_t i = root.size() + 1; i < path.size(); ++i)
            if (path[i] == '/')
                mkdir(path.substr(0, i).c_str(), 0755);
        std::ofstream(path, std::ios::binary) << content;
    }

    // The content of a host file, or "<missing>".
    std::string readHost(const std::string &below) const { return testcommon::readHostFile(host(below)); }

    bool hostExists(const std::string &below) const
    {
        struct stat info;
        return lstat(host(below).c_str(), &info) == 0;
    }

    // Makes drive C's folder exist with its first-use tree.
    void touchDrive() { GetFileAttributesA("C:\\"); }

    std::string root;
};

// The names a listing of `pattern` gives, in order; empty when it fails.
std::vector<std::string> listNames(const char *pattern, DWORD *error = nullptr)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
}

// The short form of `path`, or "" with the error in `error`.
std::string shortPath(const char *path, DWORD *error = nullptr)
{
    char buffer[2048];
    SetLastError(0);
    DWORD length = GetShortPathNameA(path, buffer, sizeof buffer);
    if (error)
        *error = GetLastError();
    if (length == 0 || length >= sizeof buffer)
        return "";
    EXPECT_EQ(std::strlen(buffer), length);
    return buffer;
}

TEST_F(FilesTest, DriveCGetsAWindowsTreeOnFirstUse)
{
    for (const char *folder : {"C:\\WINDOWS", "C:\\WINDOWS\\system32", "C:\\WINDOWS\\SYSTEM",
                               "C:\\WINDOWS\\system32\\drivers", "C:\\WINDOWS\\inf"})
        EXPECT_EQ(GetFileAttributesA(folder), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << folder;
    // Created with the case given, on real folders.
    EXPECT_TRUE(hostExists("WINDOWS/system32/drivers"));
    EXPECT_TRUE(hostExists("WINDOWS/SYSTEM"));
    EXPECT_TRUE(hostExists("WINDOWS/inf"));
    // Another drive is a folder of its own, there when the user made it,
    // without the tree.
    ASSERT_EQ(mkdir((root + "/drive_d").c_str(), 0755), 0);
    EXPECT_EQ(GetFileAttributesA("D:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA("D:\\WINDOWS"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CreateDirectoryA("d:\\Data", nullptr));
    struct stat info;
    EXPECT_EQ(stat((root + "/drive_d/Data").c_str(), &info), 0);
}

TEST_F(FilesTest, ComponentsResolveWithoutRegardToLetterCase)
{
    putFile("Program Files/Kestrune/Users.dat", "users");
    const char *spellings[] = {
        "C:\\Program Files\\Kestrune\\Users.dat", "c:\\PROGRAM FILES\\kestrune\\USERS.DAT",
        "C:/program files/KESTRUNE/users.dat",    "\\Program Files\\Kestrune\\Users.dat",
        "C:\\Program Files\\.\\x\\..\\Kestrune\\Users.dat",
    };
    for (const char *spelling : spellings) {
        EXPECT_EQ(GetFileAttributesA(spelling), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << spelling;
        HANDLE file = CreateFileA(spelling, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << spelling;
        char buffer[16] = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
        EXPECT_EQ(std::string(buffer, read), "users");
        EXPECT_TRUE(CloseHandle(file));
    }
}

TEST_F(FilesTest, NewNamesAreCreatedWithTheCaseGivenInsideExistingFolders)
{
    putFile("Program Files/Kestrune/keep", "");
    EXPECT_TRUE(CreateDirectoryA("c:\\PROGRAM FILES\\kestrune\\Logs", nullptr));
    HANDLE file = CreateFileA("C:\\program files\\KESTRUNE\\logs\\Today.TXT", GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(hostExists("Program Files/Kestrune/Logs/Today.TXT"));
    EXPECT_FALSE(hostExists("PROGRAM FILES"));
    EXPECT_FALSE(hostExists("program files"));
}

TEST_F(FilesTest, MissingObjectsAndFoldersGiveTheirOwnErrors)
{
    putFile("Data/file.txt", "x");
    const struct {
        const char *path;
        DWORD error;
    } cases[] = {
        {"C:\\Data\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Nowhere\\file.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Data\\file.txt\\below", ERROR_PATH_NOT_FOUND}, // a file is no folder
        {"C:\\Data\\a*b", ERROR_INVALID_NAME},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(c.path), INVALID_FILE_ATTRIBUTES) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        SetLastError(0);
        EXPECT_EQ(CreateFileA(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

TEST_F(FilesTest, CreateDirectoryNeedsItsParentAndRefusesAnExistingName)
{
    EXPECT_TRUE(CreateDirectoryA("C:\\Brelix", nullptr));
    EXPECT_FALSE(CreateDirectoryA("c:\\BRELIX", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA("C:\\Missing\\Child", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(hostExists("Missing"));
}

TEST_F(FilesTest, ListingsMatchWildcardsWithoutRegardToLetterCase)
{
    for (const char *name : {"oem1.inf", "OEM12.INF", "oem2.pnf", "other.inf", "oem.inf", "Oem3.Inf.bak",
                             "noext"})
        putFile(std::string("WINDOWS/inf/") + name, "x");
    const struct {
        const char *pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"C:\\WINDOWS\\inf\\oem*.inf", {"oem.inf", "oem1.inf", "OEM12.INF"}},
        {"c:\\windows\\INF\\OEM?.INF", {"oem1.inf"}},
        {"C:\\WINDOWS\\inf\\oem??.*", {"OEM12.INF"}},
        {"C:\\WINDOWS\\inf\\*.PNF", {"oem2.pnf"}},
        {"C:/WINDOWS/inf/noEXT", {"noext"}},
        {"C:\\WINDOWS\\inf\\*",
         {".", "..", "noext", "oem.inf", "oem1.inf", "OEM12.INF", "oem2.pnf", "Oem3.Inf.bak", "other.inf"}},
        {"C:\\WINDOWS\\inf\\*.*",
         {".", "..", "noext", "oem.inf", "oem1.inf", "OEM12.INF", "oem2.pnf", "Oem3.Inf.bak", "other.inf"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listNames(c.pattern), c.names) << c.pattern;
}

TEST_F(FilesTest, ListingsReportFailuresAndEntryDetails)
{
    putFile("Data/Some Long Name.text", "12345");
    DWORD error = 0;
    EXPECT_TRUE(listNames("C:\\Data\\*.inf", &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(listNames("C:\\Nowhere\\*.inf", &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\DATA\\some*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "Some Long Name.text");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // The alternate name is the short name, and it names the same file.
    ASSERT_NE(data.cAlternateFileName[0], '\0');
    EXPECT_EQ(GetFileAttributesA((std::string("C:\\Data\\") + data.cAlternateFileName).c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(find)); // a listing is not a file handle
}

TEST_F(FilesTest, ShortPathsAreEightDotThreeAndNameTheSameObject)
{
    putFile("Program Files/Kestrune Firewall/Users.dat", "users");
    std::string folder = shortPath("C:\\Program Files\\Kestrune Firewall");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind("C:\\", 0), 0u) << folder;
    // Every component has the 8.3 form: at most 8 characters, no spaces.
    std::stringstream parts(folder.substr(3));
    std::string part;
    int count = 0;
    while (std::getline(parts, part, '\\')) {
        ++count;
        EXPECT_LE(part.size(), 8u) << folder;
        EXPECT_EQ(part.find(' '), std::string::npos) << folder;
        EXPECT_NE(part.find('~'), std::string::npos) << folder;
    }
    EXPECT_EQ(count, 2);
    // The short form reaches the same file, and is itself its own short form.
    std::string file = folder + "\\Users.dat";
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "users");
    CloseHandle(handle);
    EXPECT_EQ(shortPath(folder.c_str()), folder);
    // Fixed: letter case of the question, a second call and a sibling made
    // later do not change it.
    std::string asked = folder;
    asked[0] = 'c'; // the drive as written in the question
    EXPECT_EQ(shortPath("c:\\PROGRAM FILES\\kestrune firewall"), asked);
    putFile("Program Data/x", "");
    putFile("Program Files/Kestrune Firewall2/x", "");
    EXPECT_EQ(shortPath("C:\\Program Files\\Kestrune Firewall"), folder);
    EXPECT_NE(shortPath("C:\\Program Files\\Kestrune Firewall2"), folder);
}

TEST_F(FilesTest, ShortPathsKeepShortComponentsAsWritten)
{
    putFile("WINDOWS/inf/dnemac.inf", "");
    EXPECT_EQ(shortPath("c:\\windows\\INF\\DneMac.inf"), "c:\\windows\\INF\\DneMac.inf");
    EXPECT_EQ(shortPath("C:\\WINDOWS\\inf\\"), "C:\\WINDOWS\\inf\\");
    EXPECT_EQ(shortPath("C:/WINDOWS/inf"), "C:\\WINDOWS\\inf");
    EXPECT_EQ(shortPath("C:\\"), "C:\\");
}

TEST_F(FilesTest, ShortPathsOfMissingObjectsFail)
{
    touchDrive();
    const struct {
        const char *path;
        DWORD error;
    } cases[] = {
        {"C:\\WINDOWS\\missing", ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\Kestrune", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
        {nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto &c : cases) {
        char buffer[64] = "untouched";
        SetLastError(0);
        EXPECT_EQ(GetShortPathNameA(c.path, buffer, sizeof buffer), 0u) << (c.path ? c.path : "null");
        EXPECT_EQ(GetLastError(), c.error) << (c.path ? c.path : "null");
        EXPECT_STREQ(buffer, "untouched");
    }
}

TEST_F(FilesTest, ShortPathAnswersTheSizeNeededAndWorksInPlace)
{
    touchDrive();
    char small[8] = "keep";
    EXPECT_EQ(GetShortPathNameA("C:\\WINDOWS\\system32", small, sizeof small), 20u); // 19 and the NUL
    EXPECT_STREQ(small, "keep");
    EXPECT_EQ(GetShortPathNameA("C:\\WINDOWS\\system32", nullptr, 0), 20u);

    putFile("Program Files/Kestrune/x", "");
    char text[1000] = "C:\\Program Files\\Kestrune";
    DWORD length = GetShortPathNameA(text, text, sizeof text);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::strlen(text), length);
    EXPECT_EQ(std::string(text), shortPath("C:\\Program Files\\Kestrune"));
}

TEST_F(FilesTest, CopyHonoursTheOverwriteFlag)
{
    putFile("From/a.dat", "new content");
    putFile("To/A.DAT", "old");
    EXPECT_FALSE(CopyFileA("C:\\From\\a.dat", "C:\\To\\a.dat", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(readHost("To/A.DAT"), "old");

    EXPECT_TRUE(CopyFileA("C:\\From\\a.dat", "C:\\To\\a.dat", FALSE));
    EXPECT_EQ(readHost("To/A.DAT"), "new content"); // the existing file, under its own name
    EXPECT_FALSE(hostExists("To/a.dat"));

    EXPECT_TRUE(CopyFileA("C:\\From\\a.dat", "C:\\To\\b.dat", TRUE));
    EXPECT_EQ(readHost("To/b.dat"), "new content");
    EXPECT_EQ(readHost("From/a.dat"), "new content");
}

TEST_F(FilesTest, CopyFailuresLeaveTheTargetAlone)
{
    putFile("From/a.dat", "data");
    putFile("To/locked.dat", "locked");
    ASSERT_TRUE(SetFileAttributesA("C:\\To\\locked.dat", FILE_ATTRIBUTE_READONLY));
    const struct {
        const char *from;
        const char *to;
        DWORD error;
    } cases[] = {
        {"C:\\From\\missing.dat", "C:\\To\\x.dat", ERROR_FILE_NOT_FOUND},
        {"C:\\From\\a.dat", "C:\\Nowhere\\x.dat", ERROR_PATH_NOT_FOUND},
        {"C:\\From\\a.dat", "C:\\To\\locked.dat", ERROR_ACCESS_DENIED},
        {"C:\\From", "C:\\To\\x.dat", ERROR_ACCESS_DENIED},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(CopyFileA(c.from, c.to, FALSE)) << c.from << " " << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.from << " " << c.to;
    }
    EXPECT_FALSE(hostExists("To/x.dat"));
    EXPECT_FALSE(hostExists("Nowhere"));
    EXPECT_EQ(readHost("To/locked.dat"), "locked");
}

TEST_F(FilesTest, DeleteRemovesFilesOnly)
{
    putFile("Data/one.txt", "1");
    putFile("Data/two.txt", "2");
    EXPECT_TRUE(DeleteFileA("c:\\data\\ONE.TXT"));
    EXPECT_FALSE(hostExists("Data/one.txt"));

    EXPECT_FALSE(DeleteFileA("C:\\Data\\one.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA("C:\\Data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(hostExists("Data"));

    // Read-only files refuse deletion, also for a process running as root.
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\two.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\two.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(DeleteFileA("C:\\Data\\two.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(hostExists("Data/two.txt"));

    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\two.txt", FILE_ATTRIBUTE_NORMAL));
    w32testFailCalls("DeleteFileA", 1);
    EXPECT_FALSE(DeleteFileA("C:\\Data\\two.txt"));
    EXPECT_TRUE(hostExists("Data/two.txt"));
    EXPECT_TRUE(DeleteFileA("C:\\Data\\two.txt"));
    EXPECT_FALSE(hostExists("Data/two.txt"));
}

TEST_F(FilesTest, CreateAlwaysEmptiesAndWritesBytesAsGiven)
{
    putFile("Data/note.txt", "a much longer old content");
    HANDLE file = CreateFileA("C:\\Data\\note.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "line\r\n", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    char buffer[4];
    DWORD read = 99;
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read, nullptr)); // opened for writing only
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(readHost("Data/note.txt"), "line\r\n"); // bytes as given: text mode is the caller's
}

TEST_F(FilesTest, ReadingGivesTheBytesAndStopsAtTheEnd)
{
    putFile("Data/in.txt", std::string("ab\r\ncd\0ef", 9));
    HANDLE file = CreateFileA("C:\\Data\\in.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[4];
    DWORD read = 0;
    std::string all;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        all.append(buffer, read);
    EXPECT_EQ(all, std::string("ab\r\ncd\0ef", 9));
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr)); // at the end: success, 0 bytes
    EXPECT_EQ(read, 0u);
    DWORD written = 5;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FilesTest, CreationModesFollowWin32)
{
    putFile("Data/old.txt", "old");
    const struct {
        const char *path;
        DWORD creation;
        bool opens;
        DWORD error;
        const char *contentAfter; // host content, or "<missing>"
    } cases[] = {
        {"C:\\Data\\old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"C:\\Data\\old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {"C:\\Data\\old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"C:\\Data\\old.txt", TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"C:\\Data\\new.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"C:\\Data\\new.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"C:\\Data\\new.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"C:\\Nowhere\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, "<missing>"},
    };
    for (const auto &c : cases) {
        HANDLE file = CreateFileA(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, 0, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.path << " " << c.creation;
        EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.creation;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        std::string below = std::string(c.path + 3);
        below[below.find('\\')] = '/';
        EXPECT_EQ(readHost(below), c.contentAfter) << c.path << " " << c.creation;
    }
}

TEST_F(FilesTest, ReadOnlyFilesRefuseWriting)
{
    putFile("Data/ro.txt", "keep");
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CreateFileA("C:\\Data\\ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readHost("Data/ro.txt"), "keep");
    HANDLE file = CreateFileA("C:\\Data\\ro.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// ---- drives, host names, odd files, full disks and modes ----

TEST_F(FilesTest, DrivesThatDoNotExistAreNotMadeByLookingThemUp)
{
    putFile("Data/a.txt", "a");
    char buffer[64];
    WIN32_FIND_DATAA data;
    // Each call on drive Q, which nobody made: true when it failed.
    const struct {
        const char *call;
        std::function<bool()> fails;
    } calls[] = {
        {"GetFileAttributesA root", [] { return GetFileAttributesA("Q:\\") == INVALID_FILE_ATTRIBUTES; }},
        {"GetFileAttributesA below", [] { return GetFileAttributesA("q:\\x\\y") == INVALID_FILE_ATTRIBUTES; }},
        {"SetFileAttributesA", [] { return !SetFileAttributesA("Q:\\x", FILE_ATTRIBUTE_READONLY); }},
        {"GetShortPathNameA", [&] { return GetShortPathNameA("Q:\\Program Files", buffer, sizeof buffer) == 0; }},
        {"FindFirstFileA", [&] { return FindFirstFileA("Q:\\*", &data) == INVALID_HANDLE_VALUE; }},
        {"CreateFileA existing",
         [] { return CreateFileA("Q:\\a.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                     INVALID_HANDLE_VALUE; }},
        {"CreateFileA new",
         [] { return CreateFileA("Q:\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) ==
                     INVALID_HANDLE_VALUE; }},
        {"CreateDirectoryA below", [] { return !CreateDirectoryA("Q:\\New", nullptr); }},
        {"CreateDirectoryA root", [] { return !CreateDirectoryA("Q:\\", nullptr); }},
        {"DeleteFileA", [] { return !DeleteFileA("Q:\\a.txt"); }},
        {"CopyFileA onto it", [] { return !CopyFileA("C:\\Data\\a.txt", "Q:\\a.txt", FALSE); }},
        {"CopyFileA from it", [] { return !CopyFileA("Q:\\a.txt", "C:\\Data\\b.txt", FALSE); }},
    };
    for (const auto &c : calls) {
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << c.call;
    }
    EXPECT_FALSE(hostExists("Data/b.txt"));
    std::vector<std::string> drives;
    for (const auto &entry : std::filesystem::directory_iterator(root))
        if (entry.path().filename().string().rfind("drive_", 0) == 0)
            drives.push_back(entry.path().filename().string());
    EXPECT_EQ(drives, std::vector<std::string>{"drive_c"});
}

TEST_F(FilesTest, HostNamesThatWin32CannotHoldAreNotListed)
{
    putFile("WINDOWS/inf/oem1.inf", "listed");
    putFile("Other/victim.inf", "Deterministic");
    // Each would name another file, or none, when put back into a path.
    const char *unlisted[] = {
        "oem\\..\\..\\..\\Other\\victim.inf", "oem2\\x.inf", "oem<3>.inf", "oem4.inf:stream", "oem\"5\".inf",
        "oem|6.inf", "oem?7.inf", "oem*8.inf", "oem\t9.inf", "oem10.inf.", "oem11.inf ",
    };
    for (const char *name : unlisted)
        putFile(std::string("WINDOWS/inf/") + name, "Deterministic");
    EXPECT_EQ(listNames("C:\\WINDOWS\\inf\\*"), (std::vector<std::string>{".", "..", "oem1.inf"}));
    EXPECT_EQ(listNames("C:\\WINDOWS\\inf\\oem*.inf"), std::vector<std::string>{"oem1.inf"});
    // A path made of a listed name names the listed file.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\WINDOWS\\inf\\oem*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        std::string path = std::string("C:\\WINDOWS\\inf\\") + data.cFileName;
        EXPECT_TRUE(DeleteFileA(path.c_str())) << path;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(readHost("Other/victim.inf"), "Deterministic");
    for (const char *name : unlisted)
        EXPECT_TRUE(hostExists(std::string("WINDOWS/inf/") + name)) << name;
}

TEST_F(FilesTest, ListingOfManyFilesGivesEachOnceInOrder)
{
    // Half long names, each with a short name of its own; half 8.3 names.
    const int count = 3000;
    std::string folder = host("Many");
    touchDrive();
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
        std::string name = i % 2 ? "oem" + std::to_string(i) + ".inf" : "Driver Setup " + std::to_string(i) + ".inf";
        int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end(), [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::string> names, alternates;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\Many\\*.inf", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        names.push_back(data.cFileName);
        alternates.push_back(data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName);
    } while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    FindClose(find);
    EXPECT_EQ(names, expected);
    // Every entry has a short name no other entry has, and it names the entry.
    std::set<std::string> distinct;
    for (std::string alternate : alternates) {
        for (char &c : alternate)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        distinct.insert(alternate);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < alternates.size(); i += 97) {
        std::string viaShort = shortPath(("C:\\Many\\" + names[i]).c_str());
        EXPECT_EQ(viaShort, "C:\\Many\\" + alternates[i]) << names[i];
    }
}

// What a call on another thread gave, and whether it had to be released from
// a FIFO it blocked on.
struct GuardedCall {
    bool succeeded = false;
    DWORD error = 0;
    bool hung = false;
};

// Runs `call` on a thread of its own. A call still blocked after some
// seconds is released, again each second, by opening and closing both ends
// of `fifo` (a blocked open then returns, a blocked read sees the end, a
// write fails), and counts as hung.
GuardedCall callGuarded(const std::function<bool()> &call, const std::string &fifo)
{
    signal(SIGPIPE, SIG_IGN); // a released write must fail, not end the program
    auto result = std::async(std::launch::async, [&call] {
        bool ok = call();
        return std::make_pair(ok, GetLastError());
    });
    GuardedCall outcome;
    while (result.wait_for(std::chrono::seconds(outcome.hung ? 1 : 10)) != std::future_status::ready) {
        outcome.hung = true;
        for (int flags : {O_RDONLY, O_WRONLY})
            if (int fd = open(fifo.c_str(), flags | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                close(fd);
    }
    std::tie(outcome.succeeded, outcome.error) = result.get();
    return outcome;
}

TEST_F(FilesTest, FilesThatAreNoWin32FilesFailToOpenAtOnce)
{
    putFile("Odd/plain.txt", "plain");
    ASSERT_EQ(mkfifo(host("Odd/fifo.inf").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", host("Odd/device.inf").c_str()), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = host("Odd/socket.inf");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    auto open = [](const char *path, DWORD access, DWORD creation) {
        return [=] {
            HANDLE file = CreateFileA(path, access, 0, nullptr, creation, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                return false;
            CloseHandle(file);
            return true;
        };
    };
    const struct {
        const char *call;
        std::function<bool()> run;
    } calls[] = {
        {"read a FIFO", open("C:\\Odd\\fifo.inf", GENERIC_READ, OPEN_EXISTING)},
        {"write a FIFO", open("C:\\Odd\\fifo.inf", GENERIC_WRITE, OPEN_EXISTING)},
        {"open a FIFO always", open("C:\\Odd\\FIFO.INF", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS)},
        {"create over a FIFO", open("C:\\Odd\\fifo.inf", GENERIC_WRITE, CREATE_ALWAYS)},
        {"read a device", open("C:\\Odd\\device.inf", GENERIC_READ, OPEN_EXISTING)},
        {"write a device", open("C:\\Odd\\device.inf", GENERIC_WRITE, TRUNCATE_EXISTING)},
        {"read a socket", open("C:\\Odd\\socket.inf", GENERIC_READ, OPEN_EXISTING)},
        {"copy from a FIFO", [] { return CopyFileA("C:\\Odd\\fifo.inf", "C:\\Odd\\copy.txt", FALSE) != FALSE; }},
        {"copy onto a FIFO", [] { return CopyFileA("C:\\Odd\\plain.txt", "C:\\Odd\\fifo.inf", FALSE) != FALSE; }},
        {"copy from a device", [] { return CopyFileA("C:\\Odd\\device.inf", "C:\\Odd\\copy.txt", FALSE) != FALSE; }},
    };
    for (const auto &c : calls) {
        GuardedCall outcome = callGuarded(c.run, host("Odd/fifo.inf"));
        EXPECT_FALSE(outcome.hung) << c.call;
        EXPECT_FALSE(outcome.succeeded) << c.call;
        EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.call;
    }
    close(listener);
    struct stat info;
    ASSERT_EQ(lstat(host("Odd/fifo.inf").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(hostExists("Odd/copy.txt"));
    EXPECT_EQ(readHost("Odd/plain.txt"), "plain");
}

TEST_F(FilesTest, CopyOntoAFullDiskKeepsTheFileItWouldReplace)
{
    touchDrive();
    installtest::SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, host("WINDOWS/system32/drivers"), 160 * 1024);
    const std::string oldDriver(100 * 1024, 'o'), newDriver(200 * 1024, 'n');
    putFile("WINDOWS/system32/drivers/dne.sys", oldDriver);
    ASSERT_EQ(readHost("WINDOWS/system32/drivers/dne.sys"), oldDriver);
    putFile("Kestrune/dne.sys", newDriver);
    putFile("Kestrune/small.sys", "small driver");
    const struct {
        const char *from;
        const char *to;
        bool copies;
        DWORD error;
    } cases[] = {
        {"C:\\Kestrune\\dne.sys", "C:\\WINDOWS\\system32\\drivers\\dne.sys", false, kErrorDiskFull},
        {"C:\\Kestrune\\dne.sys", "C:\\WINDOWS\\system32\\drivers\\new.sys", false, kErrorDiskFull},
        {"C:\\Kestrune\\small.sys", "C:\\WINDOWS\\system32\\drivers\\other.sys", true, ERROR_SUCCESS},
    };
    for (const auto &c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CopyFileA(c.from, c.to, FALSE) != FALSE, c.copies) << c.from << " " << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.from << " " << c.to;
    }
    // The old file whole, no fragment of a new one and nothing left beside.
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(host("WINDOWS/system32/drivers"))) {
        std::string content = testcommon::readHostFile(entry.path());
        files[entry.path().filename().string()] =
            content == oldDriver   ? "the old driver"
            : content == newDriver ? "the new driver"
            : content.size() < 100 ? content
                                   : std::to_string(content.size()) + " bytes of something else";
    }
    EXPECT_EQ(files,
              (std::map<std::string, std::string>{{"dne.sys", "the old driver"}, {"other.sys", "small driver"}}));
    // Room enough for the new file beside the old: it replaces it.
    ASSERT_TRUE(DeleteFileA("C:\\WINDOWS\\system32\\drivers\\other.sys"));
    EXPECT_TRUE(CopyFileA("C:\\Kestrune\\small.sys", "C:\\WINDOWS\\system32\\drivers\\DNE.SYS", FALSE));
    EXPECT_EQ(readHost("WINDOWS/system32/drivers/dne.sys"), "small driver");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host("WINDOWS/system32/drivers")),
                            std::filesystem::directory_iterator()),
              1);
}

// The permission bits of a host path.
mode_t modeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST_F(FilesTest, WhatTheLayerMakesIsTheUsersAlone)
{
    // Without a umask to lean on, as a user may have none.
    struct UmaskScope {
        mode_t saved = umask(0);
        ~UmaskScope() { umask(saved); }
    } noUmask;
    touchDrive();
    ASSERT_TRUE(CreateDirectoryA("C:\\Made", nullptr));
    HANDLE file = CreateFileA("C:\\Made\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // Copies keep the source's bits, the read-only attribute among them, but
    // never its special ones.
    putFile("Mine/tool.exe", "tool");
    ASSERT_EQ(chmod(host("Mine/tool.exe").c_str(), 06755), 0);
    putFile("Mine/ro.txt", "read only");
    ASSERT_EQ(chmod(host("Mine/ro.txt").c_str(), 0444), 0);
    putFile("Mine/existing.txt", "old");
    ASSERT_EQ(chmod(host("Mine/existing.txt").c_str(), 0640), 0);
    ASSERT_EQ(chmod(host("Mine").c_str(), 0750), 0);
    ASSERT_TRUE(CopyFileA("C:\\Mine\\tool.exe", "C:\\Made\\tool.exe", FALSE));
    ASSERT_TRUE(CopyFileA("C:\\Mine\\ro.txt", "C:\\Made\\ro.txt", FALSE));
    file = CreateFileA("C:\\Mine\\existing.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // A drive the user made.
    ASSERT_EQ(mkdir((root + "/drive_e").c_str(), 0755), 0);
    EXPECT_TRUE(CreateDirectoryA("E:\\Shared", nullptr));

    const struct {
        std::string path;
        mode_t mode;
    } cases[] = {
        {root + "/drive_c", 0700},
        {host("WINDOWS"), 0700},
        {host("WINDOWS/system32"), 0700},
        {host("WINDOWS/system32/drivers"), 0700},
        {host("WINDOWS/SYSTEM"), 0700},
        {host("WINDOWS/inf"), 0700},
        {host("Made"), 0700},
        {host("Made/new.txt"), 0600},
        {host("Made/tool.exe"), 0755},
        {host("Made/ro.txt"), 0444},
        {host("Mine"), 0750},               // the user's own, as the user left them
        {host("Mine/existing.txt"), 0640},
        {root + "/drive_e", 0755},
        {root + "/drive_e/Shared", 0700},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modeOf(c.path), c.mode) << c.path << " is " << std::oct << modeOf(c.path);
}

} // namespace
