// The application title: the module's full path cut at its last ".", then
// what follows the last "\", "/" or ":". And the module calls it rests on.
#include "app.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

struct TitleCase {
    const char *path;
    const char *title;
};

TEST(AppTitle, CutAtLastDotThenAfterLastSeparator)
{
    const TitleCase cases[] = {
        {"C:\\Program Files\\Kestrune\\Vospen.dll", "Vospen"},
        {"/opt/kestrune/Vospen.so", "Vospen"},
        {"/tmp/x/Setup Helper.so", "Setup Helper"},
        {"/tmp/x/Other.v2.so", "Other.v2"},
        {"C:Vospen.dll", "Vospen"},
        {"C:\\Setup/mixed\\Name.dll", "Name"},
        {"/tmp/no-extension/Vospen", "Vospen"},
        // The last "." may lie in a folder name: the cut takes it all the same.
        {"/tmp/setup.d/Vospen", "setup"},
        {"C:\\Kestrune.1\\Vospen", "Kestrune"},
        {"Vospen.dll", "Vospen"},
        {"Vospen", "Vospen"},
        {"/tmp/x/.so", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(VospenTitleFromPath(c.path), c.title);
    }
}

// The program's own path, as the kernel names it.
std::string programPath()
{
    char path[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

TEST(AppTitle, ApplicationObjectTakesItsModulesFileName)
{
    // Linked into this program, the application object's module is the program.
    EXPECT_EQ(VospenTheApp().Module(), GetModuleHandleA(nullptr));
    EXPECT_STREQ(VospenTheApp().Title(), "vospen_title_test");
}

TEST(ModuleFileName, ProgramPathWithWin32CopyRules)
{
    const std::string expected = programPath();
    ASSERT_FALSE(expected.empty());
    char buffer[PATH_MAX];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, sizeof buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);

    // Too small: cut, terminated, the buffer size returned.
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer), expected.substr(0, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(ModuleFileName, HandleThatIsNoModuleFails)
{
    char buffer[64] = "unchanged";
    int onStack = 0;
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(&onStack), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleHandle, FromAnAddressInsideTheModule)
{
    HMODULE module = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&programPath), &module));
    EXPECT_EQ(module, GetModuleHandleA(nullptr));
    // An address inside a shared object names that object, not the program.
    void *sqlite = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sqlite, nullptr) << dlerror();
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   static_cast<LPCSTR>(dlsym(sqlite, "sqlite3_libversion")), &module));
    EXPECT_NE(module, GetModuleHandleA(nullptr));
    char path[PATH_MAX];
    ASSERT_GT(GetModuleFileNameA(module, path, sizeof path), 0u);
    EXPECT_NE(std::strstr(path, "/libsqlite3.so.0"), nullptr) << path;
    EXPECT_EQ(GetModuleHandleA("LIBSQLITE3.SO.0"), module) << "names compare without letter case";
    dlclose(sqlite);
    EXPECT_EQ(GetModuleHandleA("no-such-module.so"), nullptr);
}

} // namespace
