// KRRunning and InstVospen as the installer calls them: the built library is
// loaded by file name by the installer host, in a process of its own, on real
// folders and a real registry store under a temporary layer root, with real
// windows on the display and message boxes closed the way a user closes them.
#include <windows.h>

#include <w32test.h>
#include <w32testsupport.h>

#include "common/files.h"
#include "common/win32_files.h"
#include "common/foreign_windows.h"
#include "common/kestrune_texts.h"
#include "common/process.h"
#include "common/queue.h"
#include "common/registry.h"
#include "common/temp_root.h"
#include "small_disk.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testcommon::kAppPath;
using testcommon::kDataFiles;
using testcommon::kDeleted;
using testcommon::kDriverFiles;
using testcommon::kInstallError;
using testcommon::kNote;
using testcommon::kProduct;
using testcommon::kRun;
using testcommon::kRunningMessage;
using testcommon::kRunServices;
using testcommon::kSharing;
using testcommon::kSharingMessage;
using testcommon::setText;

// What the installer host printed and how it ended.
struct HostRun {
    int exitCode = -1;
    std::vector<std::string> lines;
    HWND window = nullptr; // the installer's window, when it made one
    std::string result;    // the last line: the export's result
};

// Runs the installer host on a library (the built one unless named) and
// collects its output.
HostRun runHost(const char *exportName, const std::vector<std::string> &options,
                const std::string &library = testcommon::builtFile(VOSPEN_LIBRARY))
{
    std::vector<std::string> argv{testcommon::builtFile(VOSPEN_HOST)};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(library);
    argv.push_back(exportName);
    testcommon::CommandRun command = testcommon::runCommand(argv);
    HostRun run;
    run.exitCode = command.exitCode;
    run.lines = command.lines;
    for (const std::string &line : run.lines)
        if (line.rfind("window ", 0) == 0)
            run.window = reinterpret_cast<HWND>(std::strtoull(line.c_str() + 7, nullptr, 10));
    if (!run.lines.empty())
        run.result = run.lines.back();
    return run;
}

// A registry value as stored: whether it exists, its type and its bytes.
struct StoredValue {
    bool exists = false;
    DWORD type = 0;
    std::string data;
    bool operator==(const StoredValue &other) const
    {
        return exists == other.exists && type == other.type && data == other.data;
    }
};

std::ostream &operator<<(std::ostream &out, const StoredValue &value)
{
    if (!value.exists)
        return out << "(none)";
    out << "type " << value.type << " [";
    for (unsigned char c : value.data)
        out << (c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c));
    return out << "] " << value.data.size() << " bytes";
}

// A text value as RegSetValueExA stores it with its terminator.
StoredValue textValue(const std::string &text)
{
    return StoredValue{true, REG_SZ, text + std::string(1, '\0')};
}

// A value of HKEY_LOCAL_MACHINE as stored; "(none)" when missing.
StoredValue readValue(const char *path, const char *name)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!testcommon::readValue(HKEY_LOCAL_MACHINE, path, name, type, data))
        return StoredValue{};
    return StoredValue{true, type, std::string(data.begin(), data.end())};
}

// Whether key `path` of HKEY_LOCAL_MACHINE exists.
bool keyExists(const char *path)
{
    return testcommon::keyExists(HKEY_LOCAL_MACHINE, path);
}

