// Running programs for the Wine stage: child processes with a time limit and
// their output, one Wine prefix for the whole test run, and the paths of the
// Win32 build. Everything here waits with a bound and says what it waited for.
#ifndef WINE_SUPPORT_H
#define WINE_SUPPORT_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace winestage {

// A child process started in the background, its standard output and error
// in files.
class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    // Starts argv[0] (searched in PATH) with `environment` entries added.
    bool start(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});
    // True while the child runs.
    bool running();
    // Waits at most `seconds` for the end; kills the child after that.
    // Returns the exit code, or -1 when it was killed or never started.
    int finish(double seconds);
    void kill();
    // What the child has written so far on standard output, and on
    // standard error.
    std::string output() const;
    std::string errors() const;
    bool timedOut() const { return timedOut_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool timedOut_ = false;
    std::filesystem::path outputFile_;
    std::filesystem::path errorFile_;
};

// Runs a command to its end (at most `seconds`) and returns its output;
// `exitCode` gets its exit code (-1: killed at the time limit).
std::string runCommand(const std::vector<std::string> &argv, double seconds, int *exitCode = nullptr,
                       const std::vector<std::string> &environment = {});

// Sleeps a little: the pace of every bounded wait here.
void pause(int milliseconds);

// The Wine prefix of this test run and the Win32 build's programs.
struct Wine {
    std::string loader;           // the wine program (WINE_LOADER)
    std::string server;           // the wineserver program (WINE_SERVER)
    std::filesystem::path build;  // the Win32 build folder (WINE_BUILD)
    std::filesystem::path prefix; // made by this run
    std::string problem;          // why the stage cannot run, when it cannot

    std::filesystem::path driveC() const { return prefix / "drive_c"; }
    std::filesystem::path exe(const std::string &relative) const { return build / relative; }
    // argv for running a Win32 program under Wine.
    std::vector<std::string> command(const std::vector<std::string> &args) const;
    // Runs a Win32 program to its end and returns its output; one that ends
    // at once without output (Wine did not start it) is tried once more.
    std::string run(const std::vector<std::string> &args, double seconds, int *exitCode = nullptr) const;
};

// The one prefix of this run (made on first use, removed at exit).
Wine &wine();

// Windows path "C:\a\b" -> its file below `driveRoot`, each name matched
// without regard to letter case against what exists (as Windows resolves it);
// names not found keep the case given.
std::filesystem::path hostPath(const std::filesystem::path &driveRoot, const std::string &windowsPath);

} // namespace winestage

#endif
