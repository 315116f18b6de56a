// A library's copy of the layer unloaded with a file and a listing still
// open and a library still loaded through it: the unload closes the
// descriptors and drops the loads, which the host would otherwise keep with
// no handle left to give them back by.
#include "common/paths.h"
#include "common/process.h"
#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using testcommon::isMapped;

using FilesFunction = int (*)(const char *file, const char *pattern);
using LibraryFunction = int (*)(const char *library);

// How many descriptors of the process refer to `path`.
int descriptorsOn(const std::string &path)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += std::filesystem::read_symlink(entry.path(), error).string() == path && !error;
    }
    return count;
}

// Loads the library, has it leave things open, unloads it.
class LibraryLeftOpenTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        ASSERT_EQ(0, setenv("W32_ROOT", root.path().c_str(), 1));
        library = dlopen(testcommon::builtFile(LEFT_OPEN_DSO_PATH), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, library) << dlerror();
    }
    void TearDown() override
    {
        if (library)
            dlclose(library);
        unsetenv("W32_ROOT");
    }

    // Unloads the library; true when it is really gone, its statics ended.
    bool unload()
    {
        const int closed = dlclose(library);
        library = nullptr;
        return closed == 0 && !isMapped(testcommon::builtFile(LEFT_OPEN_DSO_PATH));
    }

    testcommon::TempFolder root{"w32root"};
    void *library = nullptr;
};

TEST_F(LibraryLeftOpenTest, AnUnloadClosesTheFilesAndListingsTheLibraryLeftOpen)
{
    const std::string folder = std::filesystem::canonical(root.path()).string() + "/drive_c";
    const std::string file = folder + "/left.txt";
    const auto leaveOpen = reinterpret_cast<FilesFunction>(dlsym(library, "leftopenFiles"));
    ASSERT_NE(nullptr, leaveOpen);
    ASSERT_EQ(2, leaveOpen("C:\\left.txt", "C:\\*"));
    ASSERT_EQ(1, descriptorsOn(file));
    ASSERT_EQ(1, descriptorsOn(folder));
    ASSERT_TRUE(unload());
    EXPECT_EQ(0, descriptorsOn(file)) << "the file left open";
    EXPECT_EQ(0, descriptorsOn(folder)) << "the listing left open";
}

TEST_F(LibraryLeftOpenTest, AnUnloadDropsTheLoadsTheLibraryLeft)
{
    const std::string plain = testcommon::builtFile(PLAIN_DSO_PATH);
    ASSERT_FALSE(isMapped(plain));
    const auto leaveLoaded = reinterpret_cast<LibraryFunction>(dlsym(library, "leftopenLibrary"));
    ASSERT_NE(nullptr, leaveLoaded);
    ASSERT_EQ(1, leaveLoaded(plain.c_str()));
    ASSERT_TRUE(isMapped(plain));
    ASSERT_TRUE(unload());
    EXPECT_FALSE(isMapped(plain)) << "the library it loaded stays in the host";
}

} // namespace
