// The regtool command, run as a program against the same store that this
// test reads and writes through the registry functions (and, to damage it,
// through SQLite directly).
#include "common/temp_root.h"

#include "common/registry.h"
#include "common/sanitizers.h"
#include "common/paths.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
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

// exitCode stays -1 when the pipes cannot be made or when the tool ends by a signal rather than an
// exit, so a crash or a timeout never looks like the exit 0 or 1 that the tests expect; out and
// err hold what the tool wrote to stdout and stderr.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a pipe to its end, keeping the first 16 MB.
std::string drain(int fd)
{
    // Reading goes on after the cap is reached, so a tool that writes a lot still gets its pipe
    // drained and is never left blocked on a full pipe; only the appending stops.
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        if (text.size() < (16u << 20))
            text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Runs regtool with `args` on the store in `root`, feeding `input`.
ToolRun runTool(const TempRoot &root, const std::vector<std::string> &args, const std::string &input = "")
{
    // The pipes become the tool's stdin (in), stdout (out) and stderr (err); index 0 of each is
    // the read end and index 1 the write end.
    int in[2], out[2], err[2];
    ToolRun run;
    if (pipe(in) || pipe(out) || pipe(err))
        return run;
    const char *const tool = testcommon::builtFile(REGTOOL_PATH); // before the fork: it takes a lock
    const pid_t child = fork();
    // In the child, dup2 puts the pipe ends on descriptors 0, 1 and 2, and then all six originals
    // are closed. Closing in[1] matters most: while any write end of that pipe stays open, the
    // tool's stdin never reaches end of file.
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // The variable is set only in the child, so the tool works on this test's temporary root
        // and the test process's own environment is left as it was.
        setenv("W32_ROOT", root.path().c_str(), 1);
#ifndef TESTCOMMON_ASAN
        // A tool that runs away with memory fails here instead of the machine.
        const rlimit memory{1ul << 30, 1ul << 30};
        // 1ul << 30 is 1 GiB of address space; the limit is left out of ASan builds, whose shadow
        // memory reserves far more address space than that.
        setrlimit(RLIMIT_AS, &memory);
#endif
        // A pending alarm carries over across execv, and the default action of SIGALRM kills the
        // process, so a hung tool ends with exitCode -1.
        alarm(120); // and one that hangs ends, as a guard (the tool takes milliseconds)
        // argv[0] is the tool's path; execv takes non-const pointers but does not write through
        // them, so the const_casts only satisfy its signature.
        std::vector<char *> argv{const_cast<char *>(tool)};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(tool, argv.data());
        // This is reached only when execv fails. _exit skips the test process's atexit handlers
        // and static destructors, which must not run a second time in the child.
        _exit(127);
    }
    // The parent closes the child's ends. Closing out[1] and err[1] is needed so that drain sees
    // end of file once the tool exits; closing in[0] lets a write fail with EPIPE instead of
    // blocking if the tool never reads.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The tool may end without reading its input: a failed write is fine.
    signal(SIGPIPE, SIG_IGN);
    // With empty input nothing is sent, and closing in[1] just below gives the tool end of file at
    // once; ChangesWithoutForceAskFirst counts on that to model no answer.
    if (!input.empty()) {
        const ssize_t written = write(in[1], input.data(), input.size());
        (void)written;
    }
    close(in[1]);
    // stdout is read to its end first, and stderr only after that.
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status is decoded only for a normal exit; a death by signal, whether from the alarm
    // or a crash, maps to -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Reads a value through the registry functions; false when missing.
using testcommon::readValue;

// Each test gets a fresh TempRoot, whose store is shared by the tool runs and the test's own
// registry calls.
class RegtoolTest : public ::testing::Test {
protected:
    TempRoot root;
};

// type and data are passed as /t and /d. storedType and stored are the type and the exact bytes
// expected back through the registry functions, and shown is the data text expected in query
// output.
struct AddCase {
    const char *type;
    const char *data;
    DWORD storedType;
    Bytes stored;
    const char *shown; // as query prints it
};

TEST_F(RegtoolTest, AddedValuesRoundTripThroughTheStore)
{
    // Strings are stored with their terminating NUL. In C++, "one\\0two" is a literal backslash
    // and zero, which the tool treats as its item separator, and the list ends with a double NUL.
    // 255 is stored little-endian as FF 00 00 00 and shown as 0xff. 0x100000002 splits into a low
    // dword of 2 and a high dword of 1. The lowercase "reg_dword" is accepted as a type name.
    const AddCase cases[] = {
        {"REG_SZ", "255 0 0", REG_SZ, {'2', '5', '5', ' ', '0', ' ', '0', 0}, "255 0 0"},
        {"REG_EXPAND_SZ",
         "%SystemRoot%\\x",
         REG_EXPAND_SZ,
         {'%', 'S', 'y', 's', 't', 'e', 'm', 'R', 'o', 'o', 't', '%', '\\', 'x', 0},
         "%SystemRoot%\\x"},
        {"REG_MULTI_SZ", "one\\0two", REG_MULTI_SZ, {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0}, "one\\0two"},
        {"REG_DWORD", "255", REG_DWORD, {0xFF, 0, 0, 0}, "0xff"},
        {"reg_dword", "0x12345678", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, "0x12345678"},
        {"REG_QWORD", "0x100000002", REG_QWORD, {2, 0, 0, 0, 1, 0, 0, 0}, "0x100000002"},
        {"REG_BINARY", "00ff10", REG_BINARY, {0x00, 0xFF, 0x10}, "00FF10"},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.type);
        // Putting the type in the value name gives each case its own value inside the one shared
        // key.
        const std::string name = std::string("Value ") + c.type;
        ToolRun add =
            runTool(root, {"add", "HKCU\\Control Panel\\Colors", "/v", name, "/t", c.type, "/d", c.data, "/f"});
        ASSERT_EQ(0, add.exitCode) << add.err;
        DWORD type = 0;
        Bytes data;
        ASSERT_TRUE(readValue(HKEY_CURRENT_USER, "Control Panel\\Colors", name.c_str(), type, data));
        EXPECT_EQ(c.storedType, type);
        EXPECT_EQ(c.stored, data);

        // The hive and the path are given in different case from the add, so the lookup must
        // ignore case.
        ToolRun query = runTool(root, {"query", "hkcu\\control panel\\COLORS", "/v", name});
        EXPECT_EQ(0, query.exitCode) << query.err;
        // query prints the type name in upper case, so reg_dword is expected to appear as
        // REG_DWORD.
        std::string typeName = c.type;
        for (char &ch : typeName)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string line = "    " + name + "    " + typeName + "    " + c.shown + "\n";
        EXPECT_NE(std::string::npos, query.out.find(line)) << query.out;
        // find must return 0: the output begins with a blank line and the hive's full name, even
        // though the command said HKCU.
        EXPECT_EQ(0u, query.out.find("\nHKEY_CURRENT_USER\\")) << query.out;
    }
}

