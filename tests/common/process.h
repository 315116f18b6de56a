// Runs a program in a process of its own and collects what it prints; what
// this process has mapped.
#ifndef TESTS_COMMON_PROCESS_H
#define TESTS_COMMON_PROCESS_H

#include <string>
#include <vector>

namespace testcommon {

// What a command printed on standard output, line by line, and how it ended.
struct CommandRun {
    int exitCode = -1; // -1 when it could not start or did not exit
    std::vector<std::string> lines;
};

// Reads a descriptor (a pipe's end) to its end and closes it.
std::string drain(int fd);

// Runs `argv` (argv[0] looked up on PATH unless it holds a "/") and collects
// its standard output.
CommandRun runCommand(const std::vector<std::string> &argv);

// True while a file of that path is mapped into this process (a library
// that is still loaded).
bool isMapped(const std::string &path);

} // namespace testcommon

#endif
