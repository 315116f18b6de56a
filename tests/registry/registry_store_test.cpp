// The registry's store file: processes sharing it (from its first use on),
// forks, flushing to the file, stores that are corrupt, read-only or cannot
// be made, and the modes and place of the files the layer makes.
#include "common/process.h"
#include "common/temp_root.h"
#include "store_probe.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

using storeprobe::integrityOf;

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

// The bytes of value `index` of the test below: a few, or several pages.
std::vector<BYTE> bytesOfValue(int index)
{
    std::vector<BYTE> bytes(4 + static_cast<size_t>(index % 3) * 2500);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(index * 7 + i);
    return bytes;
}

// A write is another process's to read as soon as its call has returned:
// the other reads it at once, never trying again, whether it filled part of
// a page or several.
TEST(RegistryStore, AnotherProcessReadsAWriteAsSoonAsItsCallReturns)
{
    TempRoot root;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "AtOnce");
    ASSERT_NE(nullptr, key);
    constexpr int kWrites = 150;
    int toReader[2], toWriter[2];
    ASSERT_EQ(0, pipe(toReader));
    ASSERT_EQ(0, pipe(toWriter));
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Answers each index it is told with 1 when that value reads whole,
        // until the writer's end of the pipe closes.
        close(toReader[1]);
        int index = 0;
        while (read(toReader[0], &index, sizeof index) == sizeof index) {
            std::vector<BYTE> data(8000);
            DWORD type = 0, size = static_cast<DWORD>(data.size());
            const bool whole = RegQueryValueExA(key, ("V" + std::to_string(index)).c_str(), nullptr, &type, data.data(),
                                                &size) == ERROR_SUCCESS &&
                               type == REG_BINARY && (data.resize(size), data == bytesOfValue(index));
            const char answer = whole ? 1 : 0;
            if (write(toWriter[1], &answer, 1) != 1)
                _exit(2);
        }
        _exit(0);
    }
    close(toReader[0]); // a reader that died ends the writer's reads
    close(toWriter[1]);
    const auto pipeBefore = signal(SIGPIPE, SIG_IGN); // and fails its writes
    for (int index = 0; index < kWrites; ++index) {
        const std::vector<BYTE> bytes = bytesOfValue(index);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, ("V" + std::to_string(index)).c_str(), 0, REG_BINARY, bytes.data(),
                                                static_cast<DWORD>(bytes.size())));
        char answer = 0;
        ASSERT_EQ(static_cast<ssize_t>(sizeof index), write(toReader[1], &index, sizeof index));
        ASSERT_EQ(1, read(toWriter[0], &answer, 1));
        EXPECT_EQ(1, answer) << "value " << index;
    }
    close(toReader[1]);
    int status = 0;
    ASSERT_EQ(reader, waitpid(reader, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(toWriter[0]);
    signal(SIGPIPE, pipeBefore);
    RegCloseKey(key);
    EXPECT_EQ("ok", integrityOf(root.store()));
}

// Processes that use a root whose store does not exist yet all at once:
// one of them makes the store, every one's write must land.
TEST(RegistryStore, ProcessesRacingOnAFreshRootAllWrite)
{
    constexpr int kRounds = 150, kRacers = 12;
    // In memory where there is such a folder: the race is about locks, and
    // syncing to a disk would only slow each round down.
    const char *tmpdirBefore = std::getenv("TMPDIR");
    const std::string keep = tmpdirBefore ? tmpdirBefore : "";
    if (std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempRoot root;
        int gate[2];
        ASSERT_EQ(0, pipe(gate));
        std::vector<pid_t> racers;
        for (int racer = 0; racer < kRacers; ++racer) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(gate[1]);
                char none;
                (void)!read(gate[0], &none, 1); // all start when the gate closes
                HKEY key = createKey(HKEY_LOCAL_MACHINE, "Race");
                if (!key)
                    _exit(2);
                const DWORD data = valueData(racer, round);
                const LONG error = RegSetValueExA(key, valueName(racer, round).c_str(), 0, REG_DWORD,
                                                  reinterpret_cast<const BYTE *>(&data), sizeof data);
                _exit(error == ERROR_SUCCESS ? 0 : 3);
            }
            racers.push_back(child);
        }
        close(gate[0]);
        close(gate[1]);
        for (pid_t child : racers) {
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        HKEY key = createKey(HKEY_LOCAL_MACHINE, "Race");
        ASSERT_NE(nullptr, key);
        for (int racer = 0; racer < kRacers; ++racer)
            EXPECT_TRUE(holds(key, valueName(racer, round), valueData(racer, round))) << valueName(racer, round);
        RegCloseKey(key);
        if (HasFailure())
            break;
    }
    if (tmpdirBefore)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(RegistryStore, ChildKeepsWritingWhenTheParentLetsGoOfTheStore)
{
    TempRoot root;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Forked");
    ASSERT_NE(nullptr, key);
    const DWORD before = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Before", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&before), 4));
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
    EXPECT_EQ(ERROR_BADDB, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           &disposition));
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
    EXPECT_EQ(ERROR_CANTOPEN,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(ERROR_CANTOPEN, RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_CANTOPEN, RegQueryValueExA(HKEY_LOCAL_MACHINE, "V", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_CANTOPEN, RegSetValueExA(HKEY_LOCAL_MACHINE, "V", 0, REG_BINARY, nullptr, 0));
    EXPECT_EQ(ERROR_CANTOPEN, RegFlushKey(HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(std::filesystem::exists(impossible));
}

// What each call gives a user who may read the store but not write it: one
// "call result" line each.
std::string readOnlyReport()
{
    std::ostringstream out;
    HKEY key = nullptr;
    out << "open for reading " << RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brelix", 0, KEY_READ, &key) << "\n";
    DWORD type = 0, data = 0, size = sizeof data;
    out << "query " << RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<BYTE *>(&data), &size) << " "
        << data << "\n";
    char name[64] = "";
    DWORD nameSize = sizeof name;
    out << "enumerate " << RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr) << " " << name
        << "\n";
    out << "flush " << RegFlushKey(key) << "\n";
    RegCloseKey(key);
    HKEY other = nullptr;
    out << "open for writing " << RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brelix", 0, KEY_ALL_ACCESS, &other)
        << "\n";
    out << "create "
        << RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_READ, nullptr, &other, nullptr)
        << "\n";
    out << "set " << RegSetValueExA(HKEY_LOCAL_MACHINE, "Top", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data), 4)
        << "\n";
    out << "delete value " << RegDeleteValueA(HKEY_LOCAL_MACHINE, "Top") << "\n";
    out << "delete key " << RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Brelix\\Sub") << "\n";
    return out.str();
}

