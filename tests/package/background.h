// A program run in the background by a test, ended at the latest with it.
#ifndef TESTS_PACKAGE_BACKGROUND_H
#define TESTS_PACKAGE_BACKGROUND_H

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace testpackage {

// A program running in the background until it ends, or is killed when
// the object goes.
class Background {
public:
    explicit Background(const std::vector<std::string> &argv)
    {
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
            pid_ = -1;
    }
    ~Background()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

    // True while it runs; keeps the exit code once it has ended.
    bool running()
    {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0)
            return true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }
    // Waits at most `seconds` for the end; -1 when it did not end (or was killed).
    int finish(double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return running() ? -1 : exitCode_;
    }

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

} // namespace testpackage

#endif