void createKey(const char *path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Stops the box answerer; the boxes it closed, at most eight.
std::vector<W32TestBox> stopAnswerer()
{
    std::vector<W32TestBox> boxes(8);
    const int count = w32testBoxAnswererStop(boxes.data(), static_cast<int>(boxes.size()));
    boxes.resize(static_cast<size_t>(std::min(count, 8)));
    return boxes;
}

// The short form of an existing path, as the layer gives it.
std::string shortForm(const char *path)
{
    char buffer[2048];
    DWORD length = GetShortPathNameA(path, buffer, sizeof buffer);
    EXPECT_GT(length, 0u) << path;
    return length ? std::string(buffer, length) : std::string();
}

// A temporary layer root shared with the installer host (W32_ROOT), with
// helpers for real files on drive C and the registry store in it.
class InstallerTest : public testcommon::DriveFilesTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.empty());
        root = (folder / "root").string();
        fs::create_directory(root);
        setenv("W32_ROOT", root.c_str(), 1);
        w32testSetRoot(root.c_str());
        GetFileAttributesA("C:\\"); // drive C with its Windows tree
    }

    void TearDown() override
    {
        windows.destroyAll();
        w32testSetRoot(nullptr);
        unsetenv("W32_ROOT");
    }

    // Every file and folder of drive C with its content, to show that nothing
    // changed.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> entries;
        fs::path drive = fs::path(root) / "drive_c";
        for (const auto &entry : fs::recursive_directory_iterator(drive)) {
            std::string name = entry.path().lexically_relative(drive).string();
            if (entry.is_directory()) {
                entries[name] = "<folder>";
            } else {
                entries[name] = testcommon::readHostFile(entry.path());
            }
        }
        return entries;
    }

    HWND createWindow(const char *title) { return windows.create(title); }

    // Runs an export with the box answerer closing every box; returns the run
    // and the boxes seen.
    HostRun runWithAnswerer(const char *exportName, const std::vector<std::string> &options,
                            std::vector<W32TestBox> &boxes,
                            const std::string &library = testcommon::builtFile(VOSPEN_LIBRARY))
    {
        w32testBoxAnswererStart();
        HostRun run = runHost(exportName, options, library);
        boxes = stopAnswerer();
        EXPECT_EQ(run.exitCode, 0);
        return run;
    }

    // Holds the root and the library's copies; removed after the test.
    testcommon::TempFolder temp_{"vospen-install"};
    const fs::path folder = temp_.path();
    testcommon::ForeignWindows windows;
};

// ---- KRRunning ----

using KRRunningTest = InstallerTest;

TEST_F(KRRunningTest, RunningProductRefusesWithItsMessageOnly)
{
    createWindow(" - KESTRUNE Firewall");
    setText(kRunServices, "Kestrune", "C:\\PROGRA~1\\Kestrune\\Kestrune.exe -service");
    setText(kRunServices, "Other", "other.exe");
    createKey(kSharing);

    std::vector<W32TestBox> boxes;
    HostRun run = runWithAnswerer("KRRunning", {"--window"}, boxes);

    EXPECT_EQ(run.result, "0");
    ASSERT_EQ(boxes.size(), 1u) << "the sharing key is not even looked at";
    EXPECT_STREQ(boxes[0].text, kRunningMessage);
    EXPECT_STREQ(boxes[0].caption, "Vospen");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(readValue(kRunServices, "Kestrune").exists);
    EXPECT_EQ(readValue(kRunServices, "Other"), textValue("other.exe"));
}

TEST_F(KRRunningTest, SharingInstalledRefusesWithItsMessage)
{
    // Titles with the product's name further on are no running instance.
    createWindow("Kestrune - x - Kestrune");
    createWindow("Setup - Kestrune");
    setText(kRunServices, "Kestrune", "kestrune.exe");
    createKey(kSharing);

    std::vector<W32TestBox> boxes;
    HostRun run = runWithAnswerer("KRRunning", {"--window"}, boxes);

    EXPECT_EQ(run.result, "0");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0].text, kSharingMessage);
    EXPECT_STREQ(boxes[0].caption, "Vospen");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(readValue(kRunServices, "Kestrune").exists);
    EXPECT_TRUE(keyExists(kSharing));
}

TEST_F(KRRunningTest, NeitherRunningNorSharingGoesOnWithoutMessage)
{
    createWindow("Kestrune Setup - Kestrune");
    setText(kRunServices, "Kestrune", "kestrune.exe");

    std::vector<W32TestBox> boxes;
    HostRun run = runWithAnswerer("KRRunning", {"--window"}, boxes);

    EXPECT_EQ(run.result, "1");
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(readValue(kRunServices, "Kestrune").exists);
    EXPECT_FALSE(keyExists(kSharing));
}

TEST_F(KRRunningTest, MissingRunServicesKeyIsNotCreated)
{
    std::vector<W32TestBox> boxes;
    HostRun run = runWithAnswerer("KRRunning", {"--window"}, boxes);

    EXPECT_EQ(run.result, "1");
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(keyExists(kRunServices));
}

TEST_F(KRRunningTest, CaptionFollowsTheLibrarysFileName)
{
    createWindow(" - Kestrune");
    fs::path copy = folder / "Kestrune Checks.so";
    fs::copy_file(testcommon::builtFile(VOSPEN_LIBRARY), copy);

    std::vector<W32TestBox> boxes;
    HostRun run = runWithAnswerer("KRRunning", {"--window"}, boxes, copy.string());

    EXPECT_EQ(run.result, "0");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0].caption, "Kestrune Checks");
    EXPECT_STREQ(boxes[0].text, kRunningMessage);
}