struct ReadOnlyCase {
    const char *what;
    bool folderWritable; // the reader may make files beside the store
    bool writerOpen;     // the owner holds the store open (its log is there)
    bool logReadable;    // the reader may read the log and shared memory
    const char *expected;
};

// A store its user may read but not write: reads work, writes are refused
// as Win32 refuses a user without the right, and the store is unchanged.
// A reader who cannot read the log of commits that the main file lacks is
// refused as a user without the right, never given the older data. Root
// passes every file mode, so as root the reader takes the ids of an
// unprivileged user; otherwise the modes alone make it read-only.
TEST(RegistryStore, StoreTheUserCannotWriteIsReadOnly)
{
    const bool asRoot = geteuid() == 0;
    const char *readable = "open for reading 0\nquery 0 42\nenumerate 0 Sub\nflush 0\n"
                           "open for writing 5\ncreate 5\nset 5\ndelete value 5\ndelete key 5\n";
    const char *denied = "open for reading 5\nquery 6 0\nenumerate 6 \nflush 6\n"
                         "open for writing 5\ncreate 5\nset 5\ndelete value 5\ndelete key 5\n";
    const ReadOnlyCase cases[] = {
        {"folder not writable, no writer", false, false, true, readable},
        {"folder writable", true, false, true, readable},
        {"a writer holds the store open", false, true, true, readable},
        {"a writer holds the store open, its log the owner's alone", false, true, false, denied},
        {"its log the owner's alone, folder writable", true, true, false, denied},
    };
    for (const ReadOnlyCase &c : cases) {
        if (!c.logReadable && !asRoot)
            continue; // the owner's own modes cannot keep the owner out
        SCOPED_TRACE(c.what);
        TempRoot root;
        HKEY key = createKey(HKEY_LOCAL_MACHINE, "Software\\Brelix\\Sub");
        ASSERT_NE(nullptr, key);
        RegCloseKey(key);
        key = createKey(HKEY_LOCAL_MACHINE, "Software\\Brelix");
        const DWORD count = 42, older = 41;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(HKEY_LOCAL_MACHINE, "Top", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&count), 4));
        // With a writer, the file holds an older count, the log the new one.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Count", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE *>(c.writerOpen ? &older : &count), 4));
        RegCloseKey(key);
        {
            TempRoot elsewhere; // the owner lets go of the store: its log goes
            ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(HKEY_LOCAL_MACHINE));
        }
        ASSERT_FALSE(std::filesystem::exists(root.store() + "-wal"));
        ASSERT_EQ(0, chmod(root.store().c_str(), 0644)); // the log and shared memory take this mode
        w32testSetRoot(root.path().c_str());
        if (c.writerOpen) {
            // The owner opens the store again; what it writes now is in the log alone.
            key = createKey(HKEY_LOCAL_MACHINE, "Software\\Brelix");
            ASSERT_EQ(ERROR_SUCCESS,
                      RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&count), 4));
            RegCloseKey(key);
            ASSERT_TRUE(std::filesystem::exists(root.store() + "-wal"));
        }
        if (!c.logReadable) {
            ASSERT_EQ(0, chmod((root.store() + "-wal").c_str(), 0600));
            ASSERT_EQ(0, chmod((root.store() + "-shm").c_str(), 0600));
        }
        if (!asRoot) {
            ASSERT_EQ(0, chmod(root.store().c_str(), 0444));
        }
        ASSERT_EQ(0, chmod(root.path().c_str(), c.folderWritable ? (asRoot ? 0777 : 0755) : (asRoot ? 0755 : 0555)));
        const auto storeBefore = std::filesystem::last_write_time(root.store());

        int out[2];
        ASSERT_EQ(0, pipe(out));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(out[0]);
            if (asRoot && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
                _exit(3);
            const std::string report = readOnlyReport();
            _exit(write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 2);
        }
        close(out[1]);
        const std::string report = testcommon::drain(out[0]);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(c.expected, report);

        chmod(root.path().c_str(), 0700);
        EXPECT_TRUE(std::filesystem::last_write_time(root.store()) == storeBefore);
        // The owner makes the store writable again, with what a reader left
        // beside it (same user: its modes are the store's of that moment).
        for (const char *suffix : {"", "-wal", "-shm"})
            chmod((root.store() + suffix).c_str(), 0600);
        w32testSetRoot(root.path().c_str()); // opened afresh, for writing
        key = nullptr;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, KEY_READ, &key));
        key = createKey(HKEY_LOCAL_MACHINE, "Software\\Brelix");
        EXPECT_TRUE(holds(key, "Count", 42));
        RegCloseKey(key);
    }
}

