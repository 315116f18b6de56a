// A library that embeds the layer, loaded by file name, called and unloaded a
// thousand times in one process, as an installer host may do: every unload
// gives back what the library's copy of the layer took (the display
// connection and what lives on it, the registry store, descriptors, memory),
// and the host's own Xlib error handler stays the one in force throughout.
#include <windows.h>

#include <w32test.h>
#include <w32testsupport.h>

#include "common/files.h"
#include "common/foreign_windows.h"
#include "common/kestrune_texts.h"
#include "common/registry.h"
#include "common/sanitizers.h"
#include "common/temp_root.h"

#include "server_clients.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testcommon::kRunningMessage;
using testcommon::kRunServices;

// Load, call and unload this many times in one process.
constexpr int kCycles = 1000;

// Resident memory is compared from this cycle on: the first cycles settle
// the allocator's arenas and the caches of the libraries that stay loaded.
constexpr int kSettledCycle = 100;

// What resident memory may grow between the settled cycle and the last one:
// allocator noise (fragmentation of the heap's free lists, page-granular
// accounting). A leak of one display connection per cycle would grow it by
// tens of megabytes over the remaining cycles; this allows about 2 KiB a
// cycle at most.
[[maybe_unused]] constexpr long kResidentToleranceKiB = 2048; // not checked under AddressSanitizer

// Every this many cycles (and at the end) the boxes are collected and the
// clients counted on the server.
constexpr int kCheckEvery = 100;

// The shape of the library's exports.
using Export = LONG(WINAPI *)(HWND, LPARAM, LPARAM, LPARAM, LPARAM);
using InstallExport = bool(WINAPI *)(HWND, LPARAM, LPARAM, LPCSTR, LPARAM);

// The window the host and the library name after it is gone, and the
// host's own connection: errors that reach the host's handler are counted
// by what they concern.
std::atomic<XID> s_staleWindow{0};
std::atomic<Display *> s_hostDisplay{nullptr};
std::atomic<int> s_staleErrors{0};       // about the stale window, from any connection
std::atomic<int> s_hostDisplayErrors{0}; // of the host's own connection

// The host's Xlib error handler: counts, never ends the process.
int hostOnError(Display *display, XErrorEvent *error)
{
    if (error->resourceid == s_staleWindow.load())
        s_staleErrors.fetch_add(1);
    if (display == s_hostDisplay.load())
        s_hostDisplayErrors.fetch_add(1);
    return 0;
}

