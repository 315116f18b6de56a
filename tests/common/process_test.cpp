// The child-process helper with real programs (sh, sleep): what the child
// gets, what the parent collects, and that nothing of the child outlives it.
#include "common/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testcommon::ChildOptions;
using testcommon::ChildProcess;
using testcommon::Stream;

// Sixty seconds only guards against a hang; every case using it expects its child to print or end
// long before that, so the size of the bound never decides a result.
constexpr auto kBound = std::chrono::seconds(60); // against hanging, not a timing

// Waits, with a bound against hanging, for a started child to end.
void runScript(ChildProcess &child)
{
    // A child that never started makes waitFor report an end at once (see the missing-program
    // case), so the start is checked first to keep a failed start from passing as a finished
    // script.
    ASSERT_TRUE(child.started());
    // waitFor reads both captured streams while it waits, so out() and err() are complete once
    // this returns true.
    ASSERT_TRUE(child.waitFor(kBound));
}

TEST(ChildProcess, EnvironmentChangesSetReplaceAndRemoveVariables)
{
    // Overwrite is 1, so values left behind by an earlier run don't matter.
    ASSERT_EQ(setenv("PROCESS_TEST_KEPT", "kept", 1), 0);
    ASSERT_EQ(setenv("PROCESS_TEST_REPLACED", "old", 1), 0);
    ASSERT_EQ(setenv("PROCESS_TEST_REMOVED", "there", 1), 0);
    ChildOptions options;
    // The first entry adds, the second replaces, and the bare third name removes.
    options.environment = {"PROCESS_TEST_NEW=new", "PROCESS_TEST_REPLACED=new value", "PROCESS_TEST_REMOVED"};
    // `${VAR-unset}` gives "unset" only when VAR is absent, not when it is empty; grep -c prints 1
    // when the replacement left exactly one REPLACED entry.
    ChildProcess child({"sh", "-c",
                        "echo \"$PROCESS_TEST_KEPT|$PROCESS_TEST_NEW|$PROCESS_TEST_REPLACED|"
                        "${PROCESS_TEST_REMOVED-unset}\"; env | grep -c '^PROCESS_TEST_REPLACED='"},
                       options);
    runScript(child);
    // The first line shows kept, new, replaced and removed in turn; the "1" is the grep count.
    EXPECT_EQ(child.out(), "kept|new|new value|unset\n1\n");
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcess, BothStreamsAreReadTogetherSoAChildWritingMuchNeverBlocks)
{
    // Far more than a pipe holds, on standard output and then on standard
    // error: a parent that read one stream to its end first would hang.
    ChildProcess child(
        {"sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' o; head -c 1000000 /dev/zero | tr '\\0' e >&2; exit 3"});
    runScript(child);
    EXPECT_EQ(child.out(), std::string(1000000, 'o'));
    EXPECT_EQ(child.err(), std::string(1000000, 'e'));
    // Exit code 3 still comes through after two megabytes of output.
    EXPECT_EQ(child.exitCode(), 3);
}

TEST(ChildProcess, StreamsJoinedOrDiscarded)
{
    ChildOptions joined;
    joined.errorsIntoOutput = true;
    // With errorsIntoOutput both streams share one pipe, which keeps 1, 2, 3 in the order the
    // shell wrote them.
    ChildProcess together({"sh", "-c", "echo 1; echo 2 >&2; echo 3"}, joined);
    runScript(together);
    EXPECT_EQ(together.out(), "1\n2\n3\n");

    ChildOptions discarded;
    discarded.out = Stream::Discard;
    // `test -c /dev/stdout` succeeds only when standard output is a character device such as
    // /dev/null, so "device" on the still-captured standard error shows where output went.
    ChildProcess quiet({"sh", "-c", "echo gone; test -c /dev/stdout && echo device >&2"}, discarded);
    runScript(quiet);
    EXPECT_EQ(quiet.out(), "");
    EXPECT_EQ(quiet.err(), "device\n");
}

