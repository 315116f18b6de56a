// Vospen.dll as Windows sees the file: its version resource read through the
// system's version API under Wine.
#include "wine_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace winestage;

namespace {

TEST(VospenDllUnderWine, CarriesItsVersionResource)
{
    ASSERT_TRUE(wine().problem.empty()) << wine().problem;
    std::filesystem::path copy = wine().driveC() / "Vospen.dll";
    std::filesystem::copy_file(wine().exe("setup/Vospen.dll"), copy, std::filesystem::copy_options::overwrite_existing);
    int code = -1;
    std::string out =
        wine().run({wine().exe("tools/winprobe/winprobe.exe").string(), "fileversion", "C:\\Vospen.dll"}, 30, &code);
    std::filesystem::remove(copy);
    // A Win32 console program ends its lines with a carriage return too.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "fixed 1.0.0.3 1.0.0.3\n"
                   "string FileDescription Vospen.dll\n"
                   "string InternalName Vospen.dll\n"
                   "string OriginalFilename Vospen.dll\n"
                   "string ProductName Kestrune\n");
}

} // namespace
