// The screenshot that tools/run.sh saves when there is no display: w32shot
// waits for orbitview's window by its title and saves that window alone, not
// the whole screen. And tools/make-icon.sh, which makes orbitview's icon from
// such a picture.
#include "png_size.h"
#include "common/process.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using testcommon::runCommand;
using testpackage::pngSize;

namespace {

// A file in a temporary folder of the test's own, removed with it.
class TempFile {
public:
    explicit TempFile(const std::string &name) : path_(folder_.path() / name) {}
    std::string path() const { return path_.string(); }

private:
    testcommon::TempFolder folder_{"screenshot-test"};
    fs::path path_;
};

TEST(RunScreenshot, IsOrbitviewsWindowAlone)
{
    TempFile shot("orbitview.png");
    testcommon::ChildProcess program({testcommon::builtFile(ORBITVIEW_PATH)}, testcommon::ourStreams());
    auto saved = runCommand({testcommon::builtFile(W32SHOT_PATH), "--title", "Raza DO DODEVA", shot.path()});
    ASSERT_EQ(saved.exitCode, 0);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(pngSize(shot.path(), width, height));
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(height, 384u);
    EXPECT_TRUE(program.running()) << "orbitview ended before the screenshot was taken";
}

TEST(RunScreenshot, NoWindowOfTheTitleIsAFailureAndNoFile)
{
    TempFile shot("none.png");
    auto saved =
        runCommand({testcommon::builtFile(W32SHOT_PATH), "--title", "No such window", "--wait", "0.5", shot.path()});
    EXPECT_EQ(saved.exitCode, 1);
    EXPECT_FALSE(fs::exists(shot.path()));
}

// The icon's transparency at its most and least opaque pixel, from netpbm.
bool alphaRange(const std::string &png, int &least, int &most)
{
    auto low = runCommand({"sh", "-c", "pngtopam -alpha \"$0\" | pamsumm -min -brief", png});
    auto high = runCommand({"sh", "-c", "pngtopam -alpha \"$0\" | pamsumm -max -brief", png});
    if (low.exitCode != 0 || high.exitCode != 0 || low.lines.empty() || high.lines.empty())
        return false;
    least = std::stoi(low.lines[0]);
    most = std::stoi(high.lines[0]);
    return true;
}

// The icon script as the icons in packaging/icons were made: both sizes, the
// scene opaque on a transparent background.
TEST(OrbitviewIcon, IsMadeFromAPictureOfTheSceneAtBothSizes)
{
    if (runCommand({"sh", "-c", "command -v pamscale >/dev/null"}).exitCode != 0)
        GTEST_SKIP() << "netpbm is not installed";
    testcommon::TempFolder out("icon-test");
    auto made = runCommand({"env", std::string("BUILD_DIR=") + testcommon::builtFile(""),
                            testcommon::sourceFile(MAKE_ICON_SCRIPT), out.path().string()});
    ASSERT_EQ(made.exitCode, 0);
    for (uint32_t size : {48u, 256u}) {
        const std::string icon =
            (out.path() / (std::to_string(size) + "x" + std::to_string(size)) / "orbitview.png").string();
        SCOPED_TRACE(icon);
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(pngSize(icon, width, height));
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
        int least = -1, most = -1;
        ASSERT_TRUE(alphaRange(icon, least, most));
        EXPECT_EQ(least, 0) << "no transparent background";
        EXPECT_EQ(most, 255) << "no opaque scene";
    }
}

} // namespace
