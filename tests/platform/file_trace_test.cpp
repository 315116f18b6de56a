// The +file trace channel, read from the standard error of programs run in
// processes of their own (the channels are chosen when the layer loads):
// one line per file, folder and module call with its arguments and result,
// nothing when the channel is off, and every file change of a real install
// step (InstVospen through the installer host) shown.
#include <windows.h>
#include <w32test.h>

#include "common/kestrune_texts.h"
#include "common/registry.h"
#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// What a program run printed, and how it ended.
struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> out, err; // lines
};

// The lines of a text file.
std::vector<std::string> linesOf(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs `argv` with the layer's root at `root` and W32_DEBUG set to `debug`
// (unset when null), its standard output and error collected apart.
ProgramRun runProgram(const std::vector<std::string> &argv, const std::string &root, const char *debug)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "W32_DEBUG=", 10) != 0 && std::strncmp(*entry, "W32_ROOT=", 9) != 0)
            environment.push_back(*entry);
    environment.push_back("W32_ROOT=" + root);
    if (debug)
        environment.push_back(std::string("W32_DEBUG=") + debug);
    const std::string outPath = root + "/.out", errPath = root + "/.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> args, env;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    for (std::string &entry : environment)
        env.push_back(entry.data());
    env.push_back(nullptr);
    ProgramRun run;
    pid_t child = 0;
    int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = linesOf(outPath);
    run.err = linesOf(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// One traced call: "w32:<pid>:<seconds>:file: Name(arguments) = result".
struct TracedCall {
    std::string name, arguments, result;
    std::vector<std::string> texts;       // the quoted texts among the arguments, unescaped
    std::vector<std::string> resultTexts; // and in the result
};

// The quoted C literals in `text`, unescaped (\\, \" and \xNN).
std::vector<std::string> quotedTexts(const std::string &text)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"')
            continue;
        std::string literal;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x') {
                literal += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                literal += text[i] == '\\' ? text[++i] : text[i];
            }
        }
        texts.push_back(literal);
    }
    return texts;
}

// The calls of the file channel among a program's error lines.
std::vector<TracedCall> fileCalls(const std::vector<std::string> &lines)
{
    std::vector<TracedCall> calls;
    for (const std::string &line : lines) {
        size_t start = line.find(":file: ");
        if (line.rfind("w32:", 0) != 0 || start == std::string::npos)
            continue;
        std::string event = line.substr(start + 7);
        size_t open = event.find('('), close = event.rfind(") = ");
        TracedCall call;
        call.name = event.substr(0, open);
        if (open != std::string::npos && close != std::string::npos && close > open) {
            call.arguments = event.substr(open + 1, close - open - 1);
            call.result = event.substr(close + 4);
        }
        call.texts = quotedTexts(call.arguments);
        call.resultTexts = quotedTexts(call.result);
        calls.push_back(call);
    }
    return calls;
}

// The names of `calls`.
std::vector<std::string> namesOf(const std::vector<TracedCall> &calls)
{
    std::vector<std::string> names;
    for (const TracedCall &call : calls)
        names.push_back(call.name);
    return names;
}

TEST(FileTrace, EveryCallPrintsOneLineWithItsArgumentsAndResult)
{
    testcommon::TempRoot root;
    ProgramRun run = runProgram({FILE_CALLS}, root.path(), "+file");
    ASSERT_EQ(run.exitCode, 0);
    std::vector<TracedCall> calls = fileCalls(run.err);
    // The program names each call it makes: the trace has one line for each,
    // in the same order.
    ASSERT_GE(run.out.size(), 30u);
    ASSERT_EQ(namesOf(calls), run.out);
    for (const TracedCall &call : calls)
        EXPECT_FALSE(call.result.empty()) << call.name << "(" << call.arguments << ")";

    // Names as the program gave them, failures with their error.
    auto find = [&](const std::string &name, const std::string &text) {
        for (const TracedCall &call : calls)
            if (call.name == name && (call.texts.empty() ? text.empty() : call.texts[0] == text))
                return call;
        ADD_FAILURE() << "no " << name << " of " << text;
        return TracedCall{};
    };
    EXPECT_EQ(find("CreateFileA", "C:\\Data\\Caf\xE9 \x80.txt").result.find("INVALID"), std::string::npos);
    EXPECT_NE(find("CreateFileA", "C:\\Data\\missing.txt").result.find("error 2"), std::string::npos);
    EXPECT_EQ(find("DeleteFileA", "C:\\Data\\missing.txt").result, "FALSE, error 2");
    EXPECT_EQ(find("DeleteFileA", "C:\\Data\\Copy of the caf\xE9.txt").result, "TRUE");
    EXPECT_EQ(find("CreateDirectoryA", "C:\\Missing\\Child").result, "FALSE, error 3");
    TracedCall copy = find("CopyFileA", "C:\\Data\\Caf\xE9 \x80.txt");
    ASSERT_EQ(copy.texts.size(), 2u);
    EXPECT_EQ(copy.texts[1], "C:\\Data\\Copy of the caf\xE9.txt");
    EXPECT_EQ(find("FindFirstFileA", "C:\\Data\\*.txt").resultTexts.at(0), "Caf\xE9 \x80.txt");
    EXPECT_EQ(find("GetSystemDirectoryA", "").resultTexts.at(0), "C:\\WINDOWS\\system32");
    EXPECT_EQ(find("LoadLibraryA", "no-such-library.so").result, "NULL, error 126");
}

