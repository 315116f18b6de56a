// Trace channels as a user turns them on: W32_DEBUG in the environment of a
// program, its lines on standard error. The program is tools/textprobe, whose
// table touches windows, messages, the registry and files.
#include "common/process.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

struct TraceRun {
    std::string pid;                // the probe's process id
    std::vector<std::string> lines; // what it wrote on standard error
};

// Runs the probe's table with W32_DEBUG set to `channels` (null: unset) on a
// root of its own, keeping only its standard error.
TraceRun runProbe(const char *channels, const std::string &root)
{
    std::string command = "echo $$; export W32_ROOT=\"$1\"; ";
    command += channels ? "export W32_DEBUG=\"$2\"; " : "unset W32_DEBUG; ";
    command += "exec \"$0\" table 'C:\\textprobe' 2>&1 >/dev/null";
    testcommon::CommandRun run =
        testcommon::runCommand({"sh", "-c", command, testcommon::builtFile(TEXTPROBE), root, channels ? channels : ""});
    TraceRun trace;
    if (run.exitCode != 0 || run.lines.empty()) {
        ADD_FAILURE() << "the probe failed, exit " << run.exitCode;
        return trace;
    }
    trace.pid = run.lines.front();
    trace.lines.assign(run.lines.begin() + 1, run.lines.end());
    return trace;
}

class Trace : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }
    testcommon::TempFolder folder_{"w32trace"};
    std::string root_ = folder_.path().string();
};

TEST_F(Trace, W32DebugChoosesTheChannelsThatPrint)
{
    struct Case {
        const char *setting; // null: W32_DEBUG unset
        std::set<std::string> channels;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"+reg", {"reg"}},
        {"+reg,+file", {"reg", "file"}},
        {"file", {"file"}},
        {"all", {"msg", "win", "reg", "file", "gdi"}},
        {"+all,-msg,-win", {"reg", "file", "gdi"}},
        {"+nonsense,+reg", {"reg"}},
    };
    const std::regex line(R"(^w32:(\d+):(\d+\.\d{6}):([a-z]+): .+$)");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        TraceRun run = runProbe(c.setting, root_);
        std::set<std::string> seen;
        double last = 0;
        for (const std::string &text : run.lines) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(text, parts, line)) << text;
            EXPECT_EQ(parts[1].str(), run.pid) << text;
            double when = std::stod(parts[2].str());
            EXPECT_GE(when, last) << "time went back: " << text;
            last = when;
            seen.insert(parts[3].str());
        }
        EXPECT_EQ(seen, c.channels);
    }
}

} // namespace
