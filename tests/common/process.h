// Runs programs in processes of their own: started with arguments and
// changes to our environment, their output captured, waited for with a
// bound, and killed and reaped at the latest when the test lets go of them.
// Also: what this process has mapped.
#ifndef TESTS_COMMON_PROCESS_H
#define TESTS_COMMON_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testcommon {

// What becomes of one of a child's standard streams.
enum class Stream {
    Capture, // into a pipe that the parent reads
    Inherit, // ours
    Discard, // /dev/null
    Close,   // the child starts with the descriptor closed
};

// How a child starts besides its arguments.
struct ChildOptions {
    // Changes to our environment: "NAME=value" sets NAME, a bare "NAME"
    // removes it.
    std::vector<std::string> environment;
    Stream out = Stream::Capture;
    Stream err = Stream::Capture;
    // Standard error goes into standard output's capture, in the order
    // written (needs `out` captured; `err` is then ignored).
    bool errorsIntoOutput = false;
};

// Options for a child that writes where we do.
inline ChildOptions ourStreams()
{
    ChildOptions options;
    options.out = options.err = Stream::Inherit;
    return options;
}

// A program running as a child. It starts with argv[0] looked up on PATH
// unless it holds a "/", through posix_spawn (no fork of a threaded test);
// its capture pipes reach no other child. While it is waited for, its
// captured streams are read, so a child that writes a lot never blocks on a
// full pipe. The destructor kills it (SIGKILL) if it still runs, reaps it
// and closes the pipes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string> &argv, const ChildOptions &options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // False when the program could not be started.
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits at most `timeout` for the end, collecting output meanwhile. True
    // once it has ended (it is then reaped and its output read to the end).
    bool waitFor(std::chrono::milliseconds timeout);
    // True while it runs; collects what it wrote so far.
    bool running() { return !waitFor(std::chrono::milliseconds(0)); }
    // Sends `signal` if it still runs and reaps it.
    void stop(int signal);

    // The next line of standard output without its line end, waiting at most
    // `timeout` for it; `idle` runs whenever nothing arrived for a moment.
    // At the stream's end or the bound, what there is of the line.
    std::string readLine(std::chrono::milliseconds timeout, const std::function<void()> &idle = {});

    // After the end: the exit code, -1 when it did not exit by itself.
    int exitCode() const { return exitCode_; }
    // After the end: the signal that ended it, 0 when none did.
    int signal() const { return signal_; }
    // Everything captured so far (standard output past what readLine took).
    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }

private:
    // Reads what is ready on the capture pipes, waiting at most `waitMs`.
    void collect(int waitMs);
    // Reaps the child if it has ended, recording how it ended.
    bool reap(bool block);

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
    int outFd_ = -1, errFd_ = -1;
    std::string out_, err_;
};

// What a command printed on standard output, line by line, and how it ended.
struct CommandRun {
    int exitCode = -1; // -1 when it could not start or did not exit
    std::vector<std::string> lines;
};

// Reads a descriptor (a pipe's end) to its end and closes it.
std::string drain(int fd);

// The lines of a text.
std::vector<std::string> linesOf(const std::string &text);

// Runs `argv` (argv[0] looked up on PATH unless it holds a "/") and collects
// its standard output; standard error stays ours. Killed past `timeout`.
CommandRun runCommand(const std::vector<std::string> &argv,
                      std::chrono::milliseconds timeout = std::chrono::minutes(10));

// True while a file of that path is mapped into this process (a library
// that is still loaded).
bool isMapped(const std::string &path);

} // namespace testcommon

#endif
