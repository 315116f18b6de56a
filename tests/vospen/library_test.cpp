// The built library as the installer meets it: loaded by file name (through
// the installer host, in a process of its own, or with dlopen), its exports,
// its caption taken from its file name, and RestoreFocus.
#include <windows.h>

#include <w32testsupport.h>

#include "common/foreign_windows.h"
#include "common/process.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testcommon::CommandRun;
using testcommon::runCommand;

// Runs the installer host with `options`, then the library and the export.
CommandRun runHost(const fs::path &library, const char *exportName, std::vector<std::string> options = {})
{
    std::vector<std::string> argv{testcommon::builtFile(VOSPEN_HOST)};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(library.string());
    argv.push_back(exportName);
    return runCommand(argv);
}

std::string handleText(HWND window)
{
    return std::to_string(reinterpret_cast<uintptr_t>(window));
}

// A temporary folder for library copies and the layer's root (registry
// store), removed at the end of each test.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.empty());
        fs::create_directory(folder / "root");
        setenv("W32_ROOT", (folder / "root").c_str(), 1);
    }

    void TearDown() override
    {
        windows.destroyAll();
        unsetenv("W32_ROOT");
    }

    // A copy of `original` under `name` in the temporary folder.
    fs::path copyAs(const char *original, const fs::path &name)
    {
        fs::path copy = folder / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    HWND createWindow(const char *title, BOOL mapped = TRUE) { return windows.create(title, mapped); }

    // A handle that named a window once and names none now.
    static HWND staleWindow()
    {
        HWND window = w32testCreateForeignWindow("Gone", TRUE);
        w32testDestroyForeignWindow(window);
        return window;
    }

    // Holds the library copies and the root; removed after the test.
    testcommon::TempFolder temp_{"vospen-library"};
    const fs::path folder = temp_.path();
    testcommon::ForeignWindows windows;
};

TEST_F(LibraryTest, ExportsExactlyItsThreeEntryPoints)
{
    CommandRun nm = runCommand({"nm", "-D", "--defined-only", testcommon::builtFile(VOSPEN_LIBRARY)});
    ASSERT_EQ(nm.exitCode, 0);
    std::set<std::string> names;
    for (const std::string &line : nm.lines) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        EXPECT_EQ(type, "T") << line;
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"InstVospen", "KRRunning", "RestoreFocus"}));
}