TEST(FileTrace, NothingIsPrintedWithTheChannelOff)
{
    testcommon::TempRoot root;
    for (const char *debug : {static_cast<const char *>(nullptr), "", "+reg,+msg", "all,-file", "+fil"}) {
        SCOPED_TRACE(debug ? debug : "unset");
        ProgramRun run = runProgram({FILE_CALLS}, root.path(), debug);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_GE(run.out.size(), 30u);
        EXPECT_TRUE(fileCalls(run.err).empty()) << run.err.front();
    }
}

// ---- every file change of an install step ----

// Every file and folder below `folder` with its content ("<folder>" for a
// folder), by path below it.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        std::string below = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            files[below] = "<folder>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            files[below] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

// The last component of a path ('/' or '\'), lower-case: the key under which
// a change of the disk and a traced call meet.
std::string leafKey(const std::string &path)
{
    std::string leaf = path.substr(path.find_last_of("/\\") + 1);
    std::transform(leaf.begin(), leaf.end(), leaf.begin(), [](unsigned char c) { return std::tolower(c); });
    return leaf;
}

TEST(FileTrace, AnInstallStepShowsEveryFileChangeItMakes)
{
    testcommon::TempRoot root;
    const std::string target = "C:\\Program Files\\Kestrune";
    const std::string earlier = "C:\\Kestrune 1";
    auto put = [&](const std::string &windowsPath, const std::string &content) {
        std::string below = windowsPath.substr(3);
        std::replace(below.begin(), below.end(), '\\', '/');
        fs::path host = fs::path(root.path()) / "drive_c" / below;
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << content;
    };
    ASSERT_NE(GetFileAttributesA("C:\\"), INVALID_FILE_ATTRIBUTES); // drive C and its tree
    for (const std::string &name : testcommon::kDriverFiles)
        put(target + "\\" + name, "driver " + name);
    for (const std::string &name : testcommon::kDataFiles)
        put(earlier + "\\" + name, "earlier " + name);
    for (const std::string &name : testcommon::kDeleted)
        put(earlier + "\\" + name, "obsolete");
    put("C:\\WINDOWS\\inf\\dne2000.inf", "fixed");
    put("C:\\WINDOWS\\inf\\oem3.inf", "[Version]\r\nProvider=Deterministic\r\n");
    put("C:\\WINDOWS\\inf\\oem3.pnf", "precompiled");
    put("C:\\WINDOWS\\inf\\oem4.inf", "[Version]\r\nProvider=Other\r\n");
    testcommon::setText(testcommon::kProduct, "Path", earlier + "\\Kestrune.exe");
    const fs::path drive = fs::path(root.path()) / "drive_c";
    const auto before = snapshot(drive);

    ProgramRun run = runProgram({VOSPEN_HOST, "--byte", "--arg4", target, VOSPEN_LIBRARY, "InstVospen"},
                                root.path(), "+file");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), "1");

    // The changes on the disk, by the last component of their paths.
    const auto after = snapshot(drive);
    std::multiset<std::string> changed;
    for (const auto &[path, content] : after)
        if (!before.count(path) || before.at(path) != content)
            changed.insert(leafKey(path));
    for (const auto &[path, content] : before)
        if (!after.count(path))
            changed.insert(leafKey(path));

    // The changes the trace shows, and what was written through each handle
    // opened for writing.
    std::multiset<std::string> traced;
    std::map<std::string, std::string> writtenFile; // handle -> its file's key
    std::map<std::string, size_t> writtenBytes;     // file key -> bytes written
    for (const TracedCall &call : fileCalls(run.err)) {
        const bool ok = call.result == "TRUE";
        if ((call.name == "DeleteFileA" || call.name == "CreateDirectoryA") && ok)
            traced.insert(leafKey(call.texts.at(0)));
        else if (call.name == "CopyFileA" && ok)
            traced.insert(leafKey(call.texts.at(1)));
        else if (call.name == "CreateFileA" && call.arguments.find("GENERIC_WRITE") != std::string::npos &&
                 call.result.find("INVALID") == std::string::npos) {
            traced.insert(leafKey(call.texts.at(0)));
            writtenFile[call.result] = leafKey(call.texts.at(0));
        } else if (call.name == "WriteFile" && ok) {
            std::string handle = call.arguments.substr(0, call.arguments.find(','));
            writtenBytes[writtenFile.at(handle)] += std::stoul(call.arguments.substr(handle.size() + 2));
        }
    }
    EXPECT_EQ(traced, changed);
    // What the step is known to change is among them.
    for (const char *name : {"dne.sys", "users.dat", "kruninstall.exe", "this folder is safe to delete.txt",
                             "oem3.inf", "oem3.pnf", "dne2000.inf"})
        EXPECT_EQ(changed.count(name), 1u) << name;
    // Every byte of the note went through a traced write.
    const std::string note = "Kestrune 1/" + std::string(testcommon::kNote);
    ASSERT_TRUE(after.count(note));
    EXPECT_EQ(writtenBytes[leafKey(note)], after.at(note).size());
    EXPECT_EQ(after.at(note).size(), 32u);
}

} // namespace