TEST_F(RegtoolTest, QueryListsValuesAndSubkeysWrittenByAnotherProgram)
{
    HKEY key = nullptr;
    // Creating Sub also creates Brelix and Kestrune above it.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brelix\\Kestrune\\Sub", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brelix\\Kestrune", 0, KEY_ALL_ACCESS, &key));
    // The size 4 leaves out the NUL, while the default value below is written with 5 bytes
    // including it; both are expected to print the same plain text.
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
    // Subkeys of the queried key appear as full-path lines.
    EXPECT_NE(std::string::npos, query.out.find("HKEY_LOCAL_MACHINE\\Software\\Brelix\\Kestrune\\Sub\n")) << query.out;

    // /s from the hive root has to reach the value three levels down.
    ToolRun recursive = runTool(root, {"query", "HKLM", "/s"});
    ASSERT_EQ(0, recursive.exitCode) << recursive.err;
    EXPECT_NE(std::string::npos, recursive.out.find("    Path    REG_SZ    C:\\K\n")) << recursive.out;
}

// The command line and the terminal speak UTF-8, the registry calls ANSI:
// what regtool writes, a program reads under its ANSI names, and the other
// way round; characters that Windows-1252 lacks become '?'.
TEST_F(RegtoolTest, CommandLineAndOutputAreUtf8AndTheRegistryAnsi)
{
    ToolRun add = runTool(
        root, {"add", "HKLM\\Software\\Caf\xC3\xA9", "/v", "Pr\xC3\xA9nom", "/d", "Zo\xC3\xAB \xE2\x82\xAC", "/f"});
    ASSERT_EQ(0, add.exitCode) << add.err;
    DWORD type = 0;
    Bytes data;
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, "Software\\Caf\xE9", "Pr\xE9nom", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // Length 6 is the 5 converted characters plus the terminating NUL: each multi-byte UTF-8
    // character of the argument became a single byte.
    EXPECT_EQ(std::string("Zo\xEB \x80", 6), std::string(data.begin(), data.end()));

    HKEY key = nullptr;
    // The third path part differs from the key made above only in one byte beyond ASCII. The
    // recursive query below shows this subkey under the same key, so the layer matched that name
    // without regard to case.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Caf\xC9\\\x8Aub", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // 3 bytes: two characters and the NUL.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "\x80uro", 0, REG_SZ, reinterpret_cast<const BYTE *>("\xA3\xA5"), 3));
    RegCloseKey(key);
    ToolRun query = runTool(root, {"query", "HKLM\\software\\CAF\xC3\x89", "/s"});
    ASSERT_EQ(0, query.exitCode) << query.err;
    // The key as it was asked for, the subkey as it was made.
    EXPECT_NE(std::string::npos, query.out.find("\nHKEY_LOCAL_MACHINE\\software\\CAF\xC3\x89\n")) << query.out;
    EXPECT_NE(std::string::npos, query.out.find("    Pr\xC3\xA9nom    REG_SZ    Zo\xC3\xAB \xE2\x82\xAC\n"))
        << query.out;
    EXPECT_NE(std::string::npos, query.out.find("\nHKEY_LOCAL_MACHINE\\software\\CAF\xC3\x89\\\xC5\xA0ub\n"))
        << query.out;
    EXPECT_NE(std::string::npos, query.out.find("    \xE2\x82\xACuro    REG_SZ    \xC2\xA3\xC2\xA5\n")) << query.out;

    // The subkey and value names differ in case from how they were made, so deletion also matches
    // case-insensitively after conversion.
    ToolRun remove =
        runTool(root, {"delete", "HKLM\\Software\\caf\xC3\xA9\\\xC5\xA1ub", "/v", "\xE2\x82\xACURO", "/f"});
    ASSERT_EQ(0, remove.exitCode) << remove.err;
    EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, "Software\\Caf\xE9\\\x8Aub", "\x80uro", type, data));
}

