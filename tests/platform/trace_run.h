// Programs run in processes of their own with trace channels on (the
// channels are chosen when the layer loads), their trace lines parsed into
// calls, and the install step that the trace tests run.
#ifndef TESTS_PLATFORM_TRACE_RUN_H
#define TESTS_PLATFORM_TRACE_RUN_H

#include <windows.h>

#include "common/kestrune_texts.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace traceprobe {

namespace fs = std::filesystem;

// What a program run printed, and how it ended.
struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> out, err; // lines
};

// Runs `argv` with the layer's root at `root` and W32_DEBUG set to `debug`
// (unset when null), its standard output and error collected apart. Without
// `standardError` the program starts with descriptor 2 closed.
inline ProgramRun runProgram(const std::vector<std::string> &argv, const std::string &root, const char *debug,
                             bool standardError = true)
{
    testcommon::ChildOptions options;
    options.environment = {"W32_ROOT=" + root, debug ? std::string("W32_DEBUG=") + debug : "W32_DEBUG"};
    if (!standardError)
        options.err = testcommon::Stream::Close;
    testcommon::ChildProcess child(argv, options);
    ProgramRun run;
    if (!child.started())
        return run;
    if (!child.waitFor(std::chrono::minutes(4)))
        child.stop(SIGKILL);
    run.exitCode = child.exitCode();
    run.out = testcommon::linesOf(child.out());
    run.err = testcommon::linesOf(child.err());
    return run;
}

// One traced call: "w32:<pid>:<seconds>:file: Name(arguments) = result".
struct TracedCall {
    std::string name, arguments, result;
    std::vector<std::string> texts;       // the quoted texts among the arguments, unescaped
    std::vector<std::string> resultTexts; // and in the result
};

// The quoted C literals in `text`, unescaped (\\, \" and \xNN).
inline std::vector<std::string> quotedTexts(const std::string &text)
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

// The calls of trace channel `channel` among a program's error lines.
inline std::vector<TracedCall> tracedCalls(const std::vector<std::string> &lines, const std::string &channel)
{
    const std::string tag = ":" + channel + ": ";
    std::vector<TracedCall> calls;
    for (const std::string &line : lines) {
        size_t start = line.find(tag);
        if (line.rfind("w32:", 0) != 0 || start == std::string::npos)
            continue;
        std::string event = line.substr(start + tag.size());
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

// Readies the root `root` for InstVospen's install into `target`: the
// driver files there, an earlier install at `earlier` with its data files
// and the product key pointing at it, and the INF files of the Windows
// folder. Fails the test when drive C cannot be found.
inline void prepareInstallStep(const std::string &root, const std::string &target, const std::string &earlier)
{
    auto put = [&](const std::string &windowsPath, const std::string &content) {
        std::string below = windowsPath.substr(3);
        std::replace(below.begin(), below.end(), '\\', '/');
        fs::path host = fs::path(root) / "drive_c" / below;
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
}

// Runs the install step of a prepared root with the trace channels `debug`.
inline ProgramRun runInstallStep(const std::string &root, const std::string &target, const char *debug,
                                 bool standardError = true)
{
    return runProgram({testcommon::builtFile(VOSPEN_HOST), "--byte", "--arg4", target,
                       testcommon::builtFile(VOSPEN_LIBRARY), "InstVospen"},
                      root, debug, standardError);
}

} // namespace traceprobe

#endif
