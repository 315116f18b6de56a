// The registry's store file: two processes sharing it, flushing to the file,
// and stores that are corrupt or cannot be made.
#include "common/temp_root.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using testcommon::TempRoot;

HKEY createKey(HKEY parent, const char *path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

std::string valueName(int writer, int index)
{
    return "W" + std::to_string(writer) + "-" + std::to_string(index);
}

// The 4 bytes writer `writer` stores as its value `index`.
DWORD valueData(int writer, int index)
{
    return static_cast<DWORD>(writer * 100000 + index);
}

// True when `name` holds `expected` as a REG_DWORD.
bool holds(HKEY key, const std::string &name, DWORD expected)
{
    DWORD type = 0, data = 0, size = sizeof data;
    return RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&data), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == 4 && data == expected;
}

constexpr int kWriters = 2;
constexpr int kValuesPerWriter = 60;

// One writer process: writes its values and subkeys, checks each at once,
// then waits for the other writer's values and checks them all. Its exit
// code names the first thing that went wrong.
int runWriter(int writer)
{
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Shared");
    if (!key)
        return 2;
    for (int i = 0; i < kValuesPerWriter; ++i) {
        const DWORD data = valueData(writer, i);
        if (RegSetValueExA(key, valueName(writer, i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data),
                           sizeof data) != ERROR_SUCCESS)
            return 3;
        if (!holds(key, valueName(writer, i), data))
            return 4;
        const std::string child = "Sub\\W" + std::to_string(writer) + "\\" + std::to_string(i % 7);
        HKEY sub = createKey(key, child.c_str());
        if (!sub)
            return 5;
        RegCloseKey(sub);
    }
    // The other process's writes become visible here; it may not be done yet.
    const int other = 1 - writer;
    const std::string last = valueName(other, kValuesPerWriter - 1);
    for (int attempt = 0; !holds(key, last, valueData(other, kValuesPerWriter - 1)); ++attempt) {
        if (attempt > 3000)
            return 6;
        usleep(10000);
    }
    for (int i = 0; i < kValuesPerWriter; ++i)
        if (!holds(key, valueName(other, i), valueData(other, i)))
            return 7;
    RegFlushKey(key);
    RegCloseKey(key);
    return 0;
}

std::string integrityOf(const std::string &file)
{
    sqlite3 *db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

TEST(RegistryStore, TwoProcessesWriteAtOnceAndSeeEachOthersWrites)
{
    TempRoot root;
    // The parent uses the store first, so the writers inherit an open store.
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Shared");
    ASSERT_NE(nullptr, key);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Parent", 0, REG_SZ, reinterpret_cast<const BYTE *>("p"), 2));

    pid_t children[kWriters];
    for (int writer = 0; writer < kWriters; ++writer) {
        children[writer] = fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0)
            _exit(runWriter(writer));
    }
    for (int writer = 0; writer < kWriters; ++writer) {
        int status = 0;
        ASSERT_EQ(children[writer], waitpid(children[writer], &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "writer " << writer;
    }

    // Everything both wrote is there, seen through the handle opened before.
    for (int writer = 0; writer < kWriters; ++writer)
        for (int i = 0; i < kValuesPerWriter; ++i)
            EXPECT_TRUE(holds(key, valueName(writer, i), valueData(writer, i))) << valueName(writer, i);
    HKEY sub = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key, "Sub\\W1\\6", 0, KEY_READ, &sub));
    RegCloseKey(sub);
    RegCloseKey(key);
    EXPECT_EQ("ok", integrityOf(root.store()));
}

TEST(RegistryStore, ChildKeepsWritingWhenTheParentLetsGoOfTheStore)
{
    TempRoot root;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Forked");
    ASSERT_NE(nullptr, key);
    const DWORD before = 1;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, "Before", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&before), 4));
    int toChild[2], toParent[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(toParent));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The handle opened before the fork serves the child too.
        char signal = 0;
        const DWORD a = 2, b = 3;
        if (RegSetValueExA(key, "A", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&a), 4) != ERROR_SUCCESS)
            _exit(2);
        if (write(toParent[1], "1", 1) != 1 || read(toChild[0], &signal, 1) != 1)
            _exit(3);
        if (RegSetValueExA(key, "B", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&b), 4) != ERROR_SUCCESS)
            _exit(4);
        _exit(holds(key, "A", a) && holds(key, "B", b) && holds(key, "Before", before) ? 0 : 5);
    }
    char signal = 0;
    ASSERT_EQ(1, read(toParent[0], &signal, 1));
    {
        // The parent moves to another root and so closes its store while the
        // child still writes to it.
        TempRoot elsewhere;
        EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(HKEY_LOCAL_MACHINE));
    }
    w32testSetRoot(root.path().c_str());
    ASSERT_EQ(1, write(toChild[1], "2", 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);

    key = createKey(HKEY_LOCAL_MACHINE, "Forked");
    EXPECT_TRUE(holds(key, "Before", 1));
    EXPECT_TRUE(holds(key, "A", 2));
    EXPECT_TRUE(holds(key, "B", 3));
    RegCloseKey(key);
    EXPECT_EQ("ok", integrityOf(root.store()));
}

