// Child processes with time limits, and the Wine prefix of the test run.
#include "wine_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace fs = std::filesystem;

namespace winestage {

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Child::~Child()
{
    kill();
    std::error_code ignored;
    if (!outputFile_.empty())
        fs::remove(outputFile_, ignored);
    if (!errorFile_.empty())
        fs::remove(errorFile_, ignored);
}

bool Child::start(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    char pattern[] = "/tmp/winestage-out-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        return false;
    outputFile_ = pattern;
    char errorPattern[] = "/tmp/winestage-err-XXXXXX";
    int errorFd = mkstemp(errorPattern);
    if (errorFd < 0) {
        close(fd);
        return false;
    }
    errorFile_ = errorPattern;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e)
        envStrings.push_back(*e);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char *> env;
    for (std::string &entry : envStrings)
        env.push_back(entry.data());
    env.push_back(nullptr);
    // Its own process group, so that a kill takes whatever it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int failed = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    close(errorFd);
    if (failed)
        pid_ = -1;
    return !failed;
}

bool Child::running()
{
    if (pid_ < 0)
        return false;
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0)
        return true;
    status_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
}

int Child::finish(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut_ = true;
            kill();
            return -1;
        }
        pause(20);
    }
    return status_;
}

void Child::kill()
{
    if (pid_ < 0)
        return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = -1;
}

std::string Child::output() const
{
    std::ifstream in(outputFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Child::errors() const
{
    std::ifstream in(errorFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string runCommand(const std::vector<std::string> &argv, double seconds, int *exitCode,
                       const std::vector<std::string> &environment)
{
    Child child;
    int code = -1;
    if (child.start(argv, environment))
        code = child.finish(seconds);
    if (exitCode)
        *exitCode = code;
    return child.output();
}

std::vector<std::string> Wine::command(const std::vector<std::string> &args) const
{
    std::vector<std::string> argv{loader};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string Wine::run(const std::vector<std::string> &args, double seconds, int *exitCode) const
{
    // Wine now and then fails to start a program: it ends at once with
    // nothing printed, or with its launcher's "ShellExecuteEx failed" (seen
    // about once in a few hundred starts). The program never ran, and every
    // program run this way only reads or sets the same state again, so it is
    // tried once more.
    auto notStarted = [](int code, const std::string &out) {
        return code != 0 && (out.empty() || out.find("ShellExecuteEx failed") != std::string::npos);
    };
    int code = -1;
    std::string out = runCommand(command(args), seconds, &code);
    if (notStarted(code, out))
        out = runCommand(command(args), seconds, &code);
    if (exitCode)
        *exitCode = code;
    return out;
}

namespace {

// Makes the prefix: a fresh one in a temporary folder, with a server that
// stays for the whole run (each program then starts in a fraction of a second).
void wineMakePrefix(Wine &w)
{
    const char *loader = std::getenv("WINE_LOADER");
    const char *server = std::getenv("WINE_SERVER");
    const char *build = std::getenv("WINE_BUILD");
    if (!loader || !server || !build) {
        w.problem = "WINE_LOADER, WINE_SERVER and WINE_BUILD are not set: run the Wine stage "
                    "through tools/test-wine.sh";
        return;
    }
    w.loader = loader;
    w.server = server;
    w.build = build;
    char pattern[] = "/tmp/winestage-XXXXXX";
    if (!mkdtemp(pattern)) {
        w.problem = "cannot make a temporary folder";
        return;
    }
    w.prefix = fs::path(pattern) / "prefix";
    setenv("WINEPREFIX", w.prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    // Wine takes its code pages from the locale: a Western system's
    // (Windows-1252) with file names in UTF-8, whatever the caller's locale.
    setenv("LC_ALL", "C.UTF-8", 1);
    // No desktop integration: nothing of the prefix reaches the user's menus.
    setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
    int code = -1;
    std::string out = runCommand({w.loader, "wineboot", "--init"}, 180, &code);
    if (code != 0) {
        w.problem = "wineboot --init failed (exit " + std::to_string(code) + "): " + out;
        return;
    }
    // The stage's X server runs no window manager. Wine's managed windows
    // wait for one, about 2 s for each window hidden or destroyed; unmanaged
    // windows are what Wine makes for a screen without one. orbitview's
    // window stays managed: its test finds it by its title and closes it as
    // a window manager would.
    struct Managed {
        const char *key;
        const char *value;
    };
    for (const Managed &setting : {Managed{"HKCU\\Software\\Wine\\X11 Driver", "N"},
                                   Managed{"HKCU\\Software\\Wine\\AppDefaults\\orbitview.exe\\X11 Driver", "Y"}}) {
        out = w.run({"reg", "add", setting.key, "/v", "Managed", "/d", setting.value, "/f"}, 60, &code);
        if (code != 0) {
            w.problem =
                std::string("cannot set Managed in ") + setting.key + " (exit " + std::to_string(code) + "): " + out;
            return;
        }
    }
    runCommand({w.server, "-w"}, 60);
    // The server stays between programs, and goes by itself a minute after
    // the last one, should this run end without stopping it.
    runCommand({w.server, "-p60"}, 10);
    if (!fs::exists(w.driveC() / "windows" / "system32"))
        w.problem = "the new prefix has no C:\\windows\\system32";
}

// Stops the server and removes the prefix at the end of the run.
struct WineCleanup {
    ~WineCleanup()
    {
        Wine &w = wine();
        if (w.prefix.empty())
            return;
        if (!w.server.empty())
            runCommand({w.server, "-k"}, 30);
        std::error_code ignored;
        fs::remove_all(w.prefix.parent_path(), ignored);
    }
};

} // namespace

Wine &wine()
{
    static Wine instance;
    static bool made = false;
    if (!made) {
        made = true;
        wineMakePrefix(instance);
        static WineCleanup cleanup;
    }
    return instance;
}

fs::path hostPath(const fs::path &driveRoot, const std::string &windowsPath)
{
    fs::path path = driveRoot;
    std::string rest = windowsPath.size() > 3 ? windowsPath.substr(3) : std::string();
    std::stringstream parts(rest);
    for (std::string name; std::getline(parts, name, '\\');) {
        if (name.empty())
            continue;
        std::string match = name;
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const auto &entry : fs::directory_iterator(path, error)) {
                std::string candidate = entry.path().filename().string();
                if (candidate.size() == name.size() &&
                    std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                    })) {
                    match = candidate;
                    break;
                }
            }
        }
        path /= match;
    }
    return path;
}

} // namespace winestage
