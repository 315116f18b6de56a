// The layer's files and version, checked on real folders under a temporary
// root: Windows paths resolved without regard to letter case, listings with
// wildcards, short paths, copies, deletions and file handles, and the
// simulated machine's version and system folder.
#include <windows.h>
#include <w32test.h>

#include "common/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes a host folder tree.
void removeTree(const std::string &path)
{
    // FTW_DEPTH visits every entry before its folder, so each folder is already empty when remove
    // reaches it. FTW_PHYS makes a symbolic link be removed itself rather than followed. Errors
    // are ignored, so a partly removed tree raises no failure.
    nftw(path.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

// A fresh layer root per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX of pattern in place, so pattern holds the new folder's name
    // afterwards. A failed ASSERT_NE ends SetUp, and the test body does not run.
    void SetUp() override
    {
        char pattern[] = "/tmp/w32files.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        w32testSetRoot(root.c_str());
        w32testResetFailures();
    }
    // Failures are reset before the root is cleared, so a failure a test armed with
    // w32testFailCalls and never used cannot reach the next test. The root is cleared before its
    // tree is removed.
    void TearDown() override
    {
        w32testResetFailures();
        w32testSetRoot(nullptr);
        removeTree(root);
    }

    // Host path of a path below drive C's folder ("a/b" -> <root>/drive_c/a/b).
    std::string host(const std::string &below) const { return root + "/drive_c/" + below; }

    // Writes a host file directly, making its folders.
    void putFile(const std::string &below, const std::string &content)
    {
        // Starting past the root's own slash makes folders only below the root. For "a/b/c.txt" it
        // makes <root>/drive_c, then drive_c/a, then drive_c/a/b. Existing folders make mkdir
        // fail, which is ignored.
        std::string path = host(below);
        for (size_t i = root.size() + 1; i < path.size(); ++i)
            if (path[i] == '/')
                mkdir(path.substr(0, i).c_str(), 0755);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the test reads it through the layer.
        std::ofstream(path, std::ios::binary) << content;
    }

    // The content of a host file, or "<missing>".
    std::string readHost(const std::string &below) const { return testcommon::readHostFile(host(below)); }

    // Checks the exact host spelling, which tells which letter case the layer really created.
    // lstat counts a symbolic link itself.
    bool hostExists(const std::string &below) const
    {
        struct stat info;
        return lstat(host(below).c_str(), &info) == 0;
    }

    // Makes drive C's folder exist with its first-use tree.
    void touchDrive() { GetFileAttributesA("C:\\"); }

    // Host folder of this test's layer; drive C's files sit in its drive_c folder, as host()
    // builds them.
    std::string root;
};

// The names a listing of `pattern` gives, in order; empty when it fails.
std::vector<std::string> listNames(const char *pattern, DWORD *error = nullptr)
{
    // Listed in the order the layer gives, so comparing vectors also checks the order.
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    // On failure the error is taken before anything else can change the last error.
    if (find == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    // A do-while, because FindFirstFileA already filled data with the first entry.
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    // A normal end of a listing must leave ERROR_NO_MORE_FILES, which tells it from a failure
    // midway.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
}

// The short form of `path`, or "" with the error in `error`.
std::string shortPath(const char *path, DWORD *error = nullptr)
{
    char buffer[2048];
    // Cleared first so a success reports 0 in error rather than a stale value.
    SetLastError(0);
    DWORD length = GetShortPathNameA(path, buffer, sizeof buffer);
    if (error)
        *error = GetLastError();
    // A length of at least the buffer size means the buffer was too small and the call gave the
    // size needed. On success the length excludes the NUL, which the strlen check confirms.
    if (length == 0 || length >= sizeof buffer)
        return "";
    EXPECT_EQ(std::strlen(buffer), length);
    return buffer;
}

// The first question on drive C builds the tree. Each folder must report exactly
// FILE_ATTRIBUTE_DIRECTORY, with no other bit.
TEST_F(FilesTest, DriveCGetsAWindowsTreeOnFirstUse)
{
    for (const char *folder : {"C:\\WINDOWS", "C:\\WINDOWS\\system32", "C:\\WINDOWS\\SYSTEM",
                               "C:\\WINDOWS\\system32\\drivers", "C:\\WINDOWS\\inf"})
        EXPECT_EQ(GetFileAttributesA(folder), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << folder;
    // Created with the case given, on real folders.
    EXPECT_TRUE(hostExists("WINDOWS/system32/drivers"));
    // system32 and SYSTEM are distinct host folders, because the host compares names by case.
    EXPECT_TRUE(hostExists("WINDOWS/SYSTEM"));
    EXPECT_TRUE(hostExists("WINDOWS/inf"));
    // Another drive is a folder of its own, without the tree.
    EXPECT_EQ(GetFileAttributesA("D:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // Drive D exists as an empty folder, so a name below it is missing.
    EXPECT_EQ(GetFileAttributesA("D:\\WINDOWS"), INVALID_FILE_ATTRIBUTES);
    struct stat info;
    EXPECT_EQ(stat((root + "/drive_d").c_str(), &info), 0);
}

// The file is written on the host directly. The spellings vary case and slash direction, leave out
// the drive, and pass through "x", which does not exist. Resolution must still succeed, so "." and
// ".." are folded in the text before lookup.
TEST_F(FilesTest, ComponentsResolveWithoutRegardToLetterCase)
{
    putFile("Program Files/Kestrune/Users.dat", "users");
    const char *spellings[] = {
        "C:\\Program Files\\Kestrune\\Users.dat", "c:\\PROGRAM FILES\\kestrune\\USERS.DAT",
        "C:/program files/KESTRUNE/users.dat",    "\\Program Files\\Kestrune\\Users.dat",
        "C:\\Program Files\\.\\x\\..\\Kestrune\\Users.dat",
    };
    for (const char *spelling : spellings) {
        // A plain file written by putFile reports archive and nothing else.
        EXPECT_EQ(GetFileAttributesA(spelling), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << spelling;
        HANDLE file = CreateFileA(spelling, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << spelling;
        // 16 bytes exceeds the 5-byte file, so one read returns it all; read gives the count.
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
    // The existing folders match in any case; only the new component "Logs" takes the spelling
    // given.
    EXPECT_TRUE(CreateDirectoryA("c:\\PROGRAM FILES\\kestrune\\Logs", nullptr));
    HANDLE file = CreateFileA("C:\\program files\\KESTRUNE\\logs\\Today.TXT", GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(hostExists("Program Files/Kestrune/Logs/Today.TXT"));
    // No second folder appears in the spelling of the question.
    EXPECT_FALSE(hostExists("PROGRAM FILES"));
    EXPECT_FALSE(hostExists("program files"));
}

TEST_F(FilesTest, MissingObjectsAndFoldersGiveTheirOwnErrors)
{
    // The table distinguishes a missing last component (file not found) from a missing or
    // non-folder component before it (path not found).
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
        // Reset before each call so a stale error cannot match.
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
    // The same name in other letters counts as existing.
    EXPECT_FALSE(CreateDirectoryA("c:\\BRELIX", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA("C:\\Missing\\Child", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A missing parent leaves no partial chain of folders behind.
    EXPECT_FALSE(hostExists("Missing"));
}

TEST_F(FilesTest, ListingsMatchWildcardsWithoutRegardToLetterCase)
{
    // Some files must not match: other.inf, oem2.pnf against "*.inf", and Oem3.Inf.bak, since a
    // pattern must cover the whole name.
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
    // No match in an existing folder gives file not found; a missing folder gives path not found.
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
    // Only one entry matches "some*".
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    // The first FindClose released the listing, so a second one sees an invalid handle.
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(find)); // a listing is not a file handle
}

TEST_F(FilesTest, ShortPathsAreEightDotThreeAndNameTheSameObject)
{
    putFile("Program Files/Kestrune Firewall/Users.dat", "users");
    // Both components are long, so the test expects two shortened parts, each with a tilde.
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
    // The short form of a short path is itself.
    EXPECT_EQ(shortPath(folder.c_str()), folder);
    // Fixed: letter case of the question, a second call and a sibling made
    // later do not change it.
    std::string asked = folder;
    // Only the drive letter follows the question's case; the components come from the names
    // already given.
    asked[0] = 'c'; // the drive as written in the question
    EXPECT_EQ(shortPath("c:\\PROGRAM FILES\\kestrune firewall"), asked);
    // Later siblings share a prefix with names already shortened. The earlier answer must not
    // move, and the new folder must get a different short name.
    putFile("Program Data/x", "");
    putFile("Program Files/Kestrune Firewall2/x", "");
    EXPECT_EQ(shortPath("C:\\Program Files\\Kestrune Firewall"), folder);
    EXPECT_NE(shortPath("C:\\Program Files\\Kestrune Firewall2"), folder);
}

TEST_F(FilesTest, ShortPathsKeepShortComponentsAsWritten)
{
    putFile("WINDOWS/inf/dnemac.inf", "");
    // Components that already fit 8.3 stay in the question's case. A trailing backslash is kept,
    // and forward slashes become backslashes.
    EXPECT_EQ(shortPath("c:\\windows\\INF\\DneMac.inf"), "c:\\windows\\INF\\DneMac.inf");
    EXPECT_EQ(shortPath("C:\\WINDOWS\\inf\\"), "C:\\WINDOWS\\inf\\");
    EXPECT_EQ(shortPath("C:/WINDOWS/inf"), "C:\\WINDOWS\\inf");
    EXPECT_EQ(shortPath("C:\\"), "C:\\");
}

TEST_F(FilesTest, ShortPathsOfMissingObjectsFail)
{
    // Drive C's tree must exist so that "C:\WINDOWS\missing" is a missing file rather than a
    // missing path.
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
        // Prefilled, so a failure that wrote to the buffer would show.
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
    // The buffer is too small: the call answers the size needed (the 19 characters and the NUL)
    // and leaves the buffer untouched.
    EXPECT_EQ(GetShortPathNameA("C:\\WINDOWS\\system32", small, sizeof small), 20u); // 19 and the NUL
    EXPECT_STREQ(small, "keep");
    // A null buffer of size 0 asks only for the size.
    EXPECT_EQ(GetShortPathNameA("C:\\WINDOWS\\system32", nullptr, 0), 20u);

    putFile("Program Files/Kestrune/x", "");
    char text[1000] = "C:\\Program Files\\Kestrune";
    // Question and answer share one buffer. Success gives the length without the NUL.
    DWORD length = GetShortPathNameA(text, text, sizeof text);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::strlen(text), length);
    EXPECT_EQ(std::string(text), shortPath("C:\\Program Files\\Kestrune"));
}

TEST_F(FilesTest, CopyHonoursTheOverwriteFlag)
{
    putFile("From/a.dat", "new content");
    // The target exists only as A.DAT, so the question "a.dat" finds it by case folding.
    putFile("To/A.DAT", "old");
    EXPECT_FALSE(CopyFileA("C:\\From\\a.dat", "C:\\To\\a.dat", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(readHost("To/A.DAT"), "old");

    EXPECT_TRUE(CopyFileA("C:\\From\\a.dat", "C:\\To\\a.dat", FALSE));
    // The overwrite writes into the existing host file, whose name stays as it was.
    EXPECT_EQ(readHost("To/A.DAT"), "new content"); // the existing file, under its own name
    EXPECT_FALSE(hostExists("To/a.dat"));

    EXPECT_TRUE(CopyFileA("C:\\From\\a.dat", "C:\\To\\b.dat", TRUE));
    EXPECT_EQ(readHost("To/b.dat"), "new content");
    // Copying leaves the source unchanged.
    EXPECT_EQ(readHost("From/a.dat"), "new content");
}

TEST_F(FilesTest, CopyFailuresLeaveTheTargetAlone)
{
    putFile("From/a.dat", "data");
    putFile("To/locked.dat", "locked");
    // A read-only target gives access denied, as does a folder given as the source.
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
    // No failure may create the target or its folder, or change a read-only file.
    EXPECT_FALSE(hostExists("To/x.dat"));
    EXPECT_FALSE(hostExists("Nowhere"));
    EXPECT_EQ(readHost("To/locked.dat"), "locked");
}

TEST_F(FilesTest, DeleteRemovesFilesOnly)
{
    putFile("Data/one.txt", "1");
    putFile("Data/two.txt", "2");
    // Deletion resolves the name in any case. A second deletion gives file not found, and a folder
    // gives access denied.
    EXPECT_TRUE(DeleteFileA("c:\\data\\ONE.TXT"));
    EXPECT_FALSE(hostExists("Data/one.txt"));

    EXPECT_FALSE(DeleteFileA("C:\\Data\\one.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA("C:\\Data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(hostExists("Data"));

    // Read-only files refuse deletion, also for a process running as root.
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\two.txt", FILE_ATTRIBUTE_READONLY));
    // The read-only bit is added to the archive bit a plain file already has.
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\two.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(DeleteFileA("C:\\Data\\two.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(hostExists("Data/two.txt"));

    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\two.txt", FILE_ATTRIBUTE_NORMAL));
    // Arms one failure: the next DeleteFileA fails and keeps the file, and the call after it works
    // again.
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
    // CREATE_ALWAYS on an existing file succeeds, reports already-exists, and empties it; the
    // longer old content must be gone.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "line\r\n", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    char buffer[4];
    DWORD read = 99;
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read, nullptr)); // opened for writing only
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(file));
    // A closed handle is released, so closing it again gives invalid handle.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(readHost("Data/note.txt"), "line\r\n"); // bytes as given: text mode is the caller's
}

TEST_F(FilesTest, ReadingGivesTheBytesAndStopsAtTheEnd)
{
    // A 4-byte buffer makes the data come in 4, 4 and 1 bytes across the CR LF and the NUL.
    // Nothing is translated, and the NUL does not end the file.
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
    // Set to 5 first, so the failed write must reset it to 0.
    DWORD written = 5;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FilesTest, CreationModesFollowWin32)
{
    putFile("Data/old.txt", "old");
    // Cases run in order on the same files. new.txt is tried with OPEN_EXISTING and
    // TRUNCATE_EXISTING before OPEN_ALWAYS creates it empty. Success must set ERROR_SUCCESS, never
    // leave a stale error.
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
        // c.path + 3 skips "C:\". Each path has one backslash below the drive, so "Data\old.txt"
        // becomes "Data/old.txt".
        std::string below = std::string(c.path + 3);
        below[below.find('\\')] = '/';
        EXPECT_EQ(readHost(below), c.contentAfter) << c.path << " " << c.creation;
    }
}

TEST_F(FilesTest, ReadOnlyFilesRefuseWriting)
{
    putFile("Data/ro.txt", "keep");
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\ro.txt", FILE_ATTRIBUTE_READONLY));
    // CREATE_ALWAYS on a read-only file is refused before anything is emptied; opening it for
    // reading still works.
    EXPECT_EQ(CreateFileA("C:\\Data\\ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readHost("Data/ro.txt"), "keep");
    HANDLE file = CreateFileA("C:\\Data\\ro.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// ---- the simulated machine's version and system folder ----

using VersionTest = FilesTest;

// The system folder as GetSystemDirectoryA answers it.
std::string systemFolder()
{
    char buffer[2000];
    // Success gives the length without the NUL; failure gives 0, mapped here to "". The 2000-byte
    // buffer never hits the too-small case.
    UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
    return length ? std::string(buffer, length) : "";
}

TEST_F(VersionTest, DefaultMachineIsNT)
{
    DWORD word = GetVersion();
    // A clear high bit means the NT platform; the low byte is the major version.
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
    // The bytes of GetVersion's low word are checked one by one: major in the low byte, minor in
    // the next. The high bit is set only for the WINDOWS platform. The system folder is SYSTEM
    // there, system32 on NT.
    for (const auto &m : machines) {
        w32testSetVersion(m.platform, m.major, m.minor, m.build);
        DWORD word = GetVersion();
        EXPECT_EQ((word & 0x80000000u) != 0, m.highBit) << m.major << "." << m.minor;
        EXPECT_EQ(word & 0xFF, m.major);
        EXPECT_EQ((word >> 8) & 0xFF, m.minor);
        OSVERSIONINFOA info{};
        // 148 is the size of OSVERSIONINFOA: five DWORDs and a 128-byte text.
        info.dwOSVersionInfoSize = 148;
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(info.dwPlatformId, m.platform);
        EXPECT_EQ(info.dwMajorVersion, m.major);
        EXPECT_EQ(info.dwMinorVersion, m.minor);
        // The build is compared in its low 16 bits only.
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
    std::string other = root + "/other";
    mkdir(other.c_str(), 0755);
    w32testSetRoot(other.c_str());
    EXPECT_EQ(systemFolder(), "C:\\WINDOWS\\system32");
    w32testSetRoot(root.c_str());
    EXPECT_EQ(systemFolder(), "C:\\WINDOWS\\SYSTEM");
}

TEST_F(VersionTest, BadQuestionsFail)
{
    OSVERSIONINFOA info{};
    // 100 matches no known structure size, so the call is refused.
    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_FALSE(GetVersionExA(nullptr));
    char small[5] = "keep";
    // Too small: the call answers the 20 bytes needed and leaves the buffer alone.
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), 20u); // "C:\WINDOWS\system32" and the NUL
    EXPECT_STREQ(small, "keep");
    // One armed failure makes the next call answer nothing, and the call after it answers
    // normally.
    w32testFailCalls("GetSystemDirectoryA", 1);
    EXPECT_EQ(systemFolder(), "");
    EXPECT_EQ(systemFolder(), "C:\\WINDOWS\\system32");
}

} // namespace