// A folder for the layer's root in memory where the system has one: the
// registry store syncs every change to disk, which is not what is measured.
fs::path temporaryFolder()
{
    std::error_code ignored;
    return fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// The Xlib error handler in force, read without changing it.
XErrorHandler installedErrorHandler()
{
    XErrorHandler current = XSetErrorHandler(hostOnError);
    XSetErrorHandler(current);
    return current;
}

// What each descriptor of the process refers to (its /proc link), sorted.
std::multiset<std::string> openDescriptors()
{
    std::multiset<std::string> targets;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return targets;
    const int own = dirfd(folder);
    while (dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        char target[512] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        targets.insert(length > 0 ? std::string(target, static_cast<size_t>(length)) : "?");
    }
    closedir(folder);
    return targets;
}

// Resident memory of the process in KiB.
long residentKiB()
{
    long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class LibraryLifecycleTest : public testcommon::DriveFilesTest {
protected:
    static constexpr const char *kTarget = "C:\\Program Files\\Kestrune";

    void SetUp() override
    {
        ASSERT_FALSE(folder.empty());
        root = (folder / "root").string();
        fs::create_directory(root);
        // The library's copy of the layer finds the root in the environment.
        setenv("W32_ROOT", root.c_str(), 1);
        w32testSetRoot(root.c_str());
        GetFileAttributesA("C:\\"); // drive C with its Windows tree
        for (const std::string &name : testcommon::kDriverFiles)
            putFile(std::string(kTarget) + "\\" + name, "driver " + name);

        // The running product makes KRRunning show its message every time.
        windows.create(" - Kestrune");
        installer = windows.create("Kestrune Setup");
        stale = w32testCreateForeignWindow("Gone", TRUE);
        w32testDestroyForeignWindow(stale);
        w32testBoxAnswererStart();
        // The host's own copy of the layer has its registry store open throughout.
        testcommon::setText(kRunServices, "Kestrune", "krsvc.exe");

        // The host's own connection and error handler, both before the first load.
        host = XOpenDisplay(nullptr);
        ASSERT_NE(host, nullptr);
        s_hostDisplay.store(host);
        s_staleWindow.store(static_cast<XID>(reinterpret_cast<uintptr_t>(stale)));
        s_staleErrors.store(0);
        s_hostDisplayErrors.store(0);
        previousHandler = XSetErrorHandler(hostOnError);
    }

    void TearDown() override
    {
        w32testBoxAnswererStop(nullptr, 0);
        if (host) {
            XSetErrorHandler(previousHandler);
            XCloseDisplay(host);
            s_hostDisplay.store(nullptr);
        }
        windows.destroyAll();
        w32testSetRoot(nullptr);
        unsetenv("W32_ROOT");
    }

    // Loads the library, calls each export once, unloads it.
    void cycle()
    {
        // The start-up value that KRRunning removes, set afresh each time.
        testcommon::setText(kRunServices, "Kestrune", "krsvc.exe");

        void *library = dlopen(testcommon::builtFile(VOSPEN_LIBRARY), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto krRunning = reinterpret_cast<Export>(dlsym(library, "KRRunning"));
        auto instVospen = reinterpret_cast<InstallExport>(dlsym(library, "InstVospen"));
        auto restoreFocus = reinterpret_cast<Export>(dlsym(library, "RestoreFocus"));
        ASSERT_TRUE(krRunning && instVospen && restoreFocus);

        // Finds the product's window, removes the value, shows its message box.
        EXPECT_EQ(krRunning(installer, 0, 0, 0, 0), 0);
        // Files and registry entries.
        EXPECT_TRUE(instVospen(installer, 0, 0, kTarget, 0));
        // A stale window: X errors on the library's own connection.
        EXPECT_EQ(restoreFocus(stale, 0, 0, 0, 0), 1);

        ASSERT_EQ(dlclose(library), 0) << dlerror();
        ASSERT_EQ(dlopen(testcommon::builtFile(VOSPEN_LIBRARY), RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the library stayed loaded: nothing it holds would be given back";
        DWORD type = 0;
        std::vector<BYTE> data;
        EXPECT_FALSE(testcommon::readValue(HKEY_LOCAL_MACHINE, kRunServices, "Kestrune", type, data))
            << "KRRunning left the start-up value";
    }

    // Holds the root; removed after the test.
    testcommon::TempFolder temp_{"vospen-lifecycle", temporaryFolder()};
    const fs::path folder = temp_.path();
    testcommon::ForeignWindows windows;
    HWND installer = nullptr;
    HWND stale = nullptr;
    Display *host = nullptr;
    XErrorHandler previousHandler = nullptr;
};

TEST_F(LibraryLifecycleTest, EveryUnloadGivesBackWhatTheLayerTook)
{
    const int clients = serverClients(host);
    ASSERT_GT(clients, 0) << "the server has no X-Resource extension";
    // Descriptors are compared with the end of the first cycle: SQLite keeps
    // a closed connection's descriptor of a file open while another
    // connection of the process (the host's store here) holds locks on that
    // file, and hands it to the next open. One, whatever the cycles.
    std::multiset<std::string> descriptors;
    [[maybe_unused]] long settledKiB = 0; // unread under AddressSanitizer
    const auto start = std::chrono::steady_clock::now();

    for (int n = 1; n <= kCycles && !HasFailure(); ++n) {
        SCOPED_TRACE("cycle " + std::to_string(n));
        cycle();
        ASSERT_EQ(installedErrorHandler(), hostOnError) << "the host's error handler was replaced";
        if (n == 1)
            descriptors = openDescriptors();
        ASSERT_EQ(openDescriptors(), descriptors);
        if (n % kCheckEvery == 0) {
            // One box a cycle, each the running product's message. The
            // answerer's record grows by a box a cycle: it starts afresh,
            // with a connection and a pipe of its own.
            std::vector<W32TestBox> boxes(kCheckEvery + 1);
            ASSERT_EQ(w32testBoxAnswererStop(boxes.data(), kCheckEvery + 1), kCheckEvery);
            for (int i = 0; i < kCheckEvery; ++i) {
                ASSERT_STREQ(boxes[i].caption, "Vospen");
                ASSERT_STREQ(boxes[i].text, kRunningMessage);
            }
            w32testBoxAnswererStart();
            descriptors = openDescriptors();
            ASSERT_EQ(awaitServerClients(host, clients), clients);
        }
        if (n == kSettledCycle)
            settledKiB = residentKiB();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d cycles in %.1f s\n", kCycles, seconds);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(s_staleErrors.load(), 0) << "errors of the library's connection reached the host";

#if !defined(TESTCOMMON_ASAN)
    // Under AddressSanitizer freed memory is held in quarantine, so resident
    // memory says nothing; LeakSanitizer checks every allocation there.
    const long grownKiB = residentKiB() - settledKiB;
    std::printf("resident memory grew by %ld KiB from cycle %d to %d\n", grownKiB, kSettledCycle, kCycles);
    EXPECT_LE(grownKiB, kResidentToleranceKiB);
#endif

    // An error of the host's own, after the last unload, reaches the host's handler.
    XMapWindow(host, s_staleWindow.load());
    XSync(host, False);
    EXPECT_EQ(s_hostDisplayErrors.load(), 1);
    EXPECT_EQ(s_staleErrors.load(), 1);
}

} // namespace