TEST(RegistryStore, ThreadsOfOneProcessShareHandlesAndStore)
{
    TempRoot root;
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                // Each round opens and closes its own handle, so the handle
                // table grows and reuses slots under every thread at once.
                HKEY key = createKey(HKEY_LOCAL_MACHINE, ("Threads\\T" + std::to_string(t)).c_str());
                const DWORD data = valueData(t, i);
                if (!key ||
                    RegSetValueExA(key, valueName(t, i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data),
                                   4) != ERROR_SUCCESS ||
                    !holds(key, valueName(t, i), data) || RegCloseKey(key) != ERROR_SUCCESS)
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    for (int t = 0; t < kThreads; ++t) {
        HKEY key = createKey(HKEY_LOCAL_MACHINE, ("Threads\\T" + std::to_string(t)).c_str());
        for (int i = 0; i < kRounds; ++i)
            EXPECT_TRUE(holds(key, valueName(t, i), valueData(t, i)));
        RegCloseKey(key);
    }
}

// Reads value `name` from a copy of the store file alone (without its
// write-ahead log), as a crash right now would leave it.
std::string valueInFileAlone(const TempRoot &root, const char *name)
{
    const std::string copy = root.path() + "/copy.db";
    std::filesystem::remove(copy);
    std::filesystem::remove(copy + "-wal");
    std::filesystem::copy_file(root.store(), copy);
    sqlite3 *db = nullptr;
    std::string data = "(none)";
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT data FROM vals WHERE name = ?", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                data.assign(static_cast<const char *>(sqlite3_column_blob(stmt, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return data;
}

TEST(RegistryStore, FlushPutsTheKeysDataIntoTheStoreFile)
{
    TempRoot root;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Software\\Brelix\\Kestrune");
    ASSERT_NE(nullptr, key);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE *>("C:\\K"), 4));
    // Committed, but so far only in the log beside the file.
    EXPECT_EQ("(none)", valueInFileAlone(root, "Path"));
    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    EXPECT_EQ("C:\\K", valueInFileAlone(root, "Path"));
    RegCloseKey(key);
}

TEST(RegistryStore, CorruptStoreGivesErrorsAndIsLeftAsItWas)
{
    TempRoot root;
    std::string garbage(8192, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>("not a database "[i % 15]);
    std::ofstream(root.store(), std::ios::binary) << garbage;

    HKEY key = reinterpret_cast<HKEY>(0x1);
    DWORD size = 0, disposition = 0;
    BYTE data[4] = {1, 2, 3, 4};
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(ERROR_BADDB, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, &disposition));
    EXPECT_EQ(ERROR_BADDB, RegSetValueExA(HKEY_LOCAL_MACHINE, "V", 0, REG_BINARY, data, 4));
    EXPECT_EQ(ERROR_BADDB, RegQueryValueExA(HKEY_LOCAL_MACHINE, "V", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_BADDB, RegDeleteValueA(HKEY_LOCAL_MACHINE, "V"));
    EXPECT_EQ(ERROR_BADDB, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software"));
    EXPECT_EQ(ERROR_BADDB, RegFlushKey(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));

    std::ifstream in(root.store(), std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(garbage, after);

    // Once the file is replaced, the store works again without a restart.
    std::filesystem::remove(root.store());
    key = createKey(HKEY_LOCAL_MACHINE, "Software");
    EXPECT_NE(nullptr, key);
    RegCloseKey(key);
}

TEST(RegistryStore, RootThatCannotBeMadeGivesErrors)
{
    TempRoot root;
    const std::string blocker = root.path() + "/a-file";
    std::ofstream(blocker) << "in the way";
    const std::string impossible = blocker + "/root";
    w32testSetRoot(impossible.c_str());

    HKEY key = nullptr;
    DWORD size = 0;
    EXPECT_EQ(ERROR_CANTOPEN, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                                              nullptr, &key, nullptr));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(ERROR_CANTOPEN, RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_CANTOPEN, RegQueryValueExA(HKEY_LOCAL_MACHINE, "V", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_CANTOPEN, RegSetValueExA(HKEY_LOCAL_MACHINE, "V", 0, REG_BINARY, nullptr, 0));
    EXPECT_EQ(ERROR_CANTOPEN, RegFlushKey(HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(std::filesystem::exists(impossible));
}

} // namespace