// Names and data with characters that Windows-1252 lacks (or bytes that are
// no UTF-8) are refused whole: as '?' they would name another key or value.
TEST_F(RegtoolTest, TextTheRegistryCannotHoldIsRefused)
{
    // The second setup key and value carry the names that '?' substitution would produce, so a
    // refused command that slipped through would show up as a change to them.
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\S\\Keep", "/v", "V", "/d", "kept", "/f"}).exitCode);
    // What a name of five such characters would have become.
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\S\\?????", "/v", "?", "/d", "q", "/f"}).exitCode);
    // Every entry holds text the code page cannot hold: in a key name, a value name, data, a
    // separator, a value to delete, or a key to query. The last entry has a byte 0xFF, which is no
    // valid UTF-8.
    const std::vector<std::vector<std::string>> refused = {
        {"add", "HKLM\\S\\\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB\xD1\x8B", "/f"},
        {"delete", "HKLM\\S\\\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87\xD0\xB8", "/f"},
        {"add", "HKLM\\S\\Keep", "/v", "\xD0\x98\xD0\xBC\xD1\x8F", "/d", "x", "/f"},
        {"add", "HKLM\\S\\Keep", "/v", "V", "/d",
         "\xC4\x89"
         "a",
         "/f"},
        {"add", "HKLM\\S\\Keep", "/v", "V", "/t", "REG_MULTI_SZ", "/s", "\xE2\x86\x92", "/d", "a", "/f"},
        {"delete", "HKLM\\S\\Keep", "/v", "\xE6\x97\xA5", "/f"},
        {"query", "HKLM\\S\\\xD0\x9A"},
        {"add", "HKLM\\S\\Bad\xFF", "/f"},
    };
    for (const auto &args : refused) {
        // Each trace line shows the command's second argument and its last.
        SCOPED_TRACE(args[1] + " " + args.back());
        ToolRun run = runTool(root, args);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find("Windows-1252")) << run.err;
    }
    // Nothing changed: no key made, none deleted, the values as they were.
    HKEY key = nullptr;
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "S", 0, KEY_READ, &key));
    // Only the two setup keys exist: the refused add of a five-character name made nothing.
    EXPECT_EQ((std::vector<std::string>{"?????", "Keep"}), testcommon::subkeyNames(key));
    RegCloseKey(key);
    // The refused delete names five two-byte characters; as five '?' it would have removed this
    // key.
    EXPECT_TRUE(readValue(HKEY_LOCAL_MACHINE, "S\\?????", "?", type, data));
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, "S\\Keep", "V", type, data));
    EXPECT_EQ((Bytes{'k', 'e', 'p', 't', 0}), data);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "S\\Keep", 0, KEY_READ, &key));
    // The refused value name would have been added beside V; only V is there.
    EXPECT_EQ(std::vector<std::string>{"V"}, testcommon::valueNames(key));
    RegCloseKey(key);
}