// A root folder is a plain path even where SQLite would read a URI: a root
// named like an in-memory database keeps its writes in a file in that
// folder, and a relative root stays the folder it named at first use.
TEST(RegistryStore, RootNamedLikeAUriIsAFolder)
{
    TempRoot base;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(base.path());
    const char *name = "file:x?mode=memory&x=";
    w32testSetRoot(name);
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Software\\Kept");
    ASSERT_NE(nullptr, key);
    const DWORD seven = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "V", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&seven), 4));
    RegCloseKey(key);
    // Away and back: the store is opened afresh.
    w32testSetRoot((base.path() + "/elsewhere").c_str());
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(HKEY_LOCAL_MACHINE));
    w32testSetRoot(name);
    key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kept", 0, KEY_READ, &key));
    EXPECT_TRUE(holds(key, "V", 7));
    // A child opens the store again after the program changed its folder.
    std::filesystem::current_path(before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(holds(key, "V", 7) ? 0 : 2);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::is_regular_file(base.path() + "/" + name + "/registry.db"));
    w32testSetRoot(base.path().c_str());
}

// Octal permission bits of `path`.
unsigned modeOf(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000;
}

// The folders and files the layer makes hold private data: the user's
// alone, whatever the umask. Folders and stores that exist keep their modes.
TEST(RegistryStore, FilesTheLayerMakesAreTheUsersAlone)
{
    const mode_t umaskBefore = umask(022);
    {
        TempRoot base;
        const std::string made = base.path() + "/made", root = made + "/root";
        w32testSetRoot(root.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(HKEY_LOCAL_MACHINE, "V", 0, REG_BINARY, nullptr, 0));
        const std::string store = root + "/registry.db";
        EXPECT_EQ(0700u, modeOf(made));
        EXPECT_EQ(0700u, modeOf(root));
        EXPECT_EQ(0600u, modeOf(store));
        EXPECT_EQ(0600u, modeOf(store + "-wal")); // open while the store is
        EXPECT_EQ(0600u, modeOf(store + "-shm"));
    }
    {
        TempRoot root;
        ASSERT_EQ(0, chmod(root.path().c_str(), 0755));
        std::ofstream(root.store()).close(); // made by the user: an empty store
        ASSERT_EQ(0, chmod(root.store().c_str(), 0640));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(HKEY_LOCAL_MACHINE, "V", 0, REG_BINARY, nullptr, 0));
        EXPECT_EQ(0755u, modeOf(root.path()));
        EXPECT_EQ(0640u, modeOf(root.store()));
    }
    umask(umaskBefore);
}

