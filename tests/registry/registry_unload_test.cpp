// A library with its own copy of the layer, loaded and unloaded by a host many
// times: each unload gives its store connection back.
#include "common/temp_root.h"
#include "store_probe.h"
#include "common/paths.h"
#include "common/process.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testcommon::isMapped;
using testcommon::TempRoot;

using WriteFunction = LONG (*)(const char *name, DWORD value);

// Each unload also takes the library's file layer out of SQLite's list, which
// the host shares: a name left there would point into the unloaded library.
TEST(RegistryUnload, EachUnloadGivesTheStoreBack)
{
    TempRoot root;
    ASSERT_EQ(0, setenv("W32_ROOT", root.path().c_str(), 1));
    const std::vector<std::string> layersBefore = storeprobe::fileLayers();
    constexpr int kLoads = 40;
    for (int load = 0; load < kLoads; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        void *library = dlopen(testcommon::builtFile(REGISTRY_DSO_PATH), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, library) << dlerror();
        const auto write = reinterpret_cast<WriteFunction>(dlsym(library, "regdsoWrite"));
        ASSERT_NE(nullptr, write);
        ASSERT_EQ(ERROR_SUCCESS, write(("V" + std::to_string(load)).c_str(), static_cast<DWORD>(load)));
        EXPECT_GT(storeprobe::descriptorsOn(root.store()), 0);               // the library's connection
        EXPECT_EQ(layersBefore.size() + 1, storeprobe::fileLayers().size()); // and its file layer
        ASSERT_EQ(0, dlclose(library));
        ASSERT_FALSE(isMapped(testcommon::builtFile(REGISTRY_DSO_PATH))); // really gone, its statics ended
        ASSERT_EQ(0, storeprobe::descriptorsOn(root.store()));
        ASSERT_EQ(layersBefore, storeprobe::fileLayers());
        // Nothing of it is left to run at a fork (its fork handlers went too).
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(0);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    unsetenv("W32_ROOT");

    // What every load wrote is there, and the store is sound.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Unload", 0, KEY_READ, &key));
    for (int load = 0; load < kLoads; ++load) {
        DWORD type = 0, data = 0, size = sizeof data;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, ("V" + std::to_string(load)).c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE *>(&data), &size));
        EXPECT_EQ(static_cast<DWORD>(load), data);
    }
    RegCloseKey(key);
    EXPECT_EQ("ok", storeprobe::integrityOf(root.store()));
}

} // namespace