// The library loaded into this process by file name, as the installer loads
// it, so that the installer's window is a window of the caller's own process:
// shown, then left for another window of ours, so that a move of the focus
// back to it shows.
class KRRunningFocusTest : public InstallerTest {
protected:
    using Export = LONG(WINAPI *)(HWND, LPARAM, LPARAM, LPARAM, LPARAM);

    void SetUp() override
    {
        InstallerTest::SetUp();
        library = dlopen(testcommon::builtFile(VOSPEN_LIBRARY), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        krRunning = reinterpret_cast<Export>(dlsym(library, "KRRunning"));
        ASSERT_NE(krRunning, nullptr);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "KestruneSetupTest";
        RegisterClassA(&windowClass);
        installer = makeWindow("Kestrune Setup");
        other = makeWindow("Another window of the installer");
        ASSERT_EQ(GetFocus(), other);
    }

    void TearDown() override
    {
        for (HWND window : {installer, other})
            if (window)
                DestroyWindow(window);
        testcommon::dispatchQueued();
        if (library)
            dlclose(library);
        InstallerTest::TearDown();
    }

    HWND makeWindow(const char *title)
    {
        HWND window = CreateWindowExA(0, "KestruneSetupTest", title, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        testcommon::dispatchQueued();
        return window;
    }

    // Calls KRRunning with the installer's window while the answerer closes
    // the boxes; returns the result, the boxes and the installer window's
    // focus changes ("i" it got the focus, "o" it lost it).
    LONG check(std::vector<W32TestBox> &boxes, std::string &focus)
    {
        w32testFocusWatchStart(installer);
        w32testBoxAnswererStart();
        LONG result = krRunning(installer, 0, 0, 0, 0);
        boxes = stopAnswerer();
        char events[16] = {};
        w32testFocusWatchStop(events, sizeof events);
        focus = events;
        return result;
    }

    void *library = nullptr;
    Export krRunning = nullptr;
    HWND installer = nullptr;
    HWND other = nullptr;
};

TEST_F(KRRunningFocusTest, FocusMovesToTheInstallerBeforeTheSharingMessage)
{
    createKey(kSharing);
    std::vector<W32TestBox> boxes;
    std::string focus;
    EXPECT_EQ(check(boxes, focus), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0].text, kSharingMessage);
    // The installer's window got the focus, then the message box took it: in
    // that order.
    EXPECT_EQ(focus, "io");
}

TEST_F(KRRunningFocusTest, FocusStaysWhereItIsForTheRunningMessage)
{
    createWindow(" - Kestrune");
    createKey(kSharing);
    std::vector<W32TestBox> boxes;
    std::string focus;
    EXPECT_EQ(check(boxes, focus), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0].text, kRunningMessage);
    EXPECT_EQ(focus, "");
}

