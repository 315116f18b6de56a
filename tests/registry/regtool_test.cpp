// The regtool command, run as a program against the same store that this
// test reads and writes through the registry functions.
#include "common/temp_root.h"

#include "common/registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testcommon::TempRoot;

using Bytes = std::vector<BYTE>;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a pipe to its end.
std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Runs regtool with `args` on the store in `root`, feeding `input`.
ToolRun runTool(const TempRoot &root, const std::vector<std::string> &args, const std::string &input = "")
{
    int in[2], out[2], err[2];
    ToolRun run;
    if (pipe(in) || pipe(out) || pipe(err))
        return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        setenv("W32_ROOT", root.path().c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(REGTOOL_PATH)};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(REGTOOL_PATH, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The tool may end without reading its input: a failed write is fine.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        const ssize_t written = write(in[1], input.data(), input.size());
        (void)written;
    }
    close(in[1]);
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Reads a value through the registry functions; false when missing.
using testcommon::readValue;

class RegtoolTest : public ::testing::Test {
protected:
    TempRoot root;
};

struct AddCase {
    const char *type;
    const char *data;
    DWORD storedType;
    Bytes stored;
    const char *shown; // as query prints it
};

TEST_F(RegtoolTest, AddedValuesRoundTripThroughTheStore)
{
    const AddCase cases[] = {
        {"REG_SZ", "255 0 0", REG_SZ, {'2', '5', '5', ' ', '0', ' ', '0', 0}, "255 0 0"},
        {"REG_EXPAND_SZ", "%SystemRoot%\\x", REG_EXPAND_SZ,
         {'%', 'S', 'y', 's', 't', 'e', 'm', 'R', 'o', 'o', 't', '%', '\\', 'x', 0}, "%SystemRoot%\\x"},
        {"REG_MULTI_SZ", "one\\0two", REG_MULTI_SZ, {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0}, "one\\0two"},
        {"REG_DWORD", "255", REG_DWORD, {0xFF, 0, 0, 0}, "0xff"},
        {"reg_dword", "0x12345678", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, "0x12345678"},
        {"REG_QWORD", "0x100000002", REG_QWORD, {2, 0, 0, 0, 1, 0, 0, 0}, "0x100000002"},
        {"REG_BINARY", "00ff10", REG_BINARY, {0x00, 0xFF, 0x10}, "00FF10"},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = std::string("Value ") + c.type;
        ToolRun add = runTool(root, {"add", "HKCU\\Control Panel\\Colors", "/v", name, "/t", c.type, "/d", c.data, "/f"});
        ASSERT_EQ(0, add.exitCode) << add.err;
        DWORD type = 0;
        Bytes data;
        ASSERT_TRUE(readValue(HKEY_CURRENT_USER, "Control Panel\\Colors", name.c_str(), type, data));
        EXPECT_EQ(c.storedType, type);
        EXPECT_EQ(c.stored, data);

        ToolRun query = runTool(root, {"query", "hkcu\\control panel\\COLORS", "/v", name});
        EXPECT_EQ(0, query.exitCode) << query.err;
        std::string typeName = c.type;
        for (char &ch : typeName)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string line = "    " + name + "    " + typeName + "    " + c.shown + "\n";
        EXPECT_NE(std::string::npos, query.out.find(line)) << query.out;
        EXPECT_EQ(0u, query.out.find("\nHKEY_CURRENT_USER\\")) << query.out;
    }
}

TEST_F(RegtoolTest, QueryListsValuesAndSubkeysWrittenByAnotherProgram)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brelix\\Kestrune\\Sub", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brelix\\Kestrune", 0, KEY_ALL_ACCESS, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE *>("C:\\K"), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>("dflt"), 5));
    const BYTE flag[4] = {0, 0, 0, 0};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Run As A Service", 0, REG_BINARY, flag, 4));
    RegCloseKey(key);

    ToolRun query = runTool(root, {"query", "HKLM\\Software\\Brelix\\Kestrune"});
    ASSERT_EQ(0, query.exitCode) << query.err;
    EXPECT_NE(std::string::npos, query.out.find("    Path    REG_SZ    C:\\K\n")) << query.out;
    EXPECT_NE(std::string::npos, query.out.find("    (Default)    REG_SZ    dflt\n")) << query.out;
    EXPECT_NE(std::string::npos, query.out.find("    Run As A Service    REG_BINARY    00000000\n")) << query.out;
    EXPECT_NE(std::string::npos, query.out.find("HKEY_LOCAL_MACHINE\\Software\\Brelix\\Kestrune\\Sub\n")) << query.out;

    ToolRun recursive = runTool(root, {"query", "HKLM", "/s"});
    ASSERT_EQ(0, recursive.exitCode) << recursive.err;
    EXPECT_NE(std::string::npos, recursive.out.find("    Path    REG_SZ    C:\\K\n")) << recursive.out;
}

