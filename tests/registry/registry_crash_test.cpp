// A writer killed at arbitrary points, again and again: every write it
// reported done is in the store afterwards, and the store stays sound.
#include "common/temp_root.h"
#include "store_probe.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

using testcommon::TempRoot;

// Write `index` goes to value V<index> of key Crash\K<index % 5>, after the
// subkey S<index> below that key was made (two levels at once the first time).
std::string keyOf(int index)
{
    return "Crash\\K" + std::to_string(index % 5);
}

std::string valueOf(int index)
{
    return "V" + std::to_string(index);
}

DWORD dataOf(int index)
{
    return static_cast<DWORD>(index) * 2654435761u;
}

// The writer: from `first` on, makes each write's subkey, sets its value and
// every few writes flushes the key; after each completed write it reports
// the index on `ack`. Runs until killed.
[[noreturn]] void runWriter(int first, int ack)
{
    for (int index = first;; ++index) {
        HKEY key = nullptr;
        const std::string sub = keyOf(index) + "\\S" + std::to_string(index);
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            _exit(2);
        RegCloseKey(key);
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyOf(index).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            _exit(3);
        const DWORD data = dataOf(index);
        if (RegSetValueExA(key, valueOf(index).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data),
                           sizeof data) != ERROR_SUCCESS)
            _exit(4);
        if (index % 4 == 3 && RegFlushKey(key) != ERROR_SUCCESS)
            _exit(5);
        RegCloseKey(key);
        if (write(ack, &index, sizeof index) != sizeof index)
            _exit(6);
    }
}

// Reads one reported index; false at the end of the pipe (or after 20 s
// without one: a guard against hanging).
bool readAck(int fd, int &index)
{
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 20000) != 1)
        return false;
    return read(fd, &index, sizeof index) == sizeof index;
}

// True when write `index` is in the store: its subkey and its value.
bool isStored(int index)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (keyOf(index) + "\\S" + std::to_string(index)).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyOf(index).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG error =
        RegQueryValueExA(key, valueOf(index).c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS && type == REG_DWORD && size == 4 && data == dataOf(index);
}

TEST(RegistryCrash, KilledWriterLosesNoReportedWrite)
{
    TempRoot root;
    constexpr int kKills = 40;
    std::mt19937 random(20240611); // fixed: the same kill points every run
    std::vector<int> reported;
    int next = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int ack[2];
        ASSERT_EQ(0, pipe(ack));
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(ack[0]);
            runWriter(next, ack[1]);
        }
        close(ack[1]);
        // Let it complete a few writes, then kill it somewhere in the next.
        const int before = 1 + static_cast<int>(random() % 8);
        int index = 0;
        for (int i = 0; i < before; ++i) {
            ASSERT_TRUE(readAck(ack[0], index)) << "the writer stopped early";
            reported.push_back(index);
        }
        usleep(static_cast<useconds_t>(random() % 5000));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(writer, waitpid(writer, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed: exit " << WEXITSTATUS(status);
        // Reports written before it died count as well.
        while (readAck(ack[0], index))
            reported.push_back(index);
        close(ack[0]);
        next = reported.back() + 1;

        ASSERT_EQ("ok", storeprobe::integrityOf(root.store()));
        for (size_t i = reported.size() - static_cast<size_t>(before); i < reported.size(); ++i)
            ASSERT_TRUE(isStored(reported[i])) << "write " << reported[i];
    }
    // Every write ever reported is still there at the end.
    for (int index : reported)
        EXPECT_TRUE(isStored(index)) << "write " << index;
    EXPECT_EQ("ok", storeprobe::integrityOf(root.store()));
}

} // namespace