TEST_F(RegtoolTest, DeleteValuesAndWholeTrees)
{
    // The first add creates X, Deep and Er in one step. The next two run without /f and without
    // input and still succeed, because they make new values and no answer is needed.
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\Software\\X\\Deep\\Er", "/v", "V", "/d", "v", "/f"}).exitCode);
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\Software\\X", "/v", "Top", "/d", "t"}).exitCode);
    // /ve sets the default value, which the registry functions read back under the empty name.
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\Software\\X", "/ve", "/d", "default"}).exitCode);

    // "top" removes "Top", so the value name matches regardless of case.
    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\Software\\X", "/v", "top", "/f"}).exitCode);
    DWORD type = 0;
    Bytes data;
    EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, "Software\\X", "Top", type, data));
    EXPECT_TRUE(readValue(HKEY_LOCAL_MACHINE, "Software\\X", "", type, data));
    // A second delete of the same value fails with exit 1.
    EXPECT_EQ(1, runTool(root, {"delete", "HKLM\\Software\\X", "/v", "Top", "/f"}).exitCode);

    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\Software\\X", "/ve", "/f"}).exitCode);
    EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, "Software\\X", "", type, data));

    // Deleting without /v removes X and everything below it; its parent Software is kept.
    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\Software\\X", "/f"}).exitCode);
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key));
    RegCloseKey(key);
    EXPECT_EQ(1, runTool(root, {"query", "HKLM\\Software\\X"}).exitCode);
}

