// The +file trace channel, read from the standard error of programs run in
// processes of their own (the channels are chosen when the layer loads):
// one line per file, folder and module call with its arguments and result,
// nothing when the channel is off, and every file change of a real install
// step (InstVospen through the installer host) shown.
#include <windows.h>
#include <w32test.h>

#include "common/kestrune_texts.h"
#include "common/temp_root.h"
#include "trace_run.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using traceprobe::ProgramRun;
using traceprobe::runProgram;
using traceprobe::TracedCall;

// The calls of the file channel among a program's error lines.
std::vector<TracedCall> fileCalls(const std::vector<std::string> &lines)
{
    return traceprobe::tracedCalls(lines, "file");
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
    ProgramRun run = runProgram({testcommon::builtFile(FILE_CALLS)}, root.path(), "+file");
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
        ProgramRun run = runProgram({testcommon::builtFile(FILE_CALLS)}, root.path(), debug);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_GE(run.out.size(), 30u);
        EXPECT_TRUE(fileCalls(run.err).empty()) << run.err.front();
    }
}

// ---- a program started without standard error ----

// The files below `folder` (its layer root) that hold a line of the layer's
// trace, by path below it.
std::vector<std::string> filesWithTraceLines(const fs::path &folder)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content(std::istreambuf_iterator<char>(in), {});
        if (content.find("w32:") != std::string::npos)
            found.push_back(fs::relative(entry.path(), folder).string());
    }
    return found;
}

// Started with descriptor 2 closed, the program's first open file takes
// descriptor 2: the layer's lines must not go into it (or into any other).
// The same program with standard error open shows the lines are written.
TEST(FileTrace, WithoutStandardErrorTheLayerWritesIntoNoFileOfTheProgram)
{
    testcommon::TempRoot root;
    const std::string target = "C:\\Program Files\\Kestrune";
    traceprobe::prepareInstallStep(root.path(), target, "C:\\Kestrune 1");
    if (HasFatalFailure())
        return;
    ProgramRun install = traceprobe::runInstallStep(root.path(), target, "all", false);
    ASSERT_EQ(install.exitCode, 0);
    ASSERT_FALSE(install.out.empty());
    EXPECT_EQ(install.out.back(), "1");
    ProgramRun calls = runProgram({testcommon::builtFile(FILE_CALLS)}, root.path(), "all", false);
    ASSERT_EQ(calls.exitCode, 0);
    EXPECT_GE(calls.out.size(), 30u);
    EXPECT_EQ(filesWithTraceLines(root.path()), std::vector<std::string>{});

    ProgramRun traced = runProgram({testcommon::builtFile(FILE_CALLS)}, root.path(), "all");
    ASSERT_EQ(traced.exitCode, 0);
    EXPECT_FALSE(fileCalls(traced.err).empty()) << "the same program traces with standard error open";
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
    traceprobe::prepareInstallStep(root.path(), target, earlier);
    if (HasFatalFailure())
        return;
    const fs::path drive = fs::path(root.path()) / "drive_c";
    const auto before = snapshot(drive);

    ProgramRun run = traceprobe::runInstallStep(root.path(), target, "+file");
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
    for (const char *name : {"dne.sys", "users.dat", "kruninstall.exe", "this folder is safe to delete.txt", "oem3.inf",
                             "oem3.pnf", "dne2000.inf"})
        EXPECT_EQ(changed.count(name), 1u) << name;
    // Every byte of the note went through a traced write.
    const std::string note = "Kestrune 1/" + std::string(testcommon::kNote);
    ASSERT_TRUE(after.count(note));
    EXPECT_EQ(writtenBytes[leafKey(note)], after.at(note).size());
    EXPECT_EQ(after.at(note).size(), 32u);
}

} // namespace