TEST_F(RegtoolTest, DeleteValuesAndWholeTrees)
{
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\Software\\X\\Deep\\Er", "/v", "V", "/d", "v", "/f"}).exitCode);
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\Software\\X", "/v", "Top", "/d", "t"}).exitCode);
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\Software\\X", "/ve", "/d", "default"}).exitCode);

    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\Software\\X", "/v", "top", "/f"}).exitCode);
    DWORD type = 0;
    Bytes data;
    EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, "Software\\X", "Top", type, data));
    EXPECT_TRUE(readValue(HKEY_LOCAL_MACHINE, "Software\\X", "", type, data));
    EXPECT_EQ(1, runTool(root, {"delete", "HKLM\\Software\\X", "/v", "Top", "/f"}).exitCode);

    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\Software\\X", "/ve", "/f"}).exitCode);
    EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, "Software\\X", "", type, data));

    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\Software\\X", "/f"}).exitCode);
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key));
    RegCloseKey(key);
    EXPECT_EQ(1, runTool(root, {"query", "HKLM\\Software\\X"}).exitCode);
}

TEST_F(RegtoolTest, ChangesWithoutForceAskFirst)
{
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "old"}).exitCode);
    ToolRun refused = runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "new"}, "n\n");
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.out.find("overwrite")) << refused.out;
    DWORD type = 0;
    Bytes data;
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
    EXPECT_EQ((Bytes{'o', 'l', 'd', 0}), data);
    // No answer at all counts as no.
    EXPECT_EQ(1, runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "new"}).exitCode);

    EXPECT_EQ(0, runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "new"}, "yes\n").exitCode);
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
    EXPECT_EQ((Bytes{'n', 'e', 'w', 0}), data);

    EXPECT_EQ(1, runTool(root, {"delete", "HKLM\\K"}, "no\n").exitCode);
    EXPECT_TRUE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\K"}, "y\n").exitCode);
    EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
}

TEST_F(RegtoolTest, BadCommandsFailAndChangeNothing)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"query"},
        {"frobnicate", "HKLM\\K"},
        {"query", "HKXX\\K"},
        {"query", "HKLM\\Missing"},
        {"query", "HKLM", "/v", "Missing"},
        {"add", "HKLM\\K", "/v", "V", "/t", "REG_NOPE", "/d", "1"},
        {"add", "HKLM\\K", "/v", "V", "/t", "REG_DWORD", "/d", "12x"},
        {"add", "HKLM\\K", "/v", "V", "/t", "REG_DWORD", "/d", "0x100000000"},
        {"add", "HKLM\\K", "/v", "V", "/t", "REG_DWORD", "/d", "-1"},
        {"add", "HKLM\\K", "/v", "V", "/t", "REG_BINARY", "/d", "abc"},
        {"add", "HKLM\\K", "/v", "V", "/t", "REG_BINARY", "/d", "zz"},
        {"add", "HKLM\\K", "/v"},
        {"add", "HKLM\\\\Leading", "/f"},
        {"delete", "HKLM", "/f"},
        {"delete", "HKLM\\Missing", "/f"},
        {"delete", "HKLM\\K", "/v", "V", "/va", "/f"},
    };
    for (const auto &args : bad) {
        std::string line;
        for (const std::string &arg : args)
            line += arg + " ";
        SCOPED_TRACE(line);
        ToolRun run = runTool(root, args);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find("ERROR:")) << run.err;
    }
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key));
}

} // namespace
