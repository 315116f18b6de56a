// Another program on the test's display: started with pipes on its standard
// input and output, so that a test can drive it line by line.
#ifndef PALETTE_TEST_CHILD_H
#define PALETTE_TEST_CHILD_H

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace palettetest {

class Child {
public:
    explicit Child(const std::vector<std::string> &argv)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }

    ~Child()
    {
        if (toChild_ >= 0)
            close(toChild_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fromChild_ >= 0)
            close(fromChild_);
    }

    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return pid_ > 0; }

    void send(const std::string &line)
    {
        std::string text = line + "\n";
        if (write(toChild_, text.data(), text.size()) < 0)
            perror("write to child");
    }

    // The next line the child prints, without its line feed; empty when the
    // child ends (or prints nothing for `seconds`: a hung child fails the test
    // instead of hanging it).
    std::string readLine(int seconds = 30)
    {
        std::string line;
        for (;;) {
            size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd fd{fromChild_, POLLIN, 0};
            if (poll(&fd, 1, seconds * 1000) <= 0)
                return line;
            char chunk[256];
            ssize_t n = read(fromChild_, chunk, sizeof chunk);
            if (n <= 0)
                return line;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Reads lines until one starts with `prefix`; returns it (empty if none came).
    std::string readUntil(const std::string &prefix, int seconds = 30)
    {
        for (;;) {
            std::string line = readLine(seconds);
            if (line.empty() || line.compare(0, prefix.size(), prefix) == 0)
                return line;
        }
    }

    // Sends the child a signal (SIGKILL: it dies at once, cleaning nothing up).
    void signal(int number)
    {
        if (pid_ > 0 && !reaped_)
            kill(pid_, number);
    }

    // Waits for the child to end; its exit code, or -1 when it did not exit.
    int wait()
    {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
            return -1;
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

// Runs a program to its end and returns the first line it printed.
inline std::string runForLine(const std::vector<std::string> &argv)
{
    Child child(argv);
    std::string line = child.readLine();
    child.wait();
    return line;
}

} // namespace palettetest

#endif