// A store name that is a symbolic link to a file not made yet (the user keeps
// the store elsewhere) makes the store there, the user's alone as any store
// the layer makes, with its log and shared memory beside it; the links stay.
TEST(RegistryStore, StoreMadeThroughADanglingLinkIsTheUsersAlone)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // name in the root, what it points to
    };
    const Case cases[] = {
        {"absolute", {{"registry.db", "@/data/store.db"}}},
        {"relative", {{"registry.db", "data/store.db"}}},
        {"two links", {{"registry.db", "hop"}, {"hop", "data/../data/store.db"}}},
    };
    const mode_t umaskBefore = umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        ASSERT_EQ(0, mkdir((root.path() + "/data").c_str(), 0755));
        for (const auto &link : c.links) {
            const std::string target = link.second[0] == '@' ? root.path() + link.second.substr(1) : link.second;
            ASSERT_EQ(0, symlink(target.c_str(), (root.path() + "/" + link.first).c_str()));
        }
        const DWORD data = 41;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(HKEY_LOCAL_MACHINE, "V", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE *>(&data), sizeof data));
        const std::string store = root.path() + "/data/store.db";
        EXPECT_EQ(0600u, modeOf(store));
        EXPECT_EQ(0600u, modeOf(store + "-wal")); // open while the store is
        EXPECT_EQ(0600u, modeOf(store + "-shm"));
        for (const auto &link : c.links)
            EXPECT_TRUE(std::filesystem::is_symlink(root.path() + "/" + link.first)) << link.first;
        EXPECT_EQ(0600u, modeOf(root.store())); // through the links
        w32testSetRoot(root.path().c_str());    // the store closed, opened afresh
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &key));
        EXPECT_TRUE(holds(key, "V", 41));
        EXPECT_EQ("ok", integrityOf(store));
    }
    umask(umaskBefore);
}

