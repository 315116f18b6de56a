/*
 * Helpers for sweep tests that run the same executable again as a child process and compare what
 * it leaves behind. runChild starts the child with "--sweep-child", which sweepMain hands to the
 * test's childMain instead of gtest. The child prints "@sweep key value" lines through report, and
 * the parent reads them back with reported and reportedBoxes. escape and unescape keep each value
 * on a single line. snapshotFiles and snapshotRegistry capture state as key/value maps, and
 * unexplained lists the keys whose values no allowed outcome accounts for.
 */
#include "sweep/sweep_support.h"

#include "common/files.h"
#include "common/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace fs = std::filesystem;

namespace sweep {

// Stands in for a key missing from a snapshot, so that a key absent before and absent now compares
// equal in unexplained.
const char kAbsent[] = "<absent>";

namespace {

// Marks the child's report lines among whatever else it prints.
const char kMarker[] = "@sweep ";

// A value's bytes as a readable text: printable characters as they are,
// the rest as \xNN.
std::string readable(const BYTE *data, DWORD size)
{
    std::string text;
    char hex[8];
    for (DWORD i = 0; i < size; ++i) {
        // The backslash is hex-escaped too, so every backslash in the result starts a \xNN and the
        // text cannot be misread.
        if (data[i] >= 32 && data[i] < 127 && data[i] != '\\') {
            text += static_cast<char>(data[i]);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", data[i]);
            text += hex;
        }
    }
    return text;
}

// Adds the keys and values below `key` (named `path`) to `registry`.
void snapshotKey(HKEY key, const std::string &path, Registry &registry)
{
    // The key itself gets an entry ending in a backslash, so an empty key still shows up in the
    // snapshot.
    registry[path + "\\"] = "<key>";
    std::vector<BYTE> data(65536);
    // Both loops stop at the first index that does not return ERROR_SUCCESS, which is normally
    // ERROR_NO_MORE_ITEMS.
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        DWORD dataSize = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
            break;
        // Value entries join the key path and the value name with a double backslash, so they
        // cannot collide with subkey entries, which use a single one and end in a backslash.
        registry[path + "\\\\" + name] = "type " + std::to_string(type) + ": " + readable(data.data(), dataSize);
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &child) != ERROR_SUCCESS) {
            // A subkey that cannot be opened is still recorded, so its appearance or disappearance
            // is visible in the comparison.
            registry[path + "\\" + name + "\\"] = "<key that does not open>";
            continue;
        }
        snapshotKey(child, path + "\\" + name, registry);
        RegCloseKey(child);
    }
}

// A text cut for a failure message.
std::string shortened(const std::string &text)
{
    std::string line = escape(text);
    // For example, an escaped text of 100 characters becomes its first 87 characters plus "...",
    // which is 90 in all.
    return line.size() <= 90 ? line : line.substr(0, 87) + "...";
}

} // namespace

ChildRun runChild(const std::vector<std::string> &args,
                  const std::vector<std::pair<std::string, std::string>> &environment, int timeoutMs)
{
    std::vector<std::string> argv{"/proc/self/exe", "--sweep-child"};
    argv.insert(argv.end(), args.begin(), args.end());
    testcommon::ChildOptions options;
    options.errorsIntoOutput = true;
    for (const auto &change : environment)
        options.environment.push_back(change.first + "=" + change.second);
    // A call that fails to release something leaks it by its nature: under
    // the address sanitizer a child looks for memory errors, not for leaks.
    const char *sanitizer = std::getenv("ASAN_OPTIONS");
    // Any existing options are kept, with a ":" only when there are some: "halt_on_error=1"
    // becomes "halt_on_error=1:detect_leaks=0", and no options gives "detect_leaks=0".
    options.environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer && *sanitizer ? sanitizer : "") +
                                  (sanitizer && *sanitizer ? ":" : "") + "detect_leaks=0");

    ChildRun run;
    testcommon::ChildProcess child(argv, options);
    // If the process never starts, the ChildRun comes back as default-constructed, with no output
    // and no report.
    if (!child.started())
        return run;
    run.finished = child.waitFor(std::chrono::milliseconds(timeoutMs));
    // A hung child is killed, and finished stays false, so the caller can tell a hang from a crash
    // through signal.
    if (!run.finished)
        child.stop(SIGKILL);
    run.exitCode = child.exitCode();
    run.signal = child.signal();
    run.output = child.out();
    // Only lines that start with the marker go into report, with the marker removed.
    for (const std::string &line : testcommon::linesOf(run.output))
        if (line.rfind(kMarker, 0) == 0)
            run.report.push_back(line.substr(sizeof kMarker - 1));
    return run;
}

