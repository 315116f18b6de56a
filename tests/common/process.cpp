/*
 * Starts child processes with posix_spawnp, with their output optionally captured through
 * non-blocking pipes, and waits for them within bounds. collect polls the pipes and appends what
 * arrives to out_ or err_; reap records the exit code or signal and then picks up output that is
 * left over. waitFor alternates reap and collect until the deadline, readLine hands out captured
 * output line by line, and stop signals the child and reaps it. runCommand runs one command to its
 * end and returns its exit code and output lines.
 */
#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace testcommon {

namespace {

using Clock = std::chrono::steady_clock;

// The name part of an environment entry or change.
std::string variableName(const std::string &entry)
{
    // An entry without '=' yields the whole text, so a removal "NAME" has the same name as
    // "NAME=value".
    return entry.substr(0, entry.find('='));
}

// Our environment with `changes` applied ("NAME=value" sets, "NAME" removes).
std::vector<std::string> changedEnvironment(const std::vector<std::string> &changes)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        const std::string name = variableName(*entry);
        // Any change drops the inherited entry of its name, so a removal and a setting both start
        // from nothing. For example, environ {A=0, B=2, C=3} with changes {"A=1", "B"} gives {C=3,
        // A=1}.
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const std::string &change) { return variableName(change) == name; }))
            entries.push_back(*entry);
    }
    for (const std::string &change : changes)
        if (change.find('=') != std::string::npos)
            entries.push_back(change);
    return entries;
}

// The null-terminated pointer array exec wants, pointing into `texts`.
std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    // The pointers point into `texts`, which must stay alive and unresized until the spawn has
    // used them.
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Adds to `actions` what makes the child's descriptor `fd` what `stream`
// asks; `pipeEnd` is the write end when it is captured.
void directStream(posix_spawn_file_actions_t &actions, int fd, Stream stream, int pipeEnd)
{
    switch (stream) {
    case Stream::Capture:
        posix_spawn_file_actions_adddup2(&actions, pipeEnd, fd);
        break;
    case Stream::Discard:
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
        break;
    case Stream::Close:
        posix_spawn_file_actions_addclose(&actions, fd);
        break;
    case Stream::Inherit:
        break;
    }
}

// A pipe whose ends no other child inherits (dup2 in the child clears the
// flag on the copy it makes); false when none could be made.
bool openPipe(int ends[2])
{
    // O_CLOEXEC keeps one child's pipe ends out of later children, so each reader sees end of file
    // when its own writer exits.
    return pipe2(ends, O_CLOEXEC) == 0;
}

// Closes `fd` if open and marks it closed.
void closeOnce(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const ChildOptions &options)
{
    // While ended_ is true, reap and stop do nothing, so a child that never started is never
    // waited for or signalled.
    ended_ = true; // until it has started
    if (argv.empty())
        return;
    const bool captureOut = options.out == Stream::Capture;
    const bool captureErr = !options.errorsIntoOutput && options.err == Stream::Capture;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // If either pipe fails, all four ends are closed (closeOnce skips the -1 ones) and ended_
    // stays true.
    if ((captureOut && !openPipe(outPipe)) || (captureErr && !openPipe(errPipe))) {
        for (int *fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]})
            closeOnce(*fd);
        return;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = changedEnvironment(options.environment);
    std::vector<char *> argp = pointersTo(args), envp = pointersTo(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    directStream(actions, STDOUT_FILENO, options.out, outPipe[1]);
    // Errors join the output pipe only when stdout is captured; otherwise stderr follows
    // options.err.
    if (options.errorsIntoOutput && captureOut)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDERR_FILENO);
    else
        directStream(actions, STDERR_FILENO, options.err, errPipe[1]);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);

    // The parent drops its write ends, so reads reach end of file once the child and its
    // descendants close theirs.
    closeOnce(outPipe[1]);
    closeOnce(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    // Read without blocking: a wait must keep to its bound.
    for (int fd : {outFd_, errFd_})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (!spawned) {
        closeOnce(outFd_);
        closeOnce(errFd_);
        return;
    }
    pid_ = pid;
    ended_ = false;
}