// A fork (a host starting a program, say) leaves the parent's store open and
// usable; the child opens its own.
TEST(RegistryStore, ForkLeavesTheParentsStoreOpen)
{
    TempRoot root;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Forks");
    ASSERT_NE(nullptr, key);
    const int held = storeprobe::descriptorsOn(root.store());
    EXPECT_GT(held, 0);
    for (int i = 0; i < 3; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const DWORD data = valueData(1, i);
            _exit(RegSetValueExA(key, valueName(1, i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data),
                                 4) == ERROR_SUCCESS
                      ? 0
                      : 2);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(held, storeprobe::descriptorsOn(root.store())) << "after fork " << i;
        EXPECT_TRUE(holds(key, valueName(1, i), valueData(1, i)));
    }
    RegCloseKey(key);
    EXPECT_EQ("ok", integrityOf(root.store()));
}

} // namespace

namespace {

// Waits for `child` up to `seconds`, killing it when it has not ended by
// then. "" when it ended by itself with exit code 0, else what went wrong:
// a child that hangs is told apart from one whose call failed.
std::string howItEnded(pid_t child, int seconds)
{
    int status = 0;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status) == 0 ? "" : "exit code " + std::to_string(WEXITSTATUS(status));
            return "signal " + std::to_string(WTERMSIG(status));
        }
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return "still running after " + std::to_string(seconds) + " s";
}

// A fork while another thread is inside a registry call: the child never
// inherits the registry held by a thread it does not have, and uses it.
TEST(RegistryStore, ForkDuringAnotherThreadsCallGivesAChildThatWorks)
{
    TempRoot root;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Forks");
    ASSERT_NE(nullptr, key);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        for (DWORD i = 0; !stop; ++i) {
            RegSetValueExA(key, "Busy", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&i), 4);
            holds(key, "Busy", i);
            // A writer that never pauses can keep another process's reader
            // of the store retrying for SQLite's whole busy wait on a slow
            // machine; any real program leaves the store idle moments.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    constexpr int kForks = 40;
    std::string failures;
    for (int i = 0; i < kForks; ++i) {
        usleep(static_cast<useconds_t>(200 + 97 * i % 800));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const DWORD data = valueData(2, i);
            _exit(RegSetValueExA(key, valueName(2, i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data),
                                 4) == ERROR_SUCCESS &&
                          holds(key, valueName(2, i), data)
                      ? 0
                      : 2);
        }
        // Well beyond the store's busy wait: only a child that hangs runs out.
        const std::string ending = howItEnded(child, 30);
        if (!ending.empty())
            failures += " child " + std::to_string(i) + ": " + ending + ";";
    }
    stop = true;
    busy.join();
    EXPECT_EQ("", failures);
    for (int i = 0; i < kForks; ++i)
        EXPECT_TRUE(holds(key, valueName(2, i), valueData(2, i))) << i;
    RegCloseKey(key);
    EXPECT_EQ("ok", integrityOf(root.store()));
}

} // namespace

namespace {

// The name of value `index` of `key`, or "" when there is none.
std::string valueNameAt(HKEY key, DWORD index)
{
    char name[64];
    DWORD size = sizeof name;
    return RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS
               ? std::string(name, size)
               : std::string();
}

// An enumeration goes on from where it stood only while nobody changed the
// store: a value that another process deletes or adds in between moves the
// indexes after it, as it would on Win32.
TEST(RegistryStore, EnumerationSeesChangesOfAnotherProcess)
{
    TempRoot root;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, "Listed");
    ASSERT_NE(nullptr, key);
    for (int i = 0; i < 4; ++i) {
        const DWORD data = valueData(3, i);
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(key, valueName(3, i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data), 4));
    }
    EXPECT_EQ(valueName(3, 0), valueNameAt(key, 0));
    EXPECT_EQ(valueName(3, 1), valueNameAt(key, 1));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(RegDeleteValueA(key, valueName(3, 0).c_str()) == ERROR_SUCCESS ? 0 : 2);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(valueName(3, 2), valueNameAt(key, 1));
    EXPECT_EQ(valueName(3, 3), valueNameAt(key, 2));
    EXPECT_EQ("", valueNameAt(key, 3));
    RegCloseKey(key);
}

} // namespace