TEST_F(LibraryTest, LoadsUnderAnyFileNameAndFindsItsExports)
{
    fs::path copy = copyAs(testcommon::builtFile(VOSPEN_LIBRARY), "Setup Helper.so");
    void *library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"KRRunning", "InstVospen", "RestoreFocus"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Nothing of the layer inside leaks out.
    for (const char *name : {"SetForegroundWindow", "EnumWindows", "RegOpenKeyExA"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

// One name the library is copied under, and the title it must take from it.
struct TitleCase {
    const char *fileName;
    const char *title;
};

TEST_F(LibraryTest, TitleIsTheFileNameWithoutFolderAndExtension)
{
    const TitleCase cases[] = {
        {"Vospen.so", "Vospen"},          {"Setup Helper.so", "Setup Helper"},
        {"x/Other.v2.so", "Other.v2"},    {"Kestrune Support", "Kestrune Support"},
        {"setup.d/NoExtension", "setup"},
    };
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(c.fileName);
        fs::path copy = copyAs(testcommon::builtFile(VOSPEN_PROBE), c.fileName);
        void *library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        using Probe = LONG(WINAPI *)(HWND, LPARAM, LPARAM, LPARAM, LPARAM);
        auto probeTitle = reinterpret_cast<Probe>(dlsym(library, "ProbeTitle"));
        ASSERT_NE(probeTitle, nullptr);
        char title[256] = {};
        EXPECT_EQ(probeTitle(nullptr, 0, 0, reinterpret_cast<LPARAM>(title), sizeof title),
                  static_cast<LONG>(std::strlen(c.title)));
        EXPECT_STREQ(title, c.title);
        dlclose(library);
    }
}

// A library loaded by a relative name: copied under `fileName`, loaded by
// `loadName` from the folder `current` (both below a folder of the case's own).
struct RelativeLoadCase {
    const char *fileName;
    const char *current;
    const char *loadName;
};

TEST_F(LibraryTest, LoadedByARelativeNameTheTitleAndPathAreFull)
{
    const RelativeLoadCase cases[] = {
        {"Probe", ".", "./Probe"},          {"Probe.so", ".", "./Probe.so"},    {"x/Probe", "y", "../x/Probe"},
        {"x/Probe", ".", "x/../x/./Probe"}, {"x/Probe", "y", ".//../x//Probe"},
    };
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    int number = 0;
    for (const RelativeLoadCase &c : cases) {
        SCOPED_TRACE(c.loadName);
        const fs::path own = "case " + std::to_string(++number);
        fs::path copy = copyAs(testcommon::builtFile(VOSPEN_PROBE), own / c.fileName);
        fs::create_directories(folder / own / c.current);
        ASSERT_EQ(chdir((folder / own / c.current).c_str()), 0);
        void *library = dlopen(c.loadName, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // Win32 reports the full path however the module was named, also
        // after the current folder has changed.
        ASSERT_EQ(chdir(saved), 0);
        using Probe = LONG(WINAPI *)(HWND, LPARAM, LPARAM, LPARAM, LPARAM);
        auto probeTitle = reinterpret_cast<Probe>(dlsym(library, "ProbeTitle"));
        ASSERT_NE(probeTitle, nullptr);
        char title[256] = {};
        probeTitle(nullptr, 0, 0, reinterpret_cast<LPARAM>(title), sizeof title);
        EXPECT_STREQ(title, "Probe");
        HMODULE module = nullptr;
        ASSERT_TRUE(
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(probeTitle), &module));
        char path[PATH_MAX] = {};
        GetModuleFileNameA(module, path, sizeof path);
        EXPECT_EQ(std::string(path), fs::canonical(copy).string());
        EXPECT_EQ(GetModuleHandleA(fs::canonical(copy).c_str()), module);
        dlclose(library);
    }
}

TEST_F(LibraryTest, RunningMessageIsCaptionedByTheLibrarysFileName)
{
    // A running product makes KRRunning show its message in the framework box.
    createWindow(" - KESTRUNE Firewall");
    fs::path copy = copyAs(testcommon::builtFile(VOSPEN_LIBRARY), "x/Other.v2.so");
    w32testBoxAnswererStart();
    CommandRun host = runHost(copy, "KRRunning", {"--window"});
    W32TestBox boxes[4];
    int count = w32testBoxAnswererStop(boxes, 4);
    ASSERT_EQ(host.exitCode, 0);
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_EQ(host.lines[0].rfind("window ", 0), 0u);
    EXPECT_EQ(host.lines[1], "0");
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(boxes[0].caption, "Other.v2");
    EXPECT_EQ(boxes[0].owner, nullptr) << "the installer's window does not own it";
    EXPECT_EQ(std::string(boxes[0].text).rfind("Setup has detected another instance", 0), 0u);
}

// Counts the non-overlapping places where `word` occurs in `text`.
size_t occurrences(const std::string &text, const std::string &word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

// What the library writes on standard error while `run` loads and calls it
// with no display: descriptor 2 points into a file meanwhile (the library
// takes its duplicate of it when it is loaded).
std::string standardErrorWithoutDisplay(const fs::path &file, const std::function<void()> &run)
{
    const char *display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const int original = dup(STDERR_FILENO);
    const int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(capture, STDERR_FILENO);
    close(capture);
    run();
    dup2(original, STDERR_FILENO);
    close(original);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A host that loads the library for each call, as an installer's script
// does, with no display: the missing display is the host's business, not a
// line on its standard error at every call; the win trace channel tells it.
TEST_F(LibraryTest, WithoutADisplayKRRunningWritesNothingOnTheHostsStandardError)
{
    fs::path copy = copyAs(testcommon::builtFile(VOSPEN_LIBRARY), "Quiet.so");
    struct TraceCase {
        const char *debug; // W32_DEBUG while the library is loaded; null: unset
        size_t lines;      // "cannot open display" lines expected over three loads
    };
    const TraceCase cases[] = {{nullptr, 0}, {"-win", 0}, {"win", 3}};
    for (const TraceCase &c : cases) {
        SCOPED_TRACE(c.debug ? c.debug : "W32_DEBUG unset");
        if (c.debug)
            setenv("W32_DEBUG", c.debug, 1);
        long answers = 0;
        const std::string text = standardErrorWithoutDisplay(folder / "stderr.txt", [&] {
            for (int load = 0; load < 3; ++load) {
                void *library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (!library)
                    continue;
                using Check = LONG(WINAPI *)(HWND, LPARAM, LPARAM, LPARAM, LPARAM);
                auto krRunning = reinterpret_cast<Check>(dlsym(library, "KRRunning"));
                for (int call = 0; krRunning && call < 2; ++call)
                    answers += krRunning(nullptr, 0, 0, 0, 0);
                dlclose(library);
            }
        });
        unsetenv("W32_DEBUG");
        EXPECT_EQ(answers, 6) << "every call goes on: nothing runs without a display";
        EXPECT_EQ(occurrences(text, "cannot open display"), c.lines) << text;
        EXPECT_EQ(occurrences(text, ":win: cannot open display: DISPLAY is not set\n"), c.lines) << text;
    }
}

TEST_F(LibraryTest, RestoreFocusAnswersOneWhateverItIsGiven)
{
    fs::path copy = copyAs(testcommon::builtFile(VOSPEN_LIBRARY), "Setup Helper.so");
    const std::string stale = handleText(staleWindow());
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"--arg1", stale},
        {"--arg1", "0xdeadbeef"},
        {"--arg1", stale, "--arg2", "0x7fffffff", "--arg3", "-1", "--arg4", "C:\\Kestrune", "--arg5", "12345"},
        {"--window", "--arg2", "1", "--arg3", "2", "--arg4-number", "3", "--arg5", "4"},
    };
    for (const auto &options : calls) {
        CommandRun host = runHost(copy, "RestoreFocus", options);
        ASSERT_EQ(host.exitCode, 0);
        ASSERT_FALSE(host.lines.empty());
        EXPECT_EQ(host.lines.back(), "1");
    }
}

TEST_F(LibraryTest, RestoreFocusInProcessForNullAndStaleWindows)
{
    void *library = dlopen(testcommon::builtFile(VOSPEN_LIBRARY), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Export = LONG(WINAPI *)(HWND, LPARAM, LPARAM, LPARAM, LPARAM);
    auto restoreFocus = reinterpret_cast<Export>(dlsym(library, "RestoreFocus"));
    ASSERT_NE(restoreFocus, nullptr);
    EXPECT_EQ(restoreFocus(nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(restoreFocus(staleWindow(), -1, 77, 0x1234, -5), 1);
    dlclose(library);
}

TEST_F(LibraryTest, RestoreFocusBringsTheWindowToTheForeground)
{
    HWND wanted = createWindow("Kestrune Setup - wizard");
    HWND other = createWindow("Other program");
    ASSERT_TRUE(SetForegroundWindow(other));
    ASSERT_EQ(GetForegroundWindow(), other);
    CommandRun host = runHost(testcommon::builtFile(VOSPEN_LIBRARY), "RestoreFocus", {"--arg1", handleText(wanted)});
    ASSERT_EQ(host.exitCode, 0);
    EXPECT_EQ(host.lines.back(), "1");
    EXPECT_EQ(GetForegroundWindow(), wanted);
}

TEST_F(LibraryTest, HostReportsALibraryOrExportThatIsMissing)
{
    EXPECT_EQ(runHost(folder / "missing.so", "RestoreFocus").exitCode, 3);
    EXPECT_EQ(runHost(testcommon::builtFile(VOSPEN_LIBRARY), "NoSuchExport").exitCode, 4);
    EXPECT_EQ(runCommand({testcommon::builtFile(VOSPEN_HOST), "only-one-argument"}).exitCode, 2);
}

} // namespace
