// The screenshot that tools/run.sh saves when there is no display: w32shot
// waits for orbitview's window by its title and saves that window alone, not
// the whole screen.
#include "background.h"
#include "common/process.h"
#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using testcommon::runCommand;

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

// The width and height in a PNG file's header; false when it is no PNG file.
bool pngSize(const std::string &path, uint32_t &width, uint32_t &height)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char *>(head), sizeof head))
        return false;
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR")
        return false;
    width = (uint32_t(head[16]) << 24) | (uint32_t(head[17]) << 16) | (uint32_t(head[18]) << 8) | head[19];
    height = (uint32_t(head[20]) << 24) | (uint32_t(head[21]) << 16) | (uint32_t(head[22]) << 8) | head[23];
    return true;
}

TEST(RunScreenshot, IsOrbitviewsWindowAlone)
{
    TempFile shot("orbitview.png");
    testpackage::Background program({ORBITVIEW_PATH});
    auto saved = runCommand({W32SHOT_PATH, "--title", "Raza DO DODEVA", shot.path()});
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
    auto saved = runCommand({W32SHOT_PATH, "--title", "No such window", "--wait", "0.5", shot.path()});
    EXPECT_EQ(saved.exitCode, 1);
    EXPECT_FALSE(fs::exists(shot.path()));
}

} // namespace