ChildProcess::~ChildProcess()
{
    // A child still running is killed and reaped, so none outlives the object unwaited.
    stop(SIGKILL);
    closeOnce(outFd_);
    closeOnce(errFd_);
}

void ChildProcess::collect(int waitMs)
{
    pollfd fds[2];
    int *owners[2];
    nfds_t count = 0;
    for (int *fd : {&outFd_, &errFd_}) {
        if (*fd < 0)
            continue;
        fds[count] = pollfd{*fd, POLLIN, 0};
        owners[count++] = fd;
    }
    // A waitMs of 0 only checks for output. A timeout or a poll error returns without reading.
    if (count == 0 || poll(fds, count, waitMs) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        std::string &text = owners[i] == &outFd_ ? out_ : err_;
        char chunk[4096];
        ssize_t got;
        // The descriptor is non-blocking, so the loop ends with -1 and EAGAIN once the pipe is
        // empty.
        while ((got = read(*owners[i], chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
        // End of file, or any error other than EAGAIN or EINTR, closes the descriptor, which drops
        // it from later polls.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            closeOnce(*owners[i]);
    }
}

bool ChildProcess::reap(bool block)
{
    if (ended_)
        return true;
    int status = 0;
    pid_t got;
    // With WNOHANG, waitpid returns 0 while the child still runs. Interrupted waits are retried.
    while ((got = waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return false;
    // A waitpid error also counts as ended, with neither exit code nor signal recorded.
    ended_ = true;
    if (got > 0 && WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
    if (got > 0 && WIFSIGNALED(status))
        signal_ = WTERMSIG(status);
    // What it wrote before it ended is in the pipes now; a descendant that
    // keeps them open is not waited for.
    collect(0);
    return true;
}

bool ChildProcess::waitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The sleeps grow 1, 2, 4, 8, 16, then 20 ms.
    std::chrono::milliseconds pause(1);
    for (;;) {
        if (reap(false))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            collect(0);
            return false;
        }
        // Each slice lasts at most 20 ms, so the child's exit is checked at least that often.
        const auto slice = std::min(left, std::chrono::milliseconds(20));
        if (outFd_ >= 0 || errFd_ >= 0) {
            collect(static_cast<int>(slice.count()));
        } else {
            // Its output has ended, its exit follows soon: look often at first.
            std::this_thread::sleep_for(std::min(slice, pause));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
}

void ChildProcess::stop(int signalNumber)
{
    if (ended_)
        return;
    // If the child has already exited, reap records its status and no signal is sent.
    if (!reap(false))
        kill(pid_, signalNumber);
    reap(true);
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout, const std::function<void()> &idle)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The line is returned without its '\n'; the text is split only at '\n', so any '\r' stays
        // in it.
        const size_t end = out_.find('\n');
        if (end != std::string::npos) {
            std::string line = out_.substr(0, end);
            out_.erase(0, end + 1);
            return line;
        }
        // When the output has ended or time is up, the rest is returned whole, without a newline
        // and possibly empty.
        if (outFd_ < 0 || Clock::now() >= deadline) {
            std::string line;
            line.swap(out_);
            return line;
        }
        const size_t before = out_.size();
        collect(20);
        // The idle callback runs after each 20 ms collect that brought nothing new.
        if (out_.size() == before && idle)
            idle();
    }
}

std::string drain(int fd)
{
    std::string text;
    char chunk[4096];
    // Reads until end of file or an error, then closes `fd`. On a blocking descriptor it waits for
    // every writer to close.
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // No empty last element follows a final newline: "a\nb\n" gives {"a", "b"}.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

CommandRun runCommand(const std::vector<std::string> &argv, std::chrono::milliseconds timeout)
{
    ChildOptions options;
    // The command's stderr goes to the test's own stderr instead of into a pipe.
    options.err = Stream::Inherit;
    ChildProcess child(argv, options);
    CommandRun run;
    if (!child.started())
        return run;
    // After a timeout the child is killed and reaped before its exit code and the output it gave
    // so far are read.
    if (!child.waitFor(timeout))
        child.stop(SIGKILL);
    run.exitCode = child.exitCode();
    run.lines = linesOf(child.out());
    return run;
}

bool isMapped(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

} // namespace testcommon
