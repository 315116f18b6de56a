// The layer's files on real folders under a temporary root, where its own
// rules or the host show: drive C's tree made on first use, the current
// folder, attributes kept beside the host's permission bits, handle tables,
// the layer's answers where Win32 leaves a choice, drives that do not exist,
// host names and host files that are no Win32 ones, a disk that fills up
// and the modes of what the layer makes. Win32's own rules for these calls
// are the cases of tests/conformance/file_test.cpp.
#include <windows.h>
#include <w32test.h>

#include "common/files.h"
#include "common/win32_files.h"
#include "common/process.h"
#include "common/temp_root.h"
#include "pure/file_name.h"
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
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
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

// The permission bits of a host path.
mode_t modeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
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

// ---- the layer's own rules where Win32 leaves a choice (Win32's rules are
// cases of tests/conformance/file_test.cpp) ----

TEST_F(FilesTest, TheCurrentFolderIsTheRootOfDriveC)
{
    putFile("Program Files/Kestrune/Users.dat", "users");
    for (const char *spelling : {"\\Program Files\\Kestrune\\Users.dat", "program files\\KESTRUNE\\users.dat",
                                 "c:Program Files\\Kestrune\\Users.dat"}) {
        EXPECT_EQ(GetFileAttributesA(spelling), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << spelling;
        EXPECT_EQ(testcommon::readWin32File(spelling), "users") << spelling;
    }
}

TEST_F(FilesTest, FilesAreArchivedUntilTheirAttributesAreSet)
{
    // Made on the host, with no note of attributes: archived, read-only by
    // their permission bits.
    putFile("Data/host.txt", "host");
    putFile("Data/locked.txt", "locked");
    ASSERT_EQ(chmod(host("Data/locked.txt").c_str(), 0444), 0);
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\host.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\locked.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Set through the layer, the note holds them, and the bits the rest.
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\host.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\host.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(modeOf(host("Data/host.txt")) & 0222, 0u);
    // The host's own writes are no Win32 writes: they leave the note alone.
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\host.txt", FILE_ATTRIBUTE_NORMAL));
    putFile("Data/host.txt", "changed on the host");
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\host.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    // A copy is a new file, archived.
    ASSERT_TRUE(CopyFileA("C:\\Data\\host.txt", "C:\\Data\\copy.txt", TRUE));
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\copy.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(FilesTest, ListingsAndFileHandlesAreNeverTakenForEachOther)
{
    putFile("Data/a.txt", "a");
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\Data\\*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    HANDLE file = CreateFileA("C:\\Data\\a.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CloseHandle(find));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindNextFileA(file, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(FindClose(find));
    // Closed, neither is anything any more.
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, ShortPathsKeepShortComponentsAsWrittenAndTakeSlashes)
{
    putFile("Program Files/inf/dnemac.inf", "");
    std::string folder = shortPath("C:\\Program Files");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(shortPath("C:\\Program Files\\INF\\DneMac.inf"), folder + "\\INF\\DneMac.inf");
    EXPECT_EQ(shortPath("C:/Program Files/inf"), folder + "\\inf");
    EXPECT_EQ(shortPath("C:/"), "C:\\");
}

TEST_F(FilesTest, ShortPathsThatFailLeaveTheBufferAlone)
{
    touchDrive();
    const struct {
        const char *path;
        DWORD error;
    } cases[] = {
        {"C:\\Missing\\Kestrune", ERROR_PATH_NOT_FOUND}, // the first missing folder names the error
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
    char small[8] = "keep";
    EXPECT_EQ(GetShortPathNameA("C:\\WINDOWS\\system32", small, sizeof small), 20u); // 19 and the NUL
    EXPECT_STREQ(small, "keep");
}

TEST_F(FilesTest, AFailedDeleteLeavesTheFile)
{
    putFile("Data/two.txt", "2");
    w32testFailCalls("DeleteFileA", 1);
    EXPECT_FALSE(DeleteFileA("C:\\Data\\two.txt"));
    EXPECT_TRUE(hostExists("Data/two.txt"));
    EXPECT_TRUE(DeleteFileA("C:\\Data\\two.txt"));
    EXPECT_FALSE(hostExists("Data/two.txt"));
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
         [] {
             return CreateFileA("Q:\\a.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                    INVALID_HANDLE_VALUE;
         }},
        {"CreateFileA new",
         [] {
             return CreateFileA("Q:\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) ==
                    INVALID_HANDLE_VALUE;
         }},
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
        "oem\\..\\..\\..\\Other\\victim.inf",
        "oem2\\x.inf",
        "oem<3>.inf",
        "oem4.inf:stream",
        "oem\"5\".inf",
        "oem|6.inf",
        "oem?7.inf",
        "oem*8.inf",
        "oem\t9.inf",
        "oem10.inf.",
        "oem11.inf ",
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
    std::sort(expected.begin(), expected.end(),
              [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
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

// The descriptors this process has open.
size_t openDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(FilesTest, AListingSeesEntriesAsTheyAreWhenHandedOutAndLeavesNoDescriptorOpen)
{
    putFile("Open/first.txt", "1");
    putFile("Open/second.txt", "22");
    putFile("Open/third.txt", "333");
    listNames("C:\\Open\\*"); // whatever the layer keeps open from its first listing on
    const size_t before = openDescriptors();
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\Open\\*.txt", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "first.txt");
    // Changed and removed after the listing began: each entry is read as it
    // is when handed out, and one gone is left out.
    putFile("Open/second.txt", "changed to be longer");
    ASSERT_EQ(unlink(host("Open/third.txt").c_str()), 0);
    ASSERT_TRUE(FindNextFileA(find, &data));
    EXPECT_STREQ(data.cFileName, "second.txt");
    EXPECT_EQ(data.nFileSizeLow, std::strlen("changed to be longer"));
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(FilesTest, NamesDeletedThroughTheLayerLeaveLookUpsAndShortNamesRight)
{
    touchDrive();
    ASSERT_TRUE(CreateDirectoryA("C:\\Gone", nullptr));
    // Two host entries that differ only in letter case.
    putFile("Gone/Read Me Later.txt", "upper");
    putFile("Gone/read me later.txt", "lower");
    // A family of long names whose short names start alike, made by the
    // layer, each holding its own name.
    auto make = [](const std::string &name) {
        HANDLE file = CreateFileA(("C:\\Gone\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, name.data(), static_cast<DWORD>(name.size()), &written, nullptr));
        CloseHandle(file);
    };
    auto family = [](int i) { return "Kestrune Setup Log " + std::to_string(i) + ".txt"; };
    for (int i = 0; i < 12; ++i)
        make(family(i));
    // The short names as a listing gives them, by long name.
    auto shortNames = [] {
        std::map<std::string, std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA("C:\\Gone\\Kestrune*", &data);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do
            names[data.cFileName] = data.cAlternateFileName;
        while (FindNextFileA(find, &data));
        FindClose(find);
        return names;
    };
    const std::map<std::string, std::string> first = shortNames();
    ASSERT_EQ(first.size(), 12u);

    // One of the two case twins goes: the other answers its name.
    ASSERT_TRUE(DeleteFileA("C:\\Gone\\Read Me Later.txt"));
    EXPECT_EQ(testcommon::readHostFile(host("Gone/read me later.txt")), "lower");
    EXPECT_EQ(testcommon::readWin32File("C:\\Gone\\READ ME LATER.TXT"), "lower");

    // Every other member of the family goes, and new ones come.
    for (int i = 0; i < 12; i += 2)
        ASSERT_TRUE(DeleteFileA(("C:\\Gone\\" + family(i)).c_str())) << family(i);
    for (int i = 0; i < 12; i += 2) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(("C:\\GONE\\KESTRUNE SETUP LOG " + std::to_string(i) + ".TXT").c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << family(i);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << family(i);
    }
    for (int i = 12; i < 20; ++i)
        make(family(i));
    const std::map<std::string, std::string> now = shortNames();
    ASSERT_EQ(now.size(), 14u);
    std::set<std::string> distinct;
    for (const auto &[name, shortName] : now) {
        // The survivors keep theirs; no two share one; each names its file.
        if (first.count(name)) {
            EXPECT_EQ(shortName, first.at(name)) << name;
        }
        EXPECT_TRUE(distinct.insert(shortName).second) << name << " " << shortName;
        EXPECT_EQ(testcommon::readWin32File("C:\\Gone\\" + shortName), name) << shortName;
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
        files[entry.path().filename().string()] = content == oldDriver   ? "the old driver"
                                                  : content == newDriver ? "the new driver"
                                                  : content.size() < 100
                                                      ? content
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

// Every call that makes an entry or writes answers a full disk alike: no
// room for another entry, or no room for its bytes.
TEST_F(FilesTest, AFullDiskIsDiskFullToEveryCallThatMakesOrWrites)
{
    touchDrive();
    putFile("Source/a.txt", "copied");
    std::filesystem::create_directories(host("NoEntries"));
    std::filesystem::create_directories(host("NoRoom"));
    installtest::SmallDisk noEntries, noRoom;
    MOUNT_SMALL_DISK_OR_SKIP(noEntries, host("NoEntries"), 64 * 1024, 1);
    MOUNT_SMALL_DISK_OR_SKIP(noRoom, host("NoRoom"), 64 * 1024);
    // The one entry there is takes the last room for one; the big file the last page.
    ASSERT_TRUE(CreateDirectoryA("C:\\NoEntries\\Taken", nullptr));
    HANDLE big = CreateFileA("C:\\NoRoom\\big.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    const std::string block(4096, 'b');
    DWORD written = 0;
    for (int i = 0; i < 16; ++i)
        WriteFile(big, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
    const struct {
        const char *call;
        std::function<BOOL()> run;
    } calls[] = {
        {"CreateDirectoryA", [] { return CreateDirectoryA("C:\\NoEntries\\Program Files", nullptr); }},
        {"CreateFileA",
         [] {
             HANDLE file = CreateFileA("C:\\NoEntries\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         }},
        {"CopyFileA", [] { return CopyFileA("C:\\Source\\a.txt", "C:\\NoEntries\\copy.txt", TRUE); }},
        {"WriteFile",
         [&] { return WriteFile(big, block.data(), static_cast<DWORD>(block.size()), &written, nullptr); }},
    };
    for (const auto &c : calls) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(c.run()) << c.call;
        EXPECT_EQ(GetLastError(), kErrorDiskFull) << c.call;
    }
    CloseHandle(big);
    EXPECT_EQ(GetFileAttributesA("C:\\NoEntries\\Program Files"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(hostExists("NoEntries/new.txt"));
    EXPECT_FALSE(hostExists("NoEntries/copy.txt"));
}

TEST_F(FilesTest, WithoutExtendedAttributesHiddenAndSystemAreRefusedAndTheFileKept)
{
    touchDrive();
    std::filesystem::create_directories(host("Plain"));
    installtest::SmallDisk disk;
    if (!disk.mountWithoutExtendedAttributes(host("Plain"))) {
        if (installtest::smallDiskMayBeSkipped())
            GTEST_SKIP() << "no disk without extended attributes without root: " << disk.problem();
        FAIL() << "cannot mount a disk without extended attributes as root: " << disk.problem();
    }
    putFile("Plain/file.txt", "kept");
    const char *file = "C:\\Plain\\file.txt";
    ASSERT_TRUE(SetFileAttributesA(file, FILE_ATTRIBUTE_READONLY)) << "read-only needs no note";
    EXPECT_EQ(GetFileAttributesA(file), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    for (DWORD lost : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetFileAttributesA(file, lost)) << lost;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << lost;
        EXPECT_EQ(GetFileAttributesA(file), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE))
            << "still read-only after refusing " << lost;
    }
    EXPECT_TRUE(SetFileAttributesA(file, FILE_ATTRIBUTE_NORMAL)) << "clearing loses nothing";
    EXPECT_EQ(GetFileAttributesA(file), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(readHost("Plain/file.txt"), "kept");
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
        {host("Mine"), 0750}, // the user's own, as the user left them
        {host("Mine/existing.txt"), 0640},
        {root + "/drive_e", 0755},
        {root + "/drive_e/Shared", 0700},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modeOf(c.path), c.mode) << c.path << " is " << std::oct << modeOf(c.path);
}

// ---- creation that is exclusive among processes ----

// Processes that make an attempt together, round after round: the exit
// code of each attempt is 0 when it made the file, 1 when it was refused as
// existing, anything else for a fault.
class RaceWorkers {
public:
    RaceWorkers(int count, std::function<int(int round, int worker)> attempt)
    {
        if (pipe(results_) != 0)
            return;
        for (int i = 0; i < count; ++i) {
            int go[2];
            if (pipe(go) != 0)
                return;
            pid_t child = fork();
            if (child == 0) {
                close(go[1]);
                close(results_[0]);
                int round = 0;
                while (read(go[0], &round, sizeof round) == sizeof round && round >= 0) {
                    const char answer[2] = {static_cast<char>(i), static_cast<char>(attempt(round, i))};
                    if (write(results_[1], answer, sizeof answer) != sizeof answer)
                        break;
                }
                _exit(0);
            }
            close(go[0]);
            goes_.push_back(go[1]);
            children_.push_back(child);
        }
        close(results_[1]);
        results_[1] = -1;
    }
    ~RaceWorkers()
    {
        for (int go : goes_)
            close(go); // the end of their input: they leave
        for (pid_t child : children_)
            waitpid(child, nullptr, 0);
        close(results_[0]);
    }

    // Runs round `round` in every worker at once; the outcome of each.
    std::vector<int> run(int round)
    {
        std::vector<int> codes(goes_.size(), -1);
        for (int go : goes_)
            if (write(go, &round, sizeof round) != sizeof round)
                return {};
        for (size_t got = 0; got < goes_.size(); ++got) {
            char answer[2];
            if (read(results_[0], answer, sizeof answer) != sizeof answer)
                return {};
            codes[static_cast<size_t>(answer[0])] = answer[1];
        }
        return codes;
    }

private:
    int results_[2] = {-1, -1};
    std::vector<int> goes_;
    std::vector<pid_t> children_;
};

// 0 when `made` holds, 1 when it failed as an existing file does, else 2.
int raceOutcome(bool made)
{
    return made ? 0 : GetLastError() == ERROR_FILE_EXISTS ? 1 : 2;
}

TEST_F(FilesTest, ExclusiveCreationsHaveOneWinnerAmongProcesses)
{
    constexpr int kProcesses = 6, kRounds = 300;
    touchDrive();
    for (int i = 0; i < kProcesses; ++i)
        putFile("Race/source" + std::to_string(i) + ".dat", "from " + std::to_string(i));
    ASSERT_TRUE(CreateDirectoryA("C:\\Race\\Made", nullptr));
    const struct {
        const char *call;
        std::function<int(const std::string &, int)> attempt; // target, process index
    } calls[] = {
        {"CreateFileA CREATE_NEW",
         [](const std::string &target, int i) {
             HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             if (file == INVALID_HANDLE_VALUE)
                 return raceOutcome(false);
             const std::string content = "from " + std::to_string(i);
             DWORD written = 0;
             bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
             return CloseHandle(file) && ok ? 0 : 2;
         }},
        {"CopyFileA without overwrite",
         [](const std::string &target, int i) {
             const std::string source = "C:\\Race\\source" + std::to_string(i) + ".dat";
             return raceOutcome(CopyFileA(source.c_str(), target.c_str(), TRUE));
         }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.call);
        // The target of a round, named after the call.
        auto name = [&](int round) { return std::string(c.call).substr(0, 4) + std::to_string(round) + ".dat"; };
        RaceWorkers workers(kProcesses,
                            [&](int round, int i) { return c.attempt("C:\\Race\\Made\\" + name(round), i); });
        int badRounds = 0;
        for (int round = 0; round < kRounds && badRounds < 3; ++round) {
            std::vector<int> codes = workers.run(round);
            ASSERT_EQ(codes.size(), static_cast<size_t>(kProcesses));
            const long winners = std::count(codes.begin(), codes.end(), 0);
            const long refused = std::count(codes.begin(), codes.end(), 1);
            // The one winner's content, whole: nobody wrote over it.
            const std::string content = readHost("Race/Made/" + name(round));
            bool ownContent = content.size() == 6 && content.rfind("from ", 0) == 0 &&
                              codes[static_cast<size_t>(content[5] - '0')] == 0;
            if (winners != 1 || refused != kProcesses - 1 || !ownContent) {
                ++badRounds;
                ADD_FAILURE() << "round " << round << ": " << winners << " made it, " << refused
                              << " refused, content \"" << content << "\"";
            }
            DeleteFileA(("C:\\Race\\Made\\" + name(round)).c_str());
        }
    }
}

// ---- the copy's temporary files ----

// The host names in a folder below drive C that start as a copy's
// temporary file does.
std::vector<std::string> copyTemporaries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".w32copy-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// Listings come sorted as Win32 sorts names: by their upper case, so that
// "C" follows "b" and "_" follows the letters. Names that share a long
// beginning and differ only far into it, or only in length, sort the same way.
TEST_F(FilesTest, ListingSortsNamesThatShareALongBeginningByTheirUpperCase)
{
    const std::string stem = "Install log 2026-12-1";
    const std::vector<std::string> sorted = {
        stem + ".txt",    stem + "3",       stem + "3 a.txt", stem + "3 a.txt.bak", stem + "3 ab.txt",
        stem + "3 b.txt", stem + "3 C.txt", stem + "3 _.txt", stem + "3.txt",       stem + "3~",
    };
    std::vector<std::string> shuffled = sorted;
    std::reverse(shuffled.begin(), shuffled.end());
    std::swap(shuffled[1], shuffled[6]);
    for (const std::string &name : shuffled)
        putFile("Logs/" + name, name);
    std::vector<std::string> expected = sorted;
    expected.insert(expected.begin(), {".", ".."});
    EXPECT_EQ(listNames("C:\\Logs\\*"), expected);
}

TEST_F(FilesTest, CopiesTemporaryFilesAreNeverListedAndStaleOnesGo)
{
    putFile("Kestrune/dne.sys", "driver");
    putFile("Drivers/kept.sys", "kept");
    putFile("Drivers/.w32copy-Stale1", "left by a copy that was killed");
    putFile("Drivers/.w32copy-Live01", "a copy under way");
    // A writer that lives holds its file locked.
    int live = open(host("Drivers/.w32copy-Live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    EXPECT_EQ(listNames("C:\\Drivers\\*"), (std::vector<std::string>{".", "..", "kept.sys"}));
    EXPECT_TRUE(listNames("C:\\Drivers\\.w32copy*").empty());
    for (const char *path : {"C:\\Drivers\\.w32copy-Stale1", "C:\\DRIVERS\\.W32COPY-STALE1"}) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << path;
    }
    ASSERT_TRUE(CopyFileA("C:\\Kestrune\\dne.sys", "C:\\Drivers\\dne.sys", FALSE));
    EXPECT_EQ(copyTemporaries(host("Drivers")), std::vector<std::string>{".w32copy-Live01"});
    close(live);
    ASSERT_TRUE(CopyFileA("C:\\Kestrune\\dne.sys", "C:\\Drivers\\dne.sys", FALSE));
    EXPECT_TRUE(copyTemporaries(host("Drivers")).empty());
    EXPECT_EQ(readHost("Drivers/dne.sys"), "driver");
}

TEST_F(FilesTest, ACopyKilledOnItsWayLeavesNothingListedAndTheNextCopyCleansUp)
{
    touchDrive();
    std::filesystem::create_directories(host("Big"));
    std::filesystem::create_directories(host("Target"));
    {
        std::ofstream(host("Big/big.bin")).close();
        ASSERT_EQ(truncate(host("Big/big.bin").c_str(), 128 << 20), 0); // read fast, written whole
    }
    putFile("Big/small.txt", "small");
    bool killedMidway = false;
    for (int attempt = 0; attempt < 20 && !killedMidway; ++attempt) {
        const std::string target = "C:\\Target\\big" + std::to_string(attempt) + ".bin";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(CopyFileA("C:\\Big\\big.bin", target.c_str(), FALSE) ? 0 : 1);
        // Killed as soon as its temporary file shows.
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (!copyTemporaries(host("Target")).empty()) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                killedMidway = WIFSIGNALED(status);
                break;
            }
        }
    }
    ASSERT_TRUE(killedMidway) << "no copy was caught on its way";
    EXPECT_FALSE(copyTemporaries(host("Target")).empty());
    for (const std::string &name : listNames("C:\\Target\\*"))
        EXPECT_TRUE(name == "." || name == ".." || name.rfind("big", 0) == 0) << name;
    ASSERT_TRUE(CopyFileA("C:\\Big\\small.txt", "C:\\Target\\small.txt", FALSE));
    EXPECT_TRUE(copyTemporaries(host("Target")).empty());
}

// ---- short names kept with their entries ----

TEST_F(FilesTest, ShortNamesAreKeptWithTheirEntriesOnTheHost)
{
    touchDrive();
    ASSERT_TRUE(CreateDirectoryA("C:\\Kept", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Kept\\Kestrune Firewall", nullptr));
    HANDLE file = CreateFileA("C:\\Kept\\Kestrune Firewall\\Users Of The Firewall.dat", GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // A name in 8.3 form is its own short name and needs none kept.
    putFile("Kept/host made.txt", "made on the host");
    const struct {
        std::string host;
        std::string note; // "" for none
    } cases[] = {
        {"Kept/Kestrune Firewall", "32 KE392F~1"},
        {"Kept/Kestrune Firewall/Users Of The Firewall.dat", "32 US"},
        {"Kept", ""},
        {"Kept/host made.txt", ""}, // not yet handed out
    };
    for (const auto &c : cases) {
        char value[256] = {};
        ssize_t size = getxattr(host(c.host).c_str(), "user.w32layer.attributes", value, sizeof value - 1);
        const std::string note = size < 0 ? "" : std::string(value, static_cast<size_t>(size));
        if (c.note.empty())
            EXPECT_EQ(note, "") << c.host;
        else
            EXPECT_EQ(note.substr(0, c.note.size()), c.note) << c.host;
    }
    // Handed out once, kept from then on, with the inode of its owner.
    const std::string given = shortPath("C:\\Kept\\host made.txt");
    EXPECT_EQ(given.substr(0, 8), "C:\\Kept\\");
    char value[256] = {};
    ssize_t size = getxattr(host("Kept/host made.txt").c_str(), "user.w32layer.attributes", value, sizeof value - 1);
    ASSERT_GT(size, 0);
    struct stat info;
    ASSERT_EQ(stat(host("Kept/host made.txt").c_str(), &info), 0);
    EXPECT_EQ(std::string(value, static_cast<size_t>(size)),
              "32 " + given.substr(8) + " " + std::to_string(info.st_ino));
}

TEST_F(FilesTest, ShortNamesOfHostMadeEntriesStayOnceHandedOut)
{
    // As an installer stores a short path, then the user makes and removes
    // folders whose short names would clash with it.
    putFile("Program Files/Kestrune/Kestrune.exe", "ours");
    const std::string stored = shortPath("C:\\Program Files\\Kestrune\\Kestrune.exe");
    ASSERT_FALSE(stored.empty());
    for (const char *clash : {"C:\\Pr 59025", "C:\\Pr 136845"}) {
        ASSERT_TRUE(CreateDirectoryA(clash, nullptr)) << clash;
        ASSERT_TRUE(CreateDirectoryA((std::string(clash) + "\\Kestrune").c_str(), nullptr)) << clash;
        HANDLE file = CreateFileA((std::string(clash) + "\\Kestrune\\Kestrune.exe").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << clash;
        CloseHandle(file);
    }
    EXPECT_EQ(shortPath("C:\\Program Files\\Kestrune\\Kestrune.exe"), stored);
    EXPECT_EQ(testcommon::readHostFile(host("Program Files/Kestrune/Kestrune.exe")), "ours");
    std::filesystem::remove_all(host("Pr 59025"));
    EXPECT_EQ(shortPath("C:\\Program Files\\Kestrune\\Kestrune.exe"), stored);
    EXPECT_EQ(testcommon::readWin32File(stored), "ours");
}

TEST_F(FilesTest, WithoutExtendedAttributesShortNamesAreComputedAndCopiesWork)
{
    touchDrive();
    std::filesystem::create_directories(host("Plain"));
    installtest::SmallDisk disk;
    if (!disk.mountWithoutExtendedAttributes(host("Plain"))) {
        if (installtest::smallDiskMayBeSkipped())
            GTEST_SKIP() << "no disk without extended attributes without root: " << disk.problem();
        FAIL() << "cannot mount a disk without extended attributes as root: " << disk.problem();
    }
    putFile("Source/a.txt", "copied");
    ASSERT_TRUE(CreateDirectoryA("C:\\Plain\\Program Files", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Plain\\Pr 59025", nullptr));
    ASSERT_TRUE(CopyFileA("C:\\Source\\a.txt", "C:\\Plain\\Program Files\\Kestrune.exe", TRUE));
    ASSERT_TRUE(CopyFileA("C:\\Source\\a.txt", "C:\\Plain\\Pr 59025\\Kestrune.exe", FALSE));
    const std::string one = shortPath("C:\\Plain\\Program Files"), two = shortPath("C:\\Plain\\Pr 59025");
    EXPECT_NE(one, two);
    for (const std::string &path : {one, two}) {
        HANDLE file =
            CreateFileA((path + "\\Kestrune.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
        CloseHandle(file);
    }
    EXPECT_EQ(readHost("Plain/Program Files/Kestrune.exe"), "copied");
    EXPECT_TRUE(copyTemporaries(host("Plain/Program Files")).empty());
}

// The extended attribute of the layer on host path `path`; "" for none.
std::string layerNote(const std::string &path)
{
    char value[256] = {};
    const ssize_t size = getxattr(path.c_str(), "user.w32layer.attributes", value, sizeof value - 1);
    return size < 0 ? "" : std::string(value, static_cast<size_t>(size));
}

// The inode number of host path `path`, as text.
std::string inodeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? std::to_string(info.st_ino) : "<missing>";
}

// A long name other than `name` whose short names are of the same family,
// sorting before it in byte order: 1 in 65,536 names is.
std::string clashingName(const std::string &name)
{
    const PureHostName original = pureHostName(name);
    for (unsigned i = 0;; ++i) {
        const PureHostName candidate = pureHostName(name.substr(0, 2) + " " + std::to_string(i));
        if (pureGeneratedShortName(candidate, 1) == pureGeneratedShortName(original, 1))
            return candidate.host;
    }
}

// Copies host object `from` to `to` with its extended attributes, as a user does.
void hostCopy(const std::string &from, const std::string &to)
{
    testcommon::CommandRun run = testcommon::runCommand({"cp", "-a", from, to});
    ASSERT_EQ(run.exitCode, 0) << "cp -a " << from << " " << to;
}

// The short names a listing of `pattern` gives, by long name (a long name
// that is 8.3 stands for itself).
std::map<std::string, std::string> listedShortNames(const std::string &pattern)
{
    std::map<std::string, std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names[data.cFileName] = data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName;
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// The short names of `names` in `folder` answer one entry each and name it:
// the entries hold their own names in "Kestrune.exe".
void expectOneEntryPerShortName(const std::string &folder, const std::vector<std::string> &names)
{
    const std::map<std::string, std::string> listed = listedShortNames(folder + "\\*");
    std::set<std::string> distinct;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(listed.count(name), 1u);
        const std::string given = shortPath((folder + "\\" + name).c_str());
        EXPECT_EQ(given, folder + "\\" + listed.at(name)) << "listing and GetShortPathNameA differ";
        EXPECT_TRUE(distinct.insert(listed.at(name)).second) << listed.at(name) << " answers twice";
        EXPECT_EQ(testcommon::readWin32File(given + "\\Kestrune.exe"), name);
    }
}

TEST_F(FilesTest, ACopyThatTakesTheAttributeAlongNeverAnswersToItsOriginalsShortName)
{
    // Copies whose long names give the original's short name: a case twin,
    // and another name of the same family. Both sort before the original.
    const std::string original = "Kestrune Suite";
    for (const std::string &copy : {std::string("KESTRUNE SUITE"), clashingName(original)}) {
        SCOPED_TRACE(copy);
        std::filesystem::remove_all(host("Copies"));
        touchDrive();
        ASSERT_TRUE(CreateDirectoryA("C:\\Copies", nullptr));
        ASSERT_TRUE(CreateDirectoryA(("C:\\Copies\\" + original).c_str(), nullptr));
        putFile("Copies/" + original + "/Kestrune.exe", original);
        const std::string stored = shortPath(("C:\\Copies\\" + original).c_str());
        ASSERT_NE(stored.find('~'), std::string::npos) << stored;

        hostCopy(host("Copies/" + original), host("Copies/" + copy));
        putFile("Copies/" + copy + "/Kestrune.exe", copy);

        // The stored short path names the original alone, whichever call asks.
        EXPECT_EQ(testcommon::readWin32File(stored + "\\Kestrune.exe"), original);
        EXPECT_EQ(shortPath(("C:\\Copies\\" + original).c_str()), stored);
        EXPECT_NE(shortPath(("C:\\Copies\\" + copy).c_str()), stored);
        expectOneEntryPerShortName("C:\\Copies", {original, copy});
        // The copy keeps the short name it is given now as its own.
        EXPECT_EQ(layerNote(host("Copies/" + copy)), "32 " + shortPath(("C:\\Copies\\" + copy).c_str()).substr(10) +
                                                         " " + inodeOf(host("Copies/" + copy)));
    }
}

TEST_F(FilesTest, ACopyListedBeforeItsOriginalWasAskedForIsGivenANameOfItsOwn)
{
    // The listing is the first to see the copy; the original's short name
    // was never asked for since.
    touchDrive();
    ASSERT_TRUE(CreateDirectoryA("C:\\Listed", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Listed\\Kestrune Suite", nullptr));
    putFile("Listed/Kestrune Suite/Kestrune.exe", "Kestrune Suite");
    const std::string kept = layerNote(host("Listed/Kestrune Suite"));
    hostCopy(host("Listed/Kestrune Suite"), host("Listed/KESTRUNE SUITE"));
    putFile("Listed/KESTRUNE SUITE/Kestrune.exe", "KESTRUNE SUITE");
    const std::map<std::string, std::string> listed = listedShortNames("C:\\Listed\\*");
    ASSERT_EQ(listed.size(), 4u); // with . and ..
    EXPECT_NE(listed.at("Kestrune Suite"), listed.at("KESTRUNE SUITE"));
    EXPECT_EQ("32 " + listed.at("Kestrune Suite") + " " + inodeOf(host("Listed/Kestrune Suite")), kept);
    expectOneEntryPerShortName("C:\\Listed", {"Kestrune Suite", "KESTRUNE SUITE"});
}

TEST_F(FilesTest, ARenamedEntryKeepsItsShortName)
{
    touchDrive();
    ASSERT_TRUE(CreateDirectoryA("C:\\Moved", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Moved\\Kestrune Suite", nullptr));
    const std::string stored = shortPath("C:\\Moved\\Kestrune Suite");
    // Renamed on the host to names whose short names include the one it has.
    std::string now = "Kestrune Suite";
    for (const std::string &renamed : {std::string("KESTRUNE SUITE"), clashingName("Kestrune Suite")}) {
        SCOPED_TRACE(renamed);
        ASSERT_EQ(rename(host("Moved/" + now).c_str(), host("Moved/" + renamed).c_str()), 0);
        now = renamed;
        putFile("Moved/" + now + "/Kestrune.exe", now);
        EXPECT_EQ(shortPath(("C:\\Moved\\" + now).c_str()), stored);
        EXPECT_EQ(testcommon::readWin32File(stored + "\\Kestrune.exe"), now);
        EXPECT_EQ(listedShortNames("C:\\Moved\\*").at(now), stored.substr(9));
    }
}

TEST_F(FilesTest, ShortNamesKeptByEarlierVersionsStandUntilASiblingOwnsThem)
{
    // Earlier versions kept "<attributes> <short name>", without the owner.
    touchDrive();
    const std::string name = "Kestrune Suite";
    const std::string first = pureGeneratedShortName(pureHostName(name), 1);
    const std::string second = pureGeneratedShortName(pureHostName(name), 2);
    auto keepOld = [this](const std::string &below, const std::string &note) {
        ASSERT_EQ(setxattr(host(below).c_str(), "user.w32layer.attributes", note.data(), note.size(), 0), 0);
    };

    // Alone in its family, it stands, and is kept with its owner from then on.
    putFile("Alone/" + name + "/Kestrune.exe", name);
    keepOld("Alone/" + name, "32 " + second);
    EXPECT_EQ(shortPath(("C:\\Alone\\" + name).c_str()), "C:\\Alone\\" + second);
    EXPECT_EQ(layerNote(host("Alone/" + name)), "32 " + second + " " + inodeOf(host("Alone/" + name)));

    // Copied before this version came: of the two, the one made first keeps
    // it, as far as the file system keeps the time an object was made.
    putFile("Both/" + name + "/Kestrune.exe", name);
    keepOld("Both/" + name, "32 " + first);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // past the clock's coarse tick
    hostCopy(host("Both/" + name), host("Both/KESTRUNE SUITE"));
    putFile("Both/KESTRUNE SUITE/Kestrune.exe", "KESTRUNE SUITE");
    struct statx born;
    if (statx(AT_FDCWD, host("Both").c_str(), 0, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME)) {
        EXPECT_EQ(testcommon::readWin32File("C:\\Both\\" + first + "\\Kestrune.exe"), name);
        EXPECT_EQ(shortPath(("C:\\Both\\" + name).c_str()), "C:\\Both\\" + first);
    }
    expectOneEntryPerShortName("C:\\Both", {name, "KESTRUNE SUITE"});

    // A sibling that owns the short name keeps it, even from an older entry
    // that kept it the earlier way.
    putFile("Owned/KESTRUNE SUITE/Kestrune.exe", "KESTRUNE SUITE");
    keepOld("Owned/KESTRUNE SUITE", "32 " + first);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    putFile("Owned/" + name + "/Kestrune.exe", name);
    keepOld("Owned/" + name, "32 " + first + " " + inodeOf(host("Owned/" + name)));
    EXPECT_EQ(testcommon::readWin32File("C:\\Owned\\" + first + "\\Kestrune.exe"), name);
    expectOneEntryPerShortName("C:\\Owned", {name, "KESTRUNE SUITE"});
    EXPECT_EQ(shortPath(("C:\\Owned\\" + name).c_str()), "C:\\Owned\\" + first);
}

} // namespace