int sweepMain(int argc, char **argv, int (*childMain)(const std::vector<std::string> &args))
{
    if (argc >= 2 && std::strcmp(argv[1], "--sweep-child") == 0) {
        std::vector<std::string> args(argv + 2, argv + argc);
        int code = childMain(args);
        // Flushes anything childMain printed with printf but without report before the process
        // exits.
        std::fflush(stdout);
        return code;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

void report(const std::string &key, const std::string &value)
{
    // The value is escaped so that a newline inside it, such as in a box text, cannot split the
    // report line.
    std::printf("%s%s %s\n", kMarker, key.c_str(), escape(value).c_str());
    std::fflush(stdout);
}

std::string reported(const ChildRun &run, const std::string &key, const std::string &fallback)
{
    // The first match wins. The trailing space stops "box1.text" from matching a "box10.text"
    // line.
    for (const std::string &line : run.report)
        if (line.rfind(key + " ", 0) == 0)
            return unescape(line.substr(key.size() + 1));
    return fallback;
}

std::string escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is kept as it is. Any other escaped character maps to
        // itself, so "\\\\" gives a single backslash.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

void reportFailureState()
{
    char name[128] = {};
    // The counted calls are reported before the name of the failed call, which the parent reads as
    // "failed" (empty when nothing failed).
    w32testFailedCall(name, sizeof name);
    report("count", std::to_string(w32testCountedCalls()));
    report("failed", name);
}

void reportBoxes(const std::vector<W32TestBox> &boxes)
{
    report("boxes", std::to_string(boxes.size()));
    for (size_t i = 0; i < boxes.size(); ++i) {
        std::string prefix = "box" + std::to_string(i);
        report(prefix + ".caption", boxes[i].caption);
        report(prefix + ".text", boxes[i].text);
        // The owner handle travels as a decimal number and is turned back into an HWND with
        // strtoull in reportedBoxes.
        report(prefix + ".owner", std::to_string(reinterpret_cast<uintptr_t>(boxes[i].owner)));
    }
}

std::vector<Box> reportedBoxes(const ChildRun &run)
{
    std::vector<Box> boxes;
    // With no "boxes" line the count is 0, so the result is empty.
    int count = std::atoi(reported(run, "boxes", "0").c_str());
    for (int i = 0; i < count; ++i) {
        std::string prefix = "box" + std::to_string(i);
        Box box;
        box.caption = reported(run, prefix + ".caption");
        box.text = reported(run, prefix + ".text");
        box.owner = reinterpret_cast<HWND>(
            static_cast<uintptr_t>(std::strtoull(reported(run, prefix + ".owner").c_str(), nullptr, 10)));
        boxes.push_back(box);
    }
    return boxes;
}

Files snapshotFiles(const fs::path &root)
{
    Files files;
    std::error_code error;
    // An error, including a missing root, ends the walk silently and returns whatever was
    // collected so far.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::string name = it->path().lexically_relative(root).generic_string();
        // Every entry whose relative path starts with "registry.db" is left out of the file
        // snapshot.
        if (name.rfind("registry.db", 0) == 0)
            continue;
        files[name] = it->is_directory() ? "<folder>" : testcommon::readHostFile(it->path());
    }
    return files;
}

Registry snapshotRegistry()
{
    Registry registry;
    snapshotKey(HKEY_LOCAL_MACHINE, "HKLM", registry);
    snapshotKey(HKEY_CURRENT_USER, "HKCU", registry);
    return registry;
}

std::string textValue(const std::string &text)
{
    // The terminating NUL is included to match how snapshotKey renders a type 1 value stored with
    // its terminator; "ab" becomes "type 1: ab\x00".
    std::string bytes = text + std::string(1, '\0');
    return "type 1: " + readable(reinterpret_cast<const BYTE *>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

std::vector<std::string> unexplained(const std::map<std::string, std::string> &initial,
                                     const std::map<std::string, std::string> &clean,
                                     const std::map<std::string, std::string> &actual,
                                     const std::function<bool(const std::string &key)> &inScope,
                                     const std::function<std::vector<std::string>(const std::string &key)> &extra)
{
    auto valueIn = [](const std::map<std::string, std::string> &entries, const std::string &key) {
        auto it = entries.find(key);
        return it == entries.end() ? std::string(kAbsent) : it->second;
    };
    std::set<std::string> keys;
    // The keys of all three maps are merged, so a key that appears or vanishes in any run is
    // checked.
    for (const auto *entries : {&initial, &clean, &actual})
        for (const auto &entry : *entries)
            keys.insert(entry.first);
    std::vector<std::string> messages;
    for (const std::string &key : keys) {
        if (!inScope(key))
            continue;
        const std::string now = valueIn(actual, key);
        const std::string before = valueIn(initial, key);
        const std::string cleanRun = valueIn(clean, key);
        std::vector<std::string> allowed = extra(key);
        // A value is explained if it equals the value before, the clean run's value, or one of
        // extra's allowed values; kAbsent takes part in these comparisons like any other value.
        if (now == before || now == cleanRun || std::find(allowed.begin(), allowed.end(), now) != allowed.end())
            continue;
        messages.push_back(key + ": is \"" + shortened(now) + "\", was \"" + shortened(before) + "\", clean run \"" +
                           shortened(cleanRun) + "\"");
    }
    return messages;
}

void copyTree(const fs::path &from, const fs::path &to)
{
    // Entries are copied one by one, so the skip below can be applied to each top-level name.
    fs::create_directories(to);
    for (const auto &entry : fs::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, "-shm") == 0)
            continue; // the store's shared memory is rebuilt by its next user
        fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    }
}

} // namespace sweep
