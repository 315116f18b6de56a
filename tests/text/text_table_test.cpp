// The text table on our layer: the probe's files on the host's disk, and
// its window title and message box caption on the X server.
#include "text/text_table.h"

#include "common/process.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class TextTable : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        // The probe is a program of its own: it finds its root here.
        setenv("W32_ROOT", root_.c_str(), 1);
    }
    void TearDown() override { unsetenv("W32_ROOT"); }
    testcommon::TempFolder folder_{"texttable"};
    std::filesystem::path root_ = folder_.path();
};

TEST_F(TextTable, FileNamesOnTheHostDiskAreTheUtf8OfTheirAnsiBytes)
{
    testcommon::CommandRun run =
        testcommon::runCommand({testcommon::builtFile(TEXTPROBE), "table", texttable::kFolder});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(texttable::diskNames(root_ / "drive_c" / "textprobe"), texttable::expectedDiskNames());
}

TEST_F(TextTable, TitlesAndMessageBoxCaptionsReachTheDisplayAsUtf8)
{
    for (const char *mode : {"window", "box"}) {
        SCOPED_TRACE(mode);
        texttable::Background probe(
            {testcommon::builtFile(TEXTPROBE), mode, texttable::hexOf(texttable::allBytesText())});
        ASSERT_TRUE(probe.started());
        std::string seen;
        EXPECT_TRUE(texttable::waitForWindowNamed(texttable::utf8Of(texttable::allBytesText()), 20, seen))
            << "names on the display: " << seen;
    }
}

} // namespace