TEST(ChildProcess, ClosedStandardErrorIsClosedInTheChild)
{
    ChildOptions closed;
    closed.err = Stream::Close;
    // `$$` is the shell's own pid, so this tests whether the shell's descriptor 2 exists.
    ChildProcess child({"sh", "-c", "if [ -e /proc/$$/fd/2 ]; then echo open; else echo closed; fi"}, closed);
    runScript(child);
    EXPECT_EQ(child.out(), "closed\n");
}

TEST(ChildProcess, PastItsBoundAChildRunsOnUntilStoppedAndIsThenReaped)
{
    // exec makes sleep take the shell's pid, so the SIGKILL reaches it and no orphaned sleep is
    // left.
    ChildProcess child({"sh", "-c", "echo started; exec sleep 600"});
    ASSERT_TRUE(child.started());
    // Waiting for "started" makes sure the child is running before the bounds are checked.
    EXPECT_EQ(child.readLine(kBound), "started");
    EXPECT_FALSE(child.waitFor(std::chrono::milliseconds(50)));
    EXPECT_TRUE(child.running());
    child.stop(SIGKILL);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.signal(), SIGKILL);
    EXPECT_EQ(child.exitCode(), -1);
    // errno is cleared so that ECHILD can only come from this waitpid.
    errno = 0;
    // A zombie would make waitpid return its pid; -1 means stop() already reaped it.
    EXPECT_EQ(waitpid(child.pid(), nullptr, WNOHANG), -1); // no zombie left to reap
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, TheDestructorKillsAndReapsARunningChild)
{
    pid_t pid = -1;
    {
        ChildProcess child({"sleep", "600"});
        ASSERT_TRUE(child.started());
        pid = child.pid();
        ASSERT_TRUE(child.running());
    }
    errno = 0;
    // The same check after the scope: the destructor killed and reaped the child.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, AnotherChildDoesNotInheritTheCapturePipes)
{
    // The first child's pipe, as the kernel names it.
    ChildProcess first({"sleep", "600"});
    ASSERT_TRUE(first.started());
    // The buffer is zeroed and readlink gets one byte less than its size, so the name stays
    // terminated.
    char target[64] = {};
    const std::string link = "/proc/" + std::to_string(first.pid()) + "/fd/1";
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    const std::string pipeName = target;
    // rfind at 0 tests the prefix; the kernel names pipes "pipe:[inode]".
    ASSERT_EQ(pipeName.rfind("pipe:", 0), 0u) << pipeName;

    ChildProcess second({"sh", "-c", "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done"});
    runScript(second);
    EXPECT_EQ(second.out().find(pipeName), std::string::npos) << second.out();
    // The second child's own capture pipe must show up, proving the listing saw pipes at all.
    EXPECT_NE(second.out().find("pipe:"), std::string::npos) << "its own standard output";
}

TEST(ChildProcess, LinesAreReadOneAtATimeAndEndWithTheStream)
{
    // printf leaves "three" without a line end; readLine returns it at the stream's end and ""
    // after that.
    ChildProcess child({"sh", "-c", "echo one; echo two; printf three"});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.readLine(kBound), "one");
    EXPECT_EQ(child.readLine(kBound), "two");
    EXPECT_EQ(child.readLine(kBound), "three");
    EXPECT_EQ(child.readLine(kBound), "");
    EXPECT_TRUE(child.waitFor(kBound));
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcess, AProgramThatIsNotThereDoesNotStart)
{
    // The "/" skips the PATH lookup.
    ChildProcess child({"/nonexistent/program"});
    EXPECT_FALSE(child.started());
    EXPECT_TRUE(child.waitFor(std::chrono::milliseconds(0)));
    EXPECT_EQ(child.exitCode(), -1);
    EXPECT_EQ(testcommon::runCommand({"no-such-program-on-path"}).exitCode, -1);
}

TEST(RunCommand, CollectsStandardOutputLinesAndTheExitCode)
{
    // The bare echo gives the empty middle line.
    testcommon::CommandRun run = testcommon::runCommand({"sh", "-c", "echo a; echo; echo 'b c'; exit 4"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"a", "", "b c"}));
}

} // namespace
