// A library's copy of the layer unloaded with a file and a listing still
// open: the unload closes their descriptors, which the host would otherwise
// keep with no handle left to close them by.
#include "common/paths.h"
#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using LeaveOpenFunction = int (*)(const char *file, const char *pattern);

// What each descriptor of the process refers to (its /proc link).
std::vector<std::string> openDescriptors()
{
    std::vector<std::string> targets;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error)
            targets.push_back(target.string());
    }
    return targets;
}

// How many descriptors of the process refer to `path`.
int descriptorsOn(const std::string &path)
{
    int count = 0;
    for (const std::string &target : openDescriptors())
        count += target == path;
    return count;
}

TEST(LibraryFiles, AnUnloadClosesTheFilesAndListingsTheLibraryLeftOpen)
{
    testcommon::TempFolder root("w32root");
    ASSERT_FALSE(root.path().empty());
    ASSERT_EQ(0, setenv("W32_ROOT", root.path().c_str(), 1));
    const std::string folder = std::filesystem::canonical(root.path()).string() + "/drive_c";
    const std::string file = folder + "/left.txt";
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        void *library = dlopen(testcommon::builtFile(FILES_DSO_PATH), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, library) << dlerror();
        const auto leaveOpen = reinterpret_cast<LeaveOpenFunction>(dlsym(library, "filesdsoLeaveOpen"));
        ASSERT_NE(nullptr, leaveOpen);
        ASSERT_EQ(2, leaveOpen("C:\\left.txt", "C:\\*"));
        ASSERT_EQ(1, descriptorsOn(file));
        ASSERT_EQ(1, descriptorsOn(folder));
        ASSERT_EQ(0, dlclose(library));
        EXPECT_EQ(0, descriptorsOn(file)) << "the file left open";
        EXPECT_EQ(0, descriptorsOn(folder)) << "the listing left open";
    }
    unsetenv("W32_ROOT");
}

} // namespace