TEST_F(RegtoolTest, ChangesWithoutForceAskFirst)
{
    // A new value needs no confirmation.
    ASSERT_EQ(0, runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "old"}).exitCode);
    // The answer "n" refuses: exit 1, the prompt on stdout mentions overwrite, and the old bytes
    // stay.
    ToolRun refused = runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "new"}, "n\n");
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.out.find("overwrite")) << refused.out;
    DWORD type = 0;
    Bytes data;
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
    EXPECT_EQ((Bytes{'o', 'l', 'd', 0}), data);
    // No answer at all counts as no.
    EXPECT_EQ(1, runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "new"}).exitCode);

    // "yes" is taken as consent, just as "y" is below.
    EXPECT_EQ(0, runTool(root, {"add", "HKLM\\K", "/v", "V", "/d", "new"}, "yes\n").exitCode);
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
    EXPECT_EQ((Bytes{'n', 'e', 'w', 0}), data);

    // Deleting a key without /f asks as well.
    EXPECT_EQ(1, runTool(root, {"delete", "HKLM\\K"}, "no\n").exitCode);
    EXPECT_TRUE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\K"}, "y\n").exitCode);
    EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, "K", "V", type, data));
}

TEST_F(RegtoolTest, BadCommandsFailAndChangeNothing)
{
    // The list covers: no arguments, a missing key argument, an unknown command or hive, a missing
    // key or value, an unknown type, numbers that are malformed, too large or negative, binary
    // data with an odd digit count or a non-hex digit, /v without a name, an empty path part,
    // deleting a hive, deleting a missing key, and /v together with /va.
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
    // Several adds targeted K and all failed; K not existing shows that the arguments are checked
    // before any key is made.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key));
}

// The bytes a number is stored as: `size` bytes, least significant first.
Bytes littleEndian(uint64_t value, size_t size)
{
    // Each step shifts the value right by 8*i bits and keeps the low byte, for example 0x12345678
    // with size 4 gives 78 56 34 12.
    Bytes bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    return bytes;
}

// value is checked only when accepted is true.
struct NumberCase {
    const char *type;
    const char *data; // null: no /d
    bool accepted;
    uint64_t value;
};

// Numbers are decimal digits, or 0x and hex digits, within the type's range:
// nothing else, and leading zeros do not make octal.
TEST_F(RegtoolTest, NumbersAreDecimalOrHexDigitsInRange)
{
    // "012" must store 12, not octal 10. Leaving out /d stores 0. 0x00000000FFFFFFFF passes even
    // with 16 digits because the value fits. 4294967296 is 2^32, one past the REG_DWORD range.
    const NumberCase cases[] = {
        {"REG_DWORD", "0", true, 0},
        {"REG_DWORD", "012", true, 12},
        {"REG_DWORD", "09", true, 9},
        {"REG_DWORD", "4294967295", true, 0xFFFFFFFF},
        {"REG_DWORD", "0x0", true, 0},
        {"REG_DWORD", "0XfF", true, 255},
        {"REG_DWORD", "0x00000000FFFFFFFF", true, 0xFFFFFFFF},
        {"REG_DWORD", nullptr, true, 0},
        {"REG_QWORD", "18446744073709551615", true, UINT64_MAX},
        {"REG_QWORD", "0xFFFFFFFFFFFFFFFF", true, UINT64_MAX},
        {"REG_QWORD", "007", true, 7},
        {"REG_DWORD", "", false, 0},
        {"REG_DWORD", " 12", false, 0},
        {"REG_DWORD", "12 ", false, 0},
        {"REG_DWORD", "+12", false, 0},
        {"REG_DWORD", "-0", false, 0},
        {"REG_DWORD", "0x", false, 0},
        {"REG_DWORD", "0x-1", false, 0},
        {"REG_DWORD", "0x+1", false, 0},
        {"REG_DWORD", "0x 1", false, 0},
        {"REG_DWORD", "1e3", false, 0},
        {"REG_DWORD", "0b1", false, 0},
        {"REG_DWORD", "12x", false, 0},
        {"REG_DWORD", "4294967296", false, 0},
        {"REG_DWORD", "0x100000000", false, 0},
        {"REG_DWORD", "99999999999999999999999", false, 0},
        {"REG_QWORD", "18446744073709551616", false, 0},
        {"REG_QWORD", "0x10000000000000000", false, 0},
        {"REG_QWORD", "0xg", false, 0},
    };
    for (const NumberCase &c : cases) {
        // The name holds the quoted data, or "(none)", for example REG_DWORD "012", so each case
        // writes its own value.
        const std::string name = std::string(c.type) + " " + (c.data ? "\"" + std::string(c.data) + "\"" : "(none)");
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"add", "HKLM\\Numbers", "/v", name, "/t", c.type, "/f"};
        if (c.data) {
            args.push_back("/d");
            args.push_back(c.data);
        }
        const ToolRun run = runTool(root, args);
        DWORD type = 0;
        Bytes data;
        // The read happens in either case, so a refused case that still stored something fails.
        const bool stored = readValue(HKEY_LOCAL_MACHINE, "Numbers", name.c_str(), type, data);
        if (c.accepted) {
            EXPECT_EQ(0, run.exitCode) << run.err;
            ASSERT_TRUE(stored);
            // The stored width is 4 bytes for REG_DWORD and 8 for REG_QWORD.
            EXPECT_EQ(littleEndian(c.value, std::string(c.type) == "REG_DWORD" ? 4 : 8), data);
        } else {
            EXPECT_EQ(1, run.exitCode);
            EXPECT_NE(std::string::npos, run.err.find("ERROR:")) << run.err;
            EXPECT_FALSE(stored);
        }
    }
}