TEST_F(KRRunningFocusTest, FocusStaysWhereItIsWithoutMessage)
{
    std::vector<W32TestBox> boxes;
    std::string focus;
    EXPECT_EQ(check(boxes, focus), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(focus, "");
}

// ---- InstVospen ----

using testcommon::kMachines;
using testcommon::Machine;

class InstVospenTest : public InstallerTest {
protected:
    static constexpr const char *kTarget = "C:\\Program Files\\Kestrune";

    void useMachine(const Machine &machine)
    {
        w32testSetVersion(machine.platformId, machine.major, machine.minor, machine.build);
    }

    // The product's files in the target folder, as the installer leaves them.
    void installProductFiles(const std::string &target = kTarget)
    {
        for (const std::string &name : kDriverFiles)
            putFile(target + "\\" + name, "driver " + name);
        putFile(target + "\\Kestrune.exe", "program");
        putFile(target + "\\KRUninstall.exe", "new uninstaller");
    }

    // Runs InstVospen into `target` (null: none) with the installer's window.
    HostRun install(const char *target, std::vector<W32TestBox> &boxes)
    {
        std::vector<std::string> options{"--window", "--byte"};
        if (target) {
            options.push_back("--arg4");
            options.push_back(target);
        }
        return runWithAnswerer("InstVospen", options, boxes);
    }

    // Runs InstVospen into the target, expecting no message.
    void installQuietly(const char *target = kTarget)
    {
        std::vector<W32TestBox> boxes;
        HostRun run = install(target, boxes);
        EXPECT_EQ(run.result, "1");
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    }
};

TEST_F(InstVospenTest, DriverFilesGoToThePlatformsFolders)
{
    for (const Machine &machine : kMachines) {
        SCOPED_TRACE(machine.name);
        fs::remove_all(fs::path(root) / "drive_c");
        GetFileAttributesA("C:\\");
        useMachine(machine);
        installProductFiles();

        installQuietly();

        // The real folders of the tree: 9x's "\system" is the folder "SYSTEM".
        const std::map<std::string, std::string> expected =
            machine.nt ? std::map<std::string, std::string>{{"WINDOWS/system32/drivers/dne.sys", "driver dne.sys"}}
                       : std::map<std::string, std::string>{
                             {"WINDOWS/SYSTEM/dnemac.vxd", "driver dnemac.vxd"},
                             {"WINDOWS/SYSTEM/dnepro.vxd", "driver dnepro.vxd"},
                             {"WINDOWS/SYSTEM/dnes.dll", "driver dnes.dll"},
                             {"WINDOWS/inf/dnemac.inf", "driver dnemac.inf"},
                             {"WINDOWS/inf/dnepro.inf", "driver dnepro.inf"},
                         };
        std::map<std::string, std::string> found;
        for (const auto &[name, content] : snapshot())
            if (name.rfind("WINDOWS/", 0) == 0 && content != "<folder>")
                found[name] = content;
        EXPECT_EQ(found, expected);
        EXPECT_EQ(snapshot().count("WINDOWS/system"), 0u) << "no second system folder";
    }
}

TEST_F(InstVospenTest, RegistryEntriesOnBothPlatforms)
{
    for (const Machine &machine : kMachines) {
        SCOPED_TRACE(machine.name);
        useMachine(machine);
        installProductFiles();
        setText(kRunServices, "Kestrune", "kestrune.exe");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPath);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRun);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProduct);
        createKey(kProduct);

        installQuietly();

        std::string shortTarget = shortForm(kTarget);
        EXPECT_NE(shortTarget.find('~'), std::string::npos) << shortTarget;
        EXPECT_EQ(readValue(kProduct, "Run As A Service"), (StoredValue{true, REG_BINARY, std::string(4, '\0')}));
        EXPECT_EQ(readValue(kRun, "KestruneRun"), textValue(shortTarget + "\\Kestrune.exe /InstallWizard"));
        EXPECT_EQ(readValue(kAppPath, "Path"), textValue(shortTarget));
        EXPECT_EQ(readValue(kAppPath, ""), textValue(shortTarget + "\\Kestrune.exe"));
        // The RunServices value goes on 9x only.
        EXPECT_EQ(readValue(kRunServices, "Kestrune").exists, machine.nt);
        EXPECT_FALSE(readValue(kProduct, "Path").exists);
    }
}

TEST_F(InstVospenTest, StoredShortPathsKeepNamingTheirFolderAsSiblingsComeAndGo)
{
    installProductFiles();
    installQuietly();
    const StoredValue run = readValue(kRun, "KestruneRun");
    const StoredValue appPath = readValue(kAppPath, "");
    ASSERT_TRUE(run.exists);
    const std::string program = run.data.substr(0, run.data.find(" /InstallWizard"));
    ASSERT_NE(program.find('~'), std::string::npos) << program;
    // Folders in C:\ whose short names could clash with "Program Files"'s,
    // each with a program of the same name; one of them removed again.
    for (const char *clash : {"C:\\Pr 59025", "C:\\Pr 136845", "C:\\Pr 189585"}) {
        ASSERT_TRUE(CreateDirectoryA(clash, nullptr)) << clash;
        ASSERT_TRUE(CreateDirectoryA((std::string(clash) + "\\Kestrune").c_str(), nullptr)) << clash;
        putFile(std::string(clash) + "\\Kestrune\\Kestrune.exe", clash);
    }
    fs::remove_all(host("C:\\Pr 136845"));
    // The stored paths still name the installed program.
    for (const std::string &stored : {program, appPath.data.substr(0, appPath.data.size() - 1)}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(testcommon::readWin32File(stored), "program");
    }
    EXPECT_EQ(shortForm(kTarget) + "\\Kestrune.exe", program);
}

