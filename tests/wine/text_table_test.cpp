// The text table under Wine: the cross-built probe's files on the host's
// disk and its title and caption on the X server must be what our layer
// makes of them (tests/text), from the same expectations.
#include "text/text_table.h"
#include "wine_support.h"

#include <gtest/gtest.h>

namespace {

using winestage::wine;

std::string probe()
{
    return wine().exe("tools/textprobe/textprobe.exe").string();
}

TEST(WineTextTable, FileNamesOnTheHostDiskAreTheUtf8OfTheirAnsiBytes)
{
    if (!wine().problem.empty())
        FAIL() << wine().problem;
    int code = -1;
    std::string out = wine().run({probe(), "table", texttable::kFolder}, 180, &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(texttable::diskNames(wine().driveC() / "textprobe"), texttable::expectedDiskNames());
}

TEST(WineTextTable, TitlesAndMessageBoxCaptionsReachTheDisplayAsUtf8)
{
    if (!wine().problem.empty())
        FAIL() << wine().problem;
    for (const char *mode : {"window", "box"}) {
        SCOPED_TRACE(mode);
        texttable::Background running(wine().command({probe(), mode, texttable::hexOf(texttable::allBytesText())}));
        ASSERT_TRUE(running.started());
        std::string seen;
        EXPECT_TRUE(texttable::waitForWindowNamed(texttable::utf8Of(texttable::allBytesText()), 60, seen))
            << "names on the display: " << seen;
    }
}

} // namespace