struct MultiCase {
    const char *data;
    const char *separator; // null: the default "\0"
    bool accepted;
    Bytes stored;
};

// A REG_MULTI_SZ item cannot be empty (an empty one would end the list):
// such data is refused; one separator at the very end only ends the list.
TEST_F(RegtoolTest, MultiStringItemsAreNeverEmpty)
{
    // "a\\0" stores a, NUL, NUL: a separator at the end only closes the list. Empty data stores
    // one NUL. With "," as the separator, "\\0" is plain text. Separators that are doubled,
    // leading or alone would make an empty item and are refused.
    const MultiCase cases[] = {
        {"a\\0b", nullptr, true, {'a', 0, 'b', 0, 0}},
        {"a\\0", nullptr, true, {'a', 0, 0}},
        {"", nullptr, true, {0}},
        {"a,b,", ",", true, {'a', 0, 'b', 0, 0}},
        {"a\\0b", ",", true, {'a', '\\', '0', 'b', 0, 0}},
        {"a\\0\\0b", nullptr, false, {}},
        {"\\0a", nullptr, false, {}},
        {"\\0", nullptr, false, {}},
        {"a\\0\\0", nullptr, false, {}},
        {"a,,b", ",", false, {}},
    };
    for (const MultiCase &c : cases) {
        // For example, the name reads "a,b," split at , so each case gets its own value.
        const std::string name = std::string("\"") + c.data + "\" split at " + (c.separator ? c.separator : "\\0");
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"add", "HKLM\\Multi", "/v", name, "/t", "REG_MULTI_SZ", "/d", c.data, "/f"};
        if (c.separator) {
            args.push_back("/s");
            args.push_back(c.separator);
        }
        const ToolRun run = runTool(root, args);
        DWORD type = 0;
        Bytes data;
        const bool stored = readValue(HKEY_LOCAL_MACHINE, "Multi", name.c_str(), type, data);
        if (c.accepted) {
            EXPECT_EQ(0, run.exitCode) << run.err;
            EXPECT_TRUE(stored);
            EXPECT_EQ(c.stored, data);
        } else {
            EXPECT_EQ(1, run.exitCode);
            EXPECT_NE(std::string::npos, run.err.find("ERROR:")) << run.err;
            EXPECT_FALSE(stored);
        }
    }
}