TEST_F(InstVospenTest, ProductKeyIsNeverCreated)
{
    installProductFiles();
    installQuietly();
    EXPECT_FALSE(keyExists(kProduct));
    EXPECT_FALSE(keyExists("Software\\Brelix"));
    EXPECT_TRUE(keyExists(kRun));
    EXPECT_TRUE(keyExists(kAppPath));
}

// Puts an INF file into the Windows INF folder.
struct InfFile {
    const char *name;
    std::string content;
    bool stale; // removed by the clean-up on NT
};

std::vector<InfFile> infFiles()
{
    std::string crlfLines;
    for (int i = 0; i < 1030; ++i)
        crlfLines += "\r\n"; // 2060 bytes, 1030 characters when read as text
    return {
        {"dne2000.inf", "any content", true},
        {"dne2000m.inf", "any content", true},
        {"oem0.inf", "[Version]\r\nProvider=Deterministic Networks\r\n", true},
        {"oem0.pnf", "precompiled", true},
        {"oem1.inf", std::string(2040, 'x') + "Deterministic", false}, // after 2047 characters
        {"oem2.inf", std::string("abc\0Deterministic", 17), false},    // after a NUL
        {"OEM3.INF", crlfLines + "Deterministic", true},               // line ends read as one
        {"OEM3.PNF", "precompiled", true},
        {"oem4.inf", std::string(2034, 'x') + "Deterministic", true}, // ends at character 2047
        {"oem5.pnf", "precompiled without its INF", false},
        {"oem6.inf", "Provider=deterministic networks", false}, // letter case counts
        {"oem7.INF", "Deterministic", true},
        {"oem8.txt", "Deterministic", false},
        {"other.inf", "Deterministic", false},
        {"oem9.inf", "Provider=Microsoft", false},
        {"oem9.pnf", "precompiled", false},
    };
}

TEST_F(InstVospenTest, StaleInfFilesAreRemovedOnNTOnly)
{
    for (const Machine &machine : kMachines) {
        SCOPED_TRACE(machine.name);
        useMachine(machine);
        installProductFiles();
        for (const InfFile &file : infFiles())
            putFile(std::string("C:\\WINDOWS\\inf\\") + file.name, file.content);

        installQuietly();

        for (const InfFile &file : infFiles())
            EXPECT_EQ(exists(std::string("C:\\WINDOWS\\inf\\") + file.name), !(file.stale && machine.nt)) << file.name;
    }
}

TEST_F(InstVospenTest, OneCallRemovesAtMost25StaleInfFiles)
{
    useMachine(kMachines[0]);
    installProductFiles();
    for (int i = 10; i < 40; ++i)
        putFile("C:\\WINDOWS\\inf\\oem" + std::to_string(i) + ".inf", "Deterministic");

    installQuietly();

    // Listed by name: the first 25 go, the last five stay.
    for (int i = 10; i < 40; ++i)
        EXPECT_EQ(exists("C:\\WINDOWS\\inf\\oem" + std::to_string(i) + ".inf"), i >= 35) << i;
}

TEST_F(InstVospenTest, UndeletableStaleInfFileEndsTheCleanUpAfter25Passes)
{
    useMachine(kMachines[0]);
    installProductFiles();
    putFile("C:\\WINDOWS\\inf\\oem00.inf", "Deterministic");
    putFile("C:\\WINDOWS\\inf\\oem00.pnf", "precompiled");
    putFile("C:\\WINDOWS\\inf\\oem01.inf", "Deterministic");
    putFile("C:\\WINDOWS\\inf\\oem01.pnf", "precompiled");
    // Read-only: DeleteFileA refuses it, as Windows does, also for root.
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\inf\\oem00.inf", FILE_ATTRIBUTE_READONLY));

    installQuietly();

    // Every pass finds the undeletable file first and ends there; the call
    // still ends, and the install goes on.
    EXPECT_TRUE(exists("C:\\WINDOWS\\inf\\oem00.inf"));
    EXPECT_FALSE(exists("C:\\WINDOWS\\inf\\oem00.pnf"));
    EXPECT_TRUE(exists("C:\\WINDOWS\\inf\\oem01.inf"));
    EXPECT_TRUE(exists("C:\\WINDOWS\\inf\\oem01.pnf"));
    EXPECT_EQ(readFile("C:\\WINDOWS\\system32\\drivers\\dne.sys"), "driver dne.sys");
    EXPECT_TRUE(readValue(kRun, "KestruneRun").exists);
}

