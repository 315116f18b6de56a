// Shared parts of the fault sweeps: the test program runs itself again as a
// child for every call number, with a bound on its time; the child reports
// on standard output, the parent compares what it finds on disk and in the
// registry with the run that failed nothing.
#ifndef TESTS_SWEEP_SWEEP_SUPPORT_H
#define TESTS_SWEEP_SWEEP_SUPPORT_H

#include <windows.h>
#include <w32test.h>
#include <w32testsupport.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sweep {

// A child's run as the parent saw it.
struct ChildRun {
    bool finished = false;           // false: killed at the time bound
    int exitCode = -1;               // -1 when it did not exit normally
    int signal = 0;                  // the signal that ended it, if any
    std::vector<std::string> report; // its report lines, without the marker
    std::string output;              // everything it printed, for failure messages
};

// Runs this program again with "--sweep-child" and `args`, with `environment`
// added, killing it after `timeoutMs`.
ChildRun runChild(const std::vector<std::string> &args,
                  const std::vector<std::pair<std::string, std::string>> &environment, int timeoutMs);

// Runs `childMain` for the arguments after "--sweep-child", else the tests.
int sweepMain(int argc, char **argv, int (*childMain)(const std::vector<std::string> &args));

// One line of a child's report, seen by the parent only after the marker.
void report(const std::string &key, const std::string &value);

// The value of the first report line with `key`, or `fallback`.
std::string reported(const ChildRun &run, const std::string &key, const std::string &fallback = "");

// Texts travel one to a line: line ends and tabs escaped.
std::string escape(const std::string &text);
std::string unescape(const std::string &text);

// What the child records of its armed run: the calls counted, the call that
// was made to fail; reported as "count" and "failed".
void reportFailureState();

// A message box the answerer closed.
struct Box {
    std::string caption, text;
    HWND owner = nullptr;
};
void reportBoxes(const std::vector<W32TestBox> &boxes);
std::vector<Box> reportedBoxes(const ChildRun &run);

// Every file and folder below a root, by relative path: the content, or
// "<folder>". The registry store's files are left out (the registry is
// compared as such).
using Files = std::map<std::string, std::string>;
Files snapshotFiles(const std::filesystem::path &root);

// Every key and value of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, read
// through the layer from the current root: "HKLM\path\" for a key,
// "HKLM\path\\name" (a double separator) for a value, with its type and bytes.
using Registry = std::map<std::string, std::string>;
Registry snapshotRegistry();

// The text a REG_SZ value shows in a registry snapshot.
std::string textValue(const std::string &text);

// A per-entry comparison of an outcome with the state before the call (the
// initial one) and with the run that failed nothing (the clean one). An
// entry passes when it is as it was, as the clean run left it, or one of
// the `extra` states that the failed call explains. Returns one message per
// entry that is none of them.
std::vector<std::string> unexplained(const std::map<std::string, std::string> &initial,
                                     const std::map<std::string, std::string> &clean,
                                     const std::map<std::string, std::string> &actual,
                                     const std::function<bool(const std::string &key)> &inScope,
                                     const std::function<std::vector<std::string>(const std::string &key)> &extra);

// Marks an absent entry in the comparisons.
extern const char kAbsent[];

// Copies a folder tree (the fixture) to a fresh place.
void copyTree(const std::filesystem::path &from, const std::filesystem::path &to);

} // namespace sweep

#endif