// Runs SQL on the store file directly, as damage from outside would; the
// first integer of its result.
sqlite3_int64 onStore(const TempRoot &root, const std::string &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_int64 result = -1;
    // Without SQLITE_OPEN_CREATE the open fails when the store does not exist yet. The busy
    // timeout waits up to 10 s for a lock held by the layer.
    if (sqlite3_open_v2(root.store().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            // Only the first step runs. A row gives its first column, a statement with no rows
            // (INSERT, UPDATE) gives 0, and any failure leaves -1, so ASSERT_EQ(0, ...) means the
            // change went through.
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW)
                result = sqlite3_column_int64(stmt, 0);
            else if (rc == SQLITE_DONE)
                result = 0;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// The store row of key `path` below HKLM (made when missing).
sqlite3_int64 rowOf(const TempRoot &root, const char *path)
{
    // Creating the key through the API makes sure its row exists. The lookup then goes by the last
    // path part alone, and max(id) takes the newest row of that name. Software\Loop\A\B is looked
    // up as 'B'; a missing row gives NULL, which reads as 0.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return -1;
    RegCloseKey(key);
    std::string name = path;
    name = name.substr(name.rfind('\\') + 1);
    return onStore(root, "SELECT max(id) FROM keys WHERE name = '" + name + "'");
}

// Lines of `text` that begin with `prefix`.
size_t linesStartingWith(const std::string &text, const std::string &prefix)
{
    size_t count = 0;
    // Each line start is checked once, including a last line with no newline; compare clips at the
    // end of the text.
    for (size_t at = 0; at < text.size();) {
        count += text.compare(at, prefix.size(), prefix) == 0;
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

// Trees as deep as Win32 allows are listed and deleted whole; a damaged store
// (a chain deeper than that, or keys in a loop) makes listing and deletion
// stop with an error, without a crash and without deleting anything.
TEST_F(RegtoolTest, DeepAndDamagedTreesAreListedAndDeletedSafely)
{
    // 512 levels below HKLM: the deepest tree Win32 allows.
    std::string deep = "Software\\Deep";
    // "Software\Deep" is two levels and the loop adds 510, for 512 in all.
    for (int level = 2; level < 512; ++level)
        deep += "\\k";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    ToolRun listing = runTool(root, {"query", "HKLM\\Software\\Deep", "/s"});
    EXPECT_EQ(0, listing.exitCode) << listing.err;
    // The listing shows keys from Deep (level 2) to level 512, so 511 headings.
    EXPECT_EQ(511u, linesStartingWith(listing.out, "HKEY_LOCAL_MACHINE\\Software\\Deep"));
    EXPECT_EQ(0, runTool(root, {"delete", "HKLM\\Software\\Deep", "/f"}).exitCode);
    EXPECT_FALSE(testcommon::keyExists(HKEY_LOCAL_MACHINE, "Software\\Deep"));

    // A chain of 3000 levels, written into the store behind the layer's back.
    const sqlite3_int64 chain = rowOf(root, "Software\\Chain");
    ASSERT_GT(chain, 0);
    // The CTE yields i from 1 to 2998, which become ids 100001 to 102998. Row 1 hangs under Chain,
    // and each later row's parent 99999 + i is the row before it: with Software and Chain that
    // makes 3000 levels.
    ASSERT_EQ(0, onStore(root, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2998) "
                               "INSERT INTO keys(id, parent, name) SELECT 100000 + i, CASE i WHEN 1 THEN " +
                                   std::to_string(chain) + " ELSE 99999 + i END, 'k' FROM c"));
    // Keys in a loop: the root row made a child of a key below it.
    ASSERT_GT(rowOf(root, "Software\\Loop\\A\\Leaf"), 0);
    const sqlite3_int64 loopEnd = rowOf(root, "Software\\Loop\\A\\B");
    ASSERT_GT(loopEnd, 0);
    // Row 3 becomes a child of B, so walking down from the root passes through Loop, A and B and
    // comes back to it.
    ASSERT_EQ(0, onStore(root, "UPDATE keys SET parent = " + std::to_string(loopEnd) + " WHERE id = 3"));
    // The count taken here is compared after the deletes, to show that none of them removed a row.
    const sqlite3_int64 keysBefore = onStore(root, "SELECT count(*) FROM keys");

    // The listing of HKLM meets the loop too, because the loop runs through the hive root.
    const std::vector<std::vector<std::string>> commands = {
        {"query", "HKLM\\Software\\Chain", "/s"},  {"query", "HKLM\\Software\\Loop", "/s"},  {"query", "HKLM", "/s"},
        {"delete", "HKLM\\Software\\Chain", "/f"}, {"delete", "HKLM\\Software\\Loop", "/f"},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        const ToolRun run = runTool(root, command);
        EXPECT_EQ(1, run.exitCode); // an exit, not a signal
        EXPECT_NE(std::string::npos, run.err.find("corrupt")) << run.err;
    }
    // Listing went down to the deepest level Win32 allows, and no further.
    std::string deepest = "HKEY_LOCAL_MACHINE\\Software\\Chain";
    // Software and Chain are levels 1 and 2, and the loop adds levels 3 to 512, giving the heading
    // of level 512.
    for (int level = 3; level <= 512; ++level)
        deepest += "\\k";
    const ToolRun chainListing = runTool(root, {"query", "HKLM\\Software\\Chain", "/s"});
    // The prefix also matches any deeper heading, so exactly one match means nothing below level
    // 512 was printed.
    EXPECT_EQ(1u, linesStartingWith(chainListing.out, deepest));
    EXPECT_EQ(0u, linesStartingWith(chainListing.out, deepest + "\\k"));
    EXPECT_EQ(keysBefore, onStore(root, "SELECT count(*) FROM keys"));
    // Leaf, below the loop, survived the refused delete of Loop.
    EXPECT_TRUE(testcommon::keyExists(HKEY_LOCAL_MACHINE, "Software\\Loop\\A\\Leaf"));
}

// A store of the older layer (ANSI bytes) with two subkeys that differ in
// the case of a letter beyond ASCII: the first command converts it, lists
// both (the later one renamed), and says so in the +reg trace.
TEST_F(RegtoolTest, OlderStoreNamesThatBecomeOneAreKeptAndTraced)
{
    // The store is written by hand in the older layout. COLLATE NOCASE folds only ASCII letters,
    // so the two one-byte names cast from the blobs are separate rows under Old. Rows 1 to 4 are
    // the hive roots with parent 0, and each value holds one letter and a NUL.
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(root.store().c_str(), &db));
    const int rc = sqlite3_exec(
        db,
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
        "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
        " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));"
        "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'),"
        " (3, 0, 'HKEY_LOCAL_MACHINE'), (4, 0, 'HKEY_USERS'), (10, 3, 'Old'),"
        " (11, 10, CAST(X'E9' AS TEXT)), (12, 10, CAST(X'C9' AS TEXT));"
        "INSERT INTO vals(key, name, type, data) VALUES(11, 'V', 1, X'6100'), (12, 'V', 1, X'6200');",
        nullptr, nullptr, nullptr);
    // The handle is closed before rc is checked, so a failed ASSERT does not leave it open.
    sqlite3_close(db);
    ASSERT_EQ(SQLITE_OK, rc);
    // The child inherits this variable through fork. It is removed again so that later tool runs
    // are not traced.
    setenv("W32_DEBUG", "+reg", 1);
    ToolRun query = runTool(root, {"query", "HKLM\\Old", "/s"});
    unsetenv("W32_DEBUG");
    ASSERT_EQ(0, query.exitCode) << query.err;
    // Row 11 keeps its name, converted to UTF-8. Row 12, which now collides with it, is listed
    // with " (2)" appended, and both keep their values.
    EXPECT_NE(std::string::npos, query.out.find("HKEY_LOCAL_MACHINE\\Old\\\xC3\xA9\n    V    REG_SZ    a\n"))
        << query.out;
    EXPECT_NE(std::string::npos, query.out.find("HKEY_LOCAL_MACHINE\\Old\\\xC3\x89 (2)\n    V    REG_SZ    b\n"))
        << query.out;
    EXPECT_NE(std::string::npos, query.err.find("older store: key")) << query.err;
    EXPECT_NE(std::string::npos, query.err.find(" (2)")) << query.err;
}

} // namespace