TEST_F(InstVospenTest, InfNamesThatWouldLeadOutOfTheInfFolderAreNotFollowed)
{
    useMachine(kMachines[0]);
    installProductFiles();
    // A host name that, put after the INF folder's path, names a file of the
    // user's elsewhere; that file names "Deterministic" as well.
    putFile("C:\\Other\\victim.inf", "Deterministic notes");
    const std::string hostile = "oem\\..\\..\\..\\Other\\victim.inf";
    std::ofstream(host("C:\\WINDOWS\\inf") / hostile, std::ios::binary) << "Deterministic";
    putFile("C:\\WINDOWS\\inf\\oem5.inf", "Provider=Deterministic Networks");

    installQuietly();

    EXPECT_EQ(readFile("C:\\Other\\victim.inf"), "Deterministic notes");
    EXPECT_FALSE(exists("C:\\WINDOWS\\inf\\oem5.inf"));
    EXPECT_TRUE(fs::exists(host("C:\\WINDOWS\\inf") / hostile));
}

TEST_F(InstVospenTest, FifoInTheInfFolderDoesNotHoldUpTheInstall)
{
    useMachine(kMachines[0]);
    installProductFiles();
    const fs::path fifo = host("C:\\WINDOWS\\inf\\oem1.inf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    putFile("C:\\WINDOWS\\inf\\oem2.inf", "Provider=Deterministic Networks");

    // A bound against hanging: an install still running after 20 s is
    // released from the FIFO (both ends opened and closed) and counts as hung.
    std::atomic<bool> done{false}, hung{false};
    std::thread watchdog([&] {
        for (int tenths = 0; !done; ++tenths) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (tenths < 200 || done)
                continue;
            hung = true;
            for (int flags : {O_RDONLY, O_WRONLY})
                if (int fd = open(fifo.c_str(), flags | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                    close(fd);
        }
    });
    installQuietly();
    done = true;
    watchdog.join();

    EXPECT_FALSE(hung) << "InstVospen waited on the FIFO";
    EXPECT_FALSE(exists("C:\\WINDOWS\\inf\\oem2.inf"));
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(readFile("C:\\WINDOWS\\system32\\drivers\\dne.sys"), "driver dne.sys");
}

TEST_F(InstVospenTest, FullDriversFolderKeepsTheInstalledDriver)
{
    useMachine(kMachines[0]);
    installtest::SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, host("C:\\WINDOWS\\system32\\drivers").string(), 160 * 1024);
    const std::string installed(100 * 1024, 'o'), shipped(200 * 1024, 'n');
    putFile("C:\\WINDOWS\\system32\\drivers\\dne.sys", installed);
    ASSERT_EQ(readFile("C:\\WINDOWS\\system32\\drivers\\dne.sys").size(), installed.size());
    installProductFiles();
    putFile(std::string(kTarget) + "\\dne.sys", shipped);

    installQuietly();

    // The installed driver whole, nothing beside it, and the install went on.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(host("C:\\WINDOWS\\system32\\drivers")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"dne.sys"});
    EXPECT_TRUE(readFile("C:\\WINDOWS\\system32\\drivers\\dne.sys") == installed)
        << "dne.sys now has " << fs::file_size(host("C:\\WINDOWS\\system32\\drivers\\dne.sys")) << " bytes";
    EXPECT_TRUE(readValue(kRun, "KestruneRun").exists);
}

TEST_F(InstVospenTest, DataMovesOverFromTheEarlierFolder)
{
    const std::string previous = "C:\\Kestrune Old";
    for (const Machine &machine : kMachines) {
        SCOPED_TRACE(machine.name);
        fs::remove_all(fs::path(root) / "drive_c");
        GetFileAttributesA("C:\\");
        useMachine(machine);
        installProductFiles();
        putFile(std::string(kTarget) + "\\Users.dat", "fresh users");
        putFile(std::string(kTarget) + "\\DNSCache.dat", "fresh cache");
        for (const std::string &name : kDataFiles)
            if (name != "DNSCache.dat") // missing in the earlier folder
                putFile(previous + "\\" + name, "old " + name);
        for (const std::string &name : kDeleted)
            putFile(previous + "\\" + name, "obsolete");
        putFile(previous + "\\Other.dat", "not product data");
        setText(kProduct, "Path", "c:\\kestrune old\\Kestrune.exe");

        installQuietly();

        for (const std::string &name : kDataFiles) {
            std::string expected = name == "DNSCache.dat" ? "fresh cache" : "old " + name;
            EXPECT_EQ(readFile(std::string(kTarget) + "\\" + name), expected) << name;
            EXPECT_EQ(readFile(previous + "\\" + name), name == "DNSCache.dat" ? "<missing>" : "old " + name);
        }
        for (const std::string &name : kDeleted)
            EXPECT_FALSE(exists(previous + "\\" + name)) << name;
        EXPECT_EQ(readFile(previous + "\\" + kNote), "This folder is safe to delete.\r\n");
        EXPECT_EQ(fs::file_size(host(previous + "\\" + kNote)), 32u);
        EXPECT_EQ(readFile(previous + "\\Other.dat"), "not product data");
        EXPECT_FALSE(exists(std::string(kTarget) + "\\Other.dat"));
        EXPECT_EQ(readFile(std::string(kTarget) + "\\KRUninstall.exe"), "new uninstaller");
        EXPECT_EQ(readValue(kProduct, "Run As A Service"), (StoredValue{true, REG_BINARY, std::string(4, '\0')}));
    }
}

TEST_F(InstVospenTest, ACopyOfTheEarlierFolderThatSortsFirstIsNeitherRunNorMigrated)
{
    // The earlier version installed into a folder of a long name; its
    // program's path is kept in its short form.
    const std::string earlier = "C:\\Kestrune Suite", copy = "C:\\KESTRUNE SUITE";
    installProductFiles(earlier);
    putFile(earlier + "\\Kestrune.exe", "earlier program");
    installQuietly(earlier.c_str());
    const StoredValue run = readValue(kRun, "KestruneRun");
    const StoredValue appPath = readValue(kAppPath, "");
    ASSERT_TRUE(run.exists && appPath.exists);
    const std::string program = appPath.data.substr(0, appPath.data.size() - 1);
    ASSERT_NE(program.find('~'), std::string::npos) << program;
    setText(kProduct, "Path", program);
    // The user copies the folder, extended attributes and all, to its case
    // twin (first in byte order), and goes on using the original.
    putFile(earlier + "\\Users.dat", "users of last year");
    testcommon::CommandRun copied = testcommon::runCommand({"cp", "-a", host(earlier).string(), host(copy).string()});
    ASSERT_EQ(copied.exitCode, 0);
    putFile(copy + "\\Kestrune.exe", "the copy's program");
    putFile(earlier + "\\Users.dat", "current users");

    // The stored paths open the original.
    EXPECT_EQ(testcommon::readWin32File(run.data.substr(0, run.data.find(" /InstallWizard"))), "earlier program");
    EXPECT_EQ(testcommon::readWin32File(program), "earlier program");

    // The upgrade takes the user's data from the original and leaves the copy alone.
    installProductFiles();
    installQuietly();
    EXPECT_EQ(readFile(std::string(kTarget) + "\\Users.dat"), "current users");
    EXPECT_EQ(readFile(earlier + "\\" + kNote), "This folder is safe to delete.\r\n");
    EXPECT_FALSE(exists(earlier + "\\KRUninstall.exe"));
    EXPECT_FALSE(exists(copy + "\\" + kNote));
    EXPECT_EQ(readFile(copy + "\\Users.dat"), "users of last year");
    EXPECT_EQ(readFile(copy + "\\KRUninstall.exe"), "new uninstaller");
}

TEST_F(InstVospenTest, NoteReplacesAnOlderOne)
{
    putFile("C:\\Old\\Users.dat", "old");
    putFile(std::string("C:\\Old\\") + kNote, "an older and much longer note text");
    installProductFiles();
    setText(kProduct, "Path", "C:\\Old\\Kestrune.exe");
    installQuietly();
    EXPECT_EQ(readFile(std::string("C:\\Old\\") + kNote), "This folder is safe to delete.\r\n");
}

TEST_F(InstVospenTest, NoMigrationWhenTheEarlierFolderIsTheTarget)
{
    // The target folder's files with their content.
    auto productFolder = [this] {
        std::map<std::string, std::string> files;
        for (const auto &[name, content] : snapshot())
            if (name.rfind("Program Files", 0) == 0)
                files[name] = content;
        return files;
    };
    installProductFiles();
    putFile(std::string(kTarget) + "\\Users.dat", "current users");
    // Written otherwise: long and short form, other letter case.
    for (std::string value :
         {std::string("C:\\PROGRAM FILES\\KESTRUNE\\Kestrune.exe"), shortForm(kTarget) + "\\kestrune.exe"}) {
        SCOPED_TRACE(value);
        setText(kProduct, "Path", value);
        std::map<std::string, std::string> before = productFolder();
        installQuietly();
        EXPECT_EQ(productFolder(), before);
        EXPECT_FALSE(exists(std::string(kTarget) + "\\" + kNote));
        EXPECT_EQ(readFile(std::string(kTarget) + "\\KRUninstall.exe"), "new uninstaller");
    }
}

TEST_F(InstVospenTest, WithoutPathValueThereIsNoMigration)
{
    putFile("C:\\Old\\Users.dat", "old");
    putFile("C:\\Old\\KRUninstall.exe", "obsolete");
    installProductFiles();
    createKey(kProduct); // the key, but no "Path"

    installQuietly();

    EXPECT_TRUE(exists("C:\\Old\\KRUninstall.exe"));
    EXPECT_FALSE(exists(std::string("C:\\Old\\") + kNote));
    EXPECT_EQ(readValue(kProduct, "Run As A Service"), (StoredValue{true, REG_BINARY, std::string(4, '\0')}));
}

TEST_F(InstVospenTest, EmptyPathValueTouchesNoDriveRoot)
{
    // An empty value, or one without a folder, would name the drive's root.
    for (const char *value : {"", "Kestrune.exe"}) {
        SCOPED_TRACE(value);
        for (const std::string &name : kDataFiles)
            putFile("C:\\" + name, "root " + name);
        putFile("C:\\KRUninstall.exe", "at the root");
        installProductFiles();
        setText(kProduct, "Path", value);

        installQuietly();

        EXPECT_EQ(readFile("C:\\KRUninstall.exe"), "at the root");
        EXPECT_FALSE(exists(std::string("C:\\") + kNote));
        EXPECT_FALSE(exists(std::string(kTarget) + "\\MappedPorts.dat"));
    }
}

TEST_F(InstVospenTest, MissingTargetFolderGetsNothingCopiedOrDeleted)
{
    const char *missing = "C:\\Program Files\\Kestrune Nowhere";
    putFile("C:\\Old\\Users.dat", "old");
    putFile("C:\\Old\\KRUninstall.exe", "obsolete");
    putFile("C:\\Old\\dne.sys", "old driver");
    setText(kProduct, "Path", "C:\\Old\\Kestrune.exe");
    std::map<std::string, std::string> before = snapshot();

    installQuietly(missing);

    EXPECT_EQ(snapshot(), before);
    // The registry entries name the folder as passed.
    EXPECT_EQ(readValue(kRun, "KestruneRun"), textValue(std::string(missing) + "\\Kestrune.exe /InstallWizard"));
    EXPECT_EQ(readValue(kAppPath, "Path"), textValue(missing));
}

TEST_F(InstVospenTest, NullTargetShowsTheErrorAndChangesNothing)
{
    for (const Machine &machine : kMachines) {
        SCOPED_TRACE(machine.name);
        useMachine(machine);
        installProductFiles();
        for (const InfFile &file : infFiles())
            putFile(std::string("C:\\WINDOWS\\inf\\") + file.name, file.content);
        putFile("C:\\Old\\Users.dat", "old");
        putFile("C:\\Old\\KRUninstall.exe", "obsolete");
        setText(kProduct, "Path", "C:\\Old\\Kestrune.exe");
        setText(kRunServices, "Kestrune", "kestrune.exe");
        std::map<std::string, std::string> before = snapshot();

        std::vector<W32TestBox> boxes;
        HostRun run = install(nullptr, boxes);

        EXPECT_EQ(run.result, "1");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_STREQ(boxes[0].caption, "Install Error");
        EXPECT_STREQ(boxes[0].text, kInstallError);
        ASSERT_NE(run.window, nullptr);
        EXPECT_EQ(boxes[0].owner, run.window);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(keyExists(kRun));
        EXPECT_FALSE(keyExists(kAppPath));
        EXPECT_FALSE(readValue(kProduct, "Run As A Service").exists);
        EXPECT_EQ(readValue(kRunServices, "Kestrune"), textValue("kestrune.exe"));
    }
}

} // namespace
