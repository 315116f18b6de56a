// RegistryKey against a real store: opening and creating, the one-entry read
// cache, the 512-byte buffer, writes, deletes, and the flush at its end.
#include "registry_key.h"
#include "common/temp_root.h"

#include "common/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testcommon::TempRoot;

using Bytes = std::vector<BYTE>;

// Each test gets its own TempRoot, so HKEY_LOCAL_MACHINE starts from a fresh store; the helpers
// reach that store through their own handles, which lets a test change a value the RegistryKey has
// cached or check exactly what it wrote.
class RegistryKeyTest : public ::testing::Test {
protected:
    // Sets a value behind the object's back, through a handle of our own.
    void put(const char *path, const char *name, DWORD type, const Bytes &data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // An empty vector passes a null data pointer with size 0 instead of the data() of an empty
        // vector.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, data.empty() ? nullptr : data.data(),
                                                static_cast<DWORD>(data.size())));
        RegCloseKey(key);
    }

    // Sets a text value with its terminator.
    void putText(const char *path, const char *name, const std::string &text)
    {
        Bytes withNul(text.begin(), text.end());
        // The stored bytes are exactly those passed, so the terminator has to be appended by hand
        // to make a proper REG_SZ.
        withNul.push_back(0);
        put(path, name, REG_SZ, withNul);
    }

    // Reads a value through a handle of our own; false when missing.
    bool get(const char *path, const char *name, DWORD &type, Bytes &data)
    {
        return testcommon::readValue(HKEY_LOCAL_MACHINE, path, name, type, data);
    }

    bool keyExists(const char *path) { return testcommon::keyExists(HKEY_LOCAL_MACHINE, path); }

    // Lives for the whole test; root.store() is the path of the store file, which
    // NullPathTouchesNothing checks was never created.
    TempRoot root;
};

TEST_F(RegistryKeyTest, MissingKeyWithoutCreateMakesEveryOperationFail)
{
    putText("Software\\Other", "Keep", "x"); // the store exists, the key does not
    // Flags 0 means no create: the key handle stays null, but root and subKey are still recorded,
    // as the next checks show.
    RegistryKey key("Enum\\Network\\ICSHAREP", 0, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(nullptr, key.key);
    EXPECT_EQ(HKEY_LOCAL_MACHINE, key.root);
    EXPECT_EQ("Enum\\Network\\ICSHAREP", key.subKey);
    std::string text = "left over";
    EXPECT_FALSE(key.ReadString("Path", text));
    // A failed read still empties the output instead of leaving the old text in it.
    EXPECT_EQ("", text);
    text = "left over";
    EXPECT_FALSE(key.ReadString("", text));
    EXPECT_EQ("", text);
    EXPECT_FALSE(key.WriteString("Path", "C:\\K"));
    // Empty text would normally delete the value (see EmptyTextDeletesTheValue), but with no open
    // key it fails like everything else.
    EXPECT_FALSE(key.WriteString("Path", ""));
    EXPECT_FALSE(key.WriteBinary("Run As A Service", 0));
    EXPECT_FALSE(key.DeleteValue("Kestrune"));
    EXPECT_FALSE(key.Flush());
    EXPECT_FALSE(keyExists("Enum\\Network\\ICSHAREP"));
    // Not even the first level was made: without CreateIfMissing nothing is created along the way.
    EXPECT_FALSE(keyExists("Enum"));
}

TEST_F(RegistryKeyTest, CreateIfMissingCreatesEveryLevel)
{
    {
        // Six levels below HKLM, none of which exist yet; CreateIfMissing makes all of them in one
        // open.
        RegistryKey key("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kestrune.exe",
                        RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
        ASSERT_NE(nullptr, key.key);
        EXPECT_TRUE(key.WriteString("Path", "C:\\KESTRU~1"));
    }
    EXPECT_TRUE(keyExists("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kestrune.exe"));
    // An existing key opens the same way, with or without the flag.
    RegistryKey again("software\\microsoft\\windows\\currentversion\\app paths\\KESTRUNE.EXE", 0, HKEY_LOCAL_MACHINE);
    std::string text;
    // The reopen spelled every level in a different letter case, so the key lookup ignores case.
    EXPECT_TRUE(again.ReadString("Path", text));
    EXPECT_EQ("C:\\KESTRU~1", text);
}

TEST_F(RegistryKeyTest, NullPathTouchesNothing)
{
    {
        // With a null path, even CreateIfMissing does nothing: the key stays null, subKey is
        // empty, and every operation fails.
        RegistryKey key(nullptr, RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
        EXPECT_EQ(nullptr, key.key);
        EXPECT_EQ("", key.subKey);
        std::string text;
        EXPECT_FALSE(key.ReadString("Path", text));
        EXPECT_FALSE(key.WriteBinary("V", 1));
    }
    // Not even the store file was made: the registry was never called.
    EXPECT_FALSE(std::filesystem::exists(root.store()));
}

TEST_F(RegistryKeyTest, KeyWithoutWriteRightCountsAsNotOpen)
{
    putText("Enum\\Network\\ICSHAREP", "x", "y");
    // Arms the next write-access open to fail once, and the failure is reset right after the
    // constructor; the key exists, yet RegistryKey counts it as not open.
    w32testFailCalls("RegOpenKeyExA.write", 1);
    RegistryKey key("Enum\\Network\\ICSHAREP", 0, HKEY_LOCAL_MACHINE);
    w32testResetFailures();
    EXPECT_EQ(nullptr, key.key);
}

TEST_F(RegistryKeyTest, OverlongPathLeavesTheKeyClosed)
{
    const std::string tooLong(256, 'k');
    // A 256-character path is not opened even with CreateIfMissing, so every later operation
    // fails.
    RegistryKey key(tooLong.c_str(), RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(nullptr, key.key);
    EXPECT_FALSE(key.WriteBinary("V", 1));
}

TEST_F(RegistryKeyTest, WriteStringStoresTextWithItsTerminator)
{
    RegistryKey key("Software\\Microsoft\\Windows\\CurrentVersion\\Run", RegistryKey::CreateIfMissing,
                    HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.WriteString("KestruneRun", "C:\\KESTRU~1\\Kestrune.exe /InstallWizard"));
    DWORD type = 0;
    Bytes data;
    ASSERT_TRUE(get("Software\\Microsoft\\Windows\\CurrentVersion\\Run", "KestruneRun", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    const std::string expected = "C:\\KESTRU~1\\Kestrune.exe /InstallWizard";
    Bytes withNul(expected.begin(), expected.end());
    withNul.push_back(0);
    EXPECT_EQ(withNul, data);
    EXPECT_FALSE(key.WriteString(nullptr, "x"));
    // A null name or null text is refused.
    EXPECT_FALSE(key.WriteString("KestruneRun", nullptr));
}

TEST_F(RegistryKeyTest, EmptyTextDeletesTheValue)
{
    putText("K", "Gone", "soon");
    RegistryKey key("K", 0, HKEY_LOCAL_MACHINE);
    // Empty text is not stored as an empty REG_SZ: WriteString deletes the value and reports
    // whether the delete succeeded.
    EXPECT_TRUE(key.WriteString("Gone", ""));
    DWORD type = 0;
    Bytes data;
    EXPECT_FALSE(get("K", "Gone", type, data));
    // Deleting what is not there fails.
    EXPECT_FALSE(key.WriteString("Gone", ""));
}

// One WriteBinary input and the four stored bytes it must produce.
struct BinaryCase {
    DWORD value;
    Bytes bytes;
};

TEST_F(RegistryKeyTest, WriteBinaryStoresFourBytesLeastSignificantFirst)
{
    // Both extremes plus one mixed pattern; 0x12345678 shows the byte order, with 0x78 stored
    // first.
    const BinaryCase cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 0, 0, 0}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    RegistryKey key("Software\\Brelix\\Kestrune", RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
    for (const BinaryCase &c : cases) {
        SCOPED_TRACE(c.value);
        // Each case overwrites the same value, so the read that follows checks only that case's
        // bytes.
        ASSERT_TRUE(key.WriteBinary("Run As A Service", c.value));
        DWORD type = 0;
        Bytes data;
        ASSERT_TRUE(get("Software\\Brelix\\Kestrune", "Run As A Service", type, data));
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
        EXPECT_EQ(c.bytes, data);
    }
    EXPECT_FALSE(key.WriteBinary(nullptr, 0));
}

TEST_F(RegistryKeyTest, DeleteValue)
{
    putText("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", "Kestrune", "k.exe");
    RegistryKey key("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0, HKEY_LOCAL_MACHINE);
    // The lower-case name deletes the mixed-case value because value names match regardless of
    // case; the second delete then finds nothing.
    EXPECT_TRUE(key.DeleteValue("kestrune"));
    EXPECT_FALSE(key.DeleteValue("Kestrune"));
    EXPECT_FALSE(key.DeleteValue(nullptr));
}

// A stored value and what ReadString must give for it: the result, and the text left in the
// output.
struct ReadCase {
    const char *label;
    DWORD type;
    Bytes data;
    bool result;
    std::string text;
};

// Produces `length` letters cycling through a to z (length 28 gives a to z followed by ab), plus
// one zero byte when `terminated` is set.
Bytes textBytes(size_t length, bool terminated)
{
    Bytes data(length, 'a');
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<BYTE>('a' + i % 26);
    if (terminated)
        data.push_back(0);
    return data;
}

// The same letters as a string without a terminator, to compare with ReadString's output.
std::string textOf(size_t length)
{
    const Bytes data = textBytes(length, false);
    return std::string(data.begin(), data.end());
}

TEST_F(RegistryKeyTest, ReadStringTakesOnlyTextThatFitsTheBuffer)
{
    // The buffer holds 512 bytes: 511 letters plus a terminator fit, while 512 letters plus a
    // terminator (513 bytes) fail. 512 unterminated letters fill it exactly and are returned
    // whole. Only REG_SZ is accepted.
    const ReadCase cases[] = {
        {"512 bytes with terminator", REG_SZ, textBytes(511, true), true, textOf(511)},
        {"513 bytes with terminator", REG_SZ, textBytes(512, true), false, ""},
        {"much longer", REG_SZ, textBytes(5000, true), false, ""},
        {"empty, no bytes", REG_SZ, {}, true, ""},
        {"just a terminator", REG_SZ, {0}, true, ""},
        {"no terminator", REG_SZ, textBytes(3, false), true, "abc"},
        {"512 bytes, no terminator: cut at the buffer's end", REG_SZ, textBytes(512, false), true, textOf(512)},
        {"embedded NUL ends the text", REG_SZ, {'a', 'b', 0, 'c', 'd', 0}, true, "ab"},
        {"REG_DWORD", REG_DWORD, {1, 0, 0, 0}, false, ""},
        {"REG_BINARY", REG_BINARY, {'a', 'b', 0}, false, ""},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, {'a', 0}, false, ""},
        {"REG_MULTI_SZ", REG_MULTI_SZ, {'a', 0, 0}, false, ""},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case stores its value under its own label, and a fresh RegistryKey is made per
        // case, so an earlier case's cache cannot answer.
        put("Read", c.label, c.type, c.data);
        RegistryKey key("Read", 0, HKEY_LOCAL_MACHINE);
        // Prefilled so that the failure cases also check that the output is emptied.
        std::string text = "left over";
        EXPECT_EQ(c.result, key.ReadString(c.label, text));
        EXPECT_EQ(c.text, text);
    }
}

TEST_F(RegistryKeyTest, ShortTextAfterLongOneShowsNothingOfTheOld)
{
    put("Read", "Long", REG_SZ, textBytes(400, true));
    // With no terminator, any tail of the 400-letter text left in a reused buffer would appear
    // after xy; the read must give exactly xy.
    put("Read", "Short", REG_SZ, {'x', 'y'}); // no terminator
    RegistryKey key("Read", 0, HKEY_LOCAL_MACHINE);
    std::string text;
    ASSERT_TRUE(key.ReadString("Long", text));
    ASSERT_TRUE(key.ReadString("Short", text));
    EXPECT_EQ("xy", text);
}

TEST_F(RegistryKeyTest, SecondReadOfANameComesFromTheCache)
{
    putText("Software\\Brelix\\Kestrune", "Path", "C:\\Old");
    RegistryKey key("Software\\Brelix\\Kestrune", 0, HKEY_LOCAL_MACHINE);
    std::string text;
    ASSERT_TRUE(key.ReadString("Path", text));
    EXPECT_EQ("C:\\Old", text);

    // Changed behind the object's back; a read of the same name must still return the cached old
    // text.
    putText("Software\\Brelix\\Kestrune", "Path", "C:\\New");
    ASSERT_TRUE(key.ReadString("Path", text));
    EXPECT_EQ("C:\\Old", text) << "the second read went to the registry";
    EXPECT_EQ("Path", key.cachedName);

    // The cache compares letter case: another spelling asks the registry.
    ASSERT_TRUE(key.ReadString("PATH", text));
    // A different spelling misses the cache, so this read goes to the registry and sees the new
    // text.
    EXPECT_EQ("C:\\New", text);
}

TEST_F(RegistryKeyTest, WritesLeaveTheCacheAlone)
{
    putText("K", "Path", "first");
    RegistryKey key("K", 0, HKEY_LOCAL_MACHINE);
    std::string text;
    ASSERT_TRUE(key.ReadString("Path", text));
    // The store now holds "second", but the cache still holds "first", so the next read returns
    // the old text.
    ASSERT_TRUE(key.WriteString("Path", "second"));
    ASSERT_TRUE(key.ReadString("Path", text));
    EXPECT_EQ("first", text);
}

TEST_F(RegistryKeyTest, DefaultValueIsNeverCached)
{
    // The empty name stands for the key's default value.
    putText("K", "", "one");
    RegistryKey key("K", 0, HKEY_LOCAL_MACHINE);
    std::string text;
    ASSERT_TRUE(key.ReadString("", text));
    EXPECT_EQ("one", text);
    putText("K", "", "two");
    // The new text comes back, so reads of the empty name skip the cache.
    ASSERT_TRUE(key.ReadString("", text));
    EXPECT_EQ("two", text);
    EXPECT_FALSE(key.ReadString(nullptr, text));
}

TEST_F(RegistryKeyTest, FailedReadEmptiesTheCache)
{
    putText("K", "Path", "one");
    RegistryKey key("K", 0, HKEY_LOCAL_MACHINE);
    std::string text;
    ASSERT_TRUE(key.ReadString("Path", text));
    // A failed read clears both cache fields, so the later read of Path goes to the registry and
    // sees "two".
    EXPECT_FALSE(key.ReadString("Missing", text));
    EXPECT_EQ("", key.cachedName);
    EXPECT_EQ("", key.cachedValue);
    putText("K", "Path", "two");
    ASSERT_TRUE(key.ReadString("Path", text));
    EXPECT_EQ("two", text);
}

TEST_F(RegistryKeyTest, TheEndFlushesAndClosesTheKey)
{
    HKEY held = nullptr;
    {
        RegistryKey key("Software\\Brelix\\Kestrune", RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(key.WriteBinary("Run As A Service", 0));
        // Copies the raw handle so it can be checked after the object is gone.
        held = key.key;
        EXPECT_TRUE(key.Flush());
    }
    // The destructor closed the handle, so closing it again is refused as invalid.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(held));
}

TEST_F(RegistryKeyTest, OpeningAgainReleasesTheKeyHeldBefore)
{
    RegistryKey key("First", RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
    const HKEY first = key.key;
    ASSERT_NE(nullptr, first);
    // Opening again closes the handle held before and records the new path.
    key.Open("Second", RegistryKey::CreateIfMissing);
    EXPECT_NE(nullptr, key.key);
    EXPECT_EQ("Second", key.subKey);
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(first));
    // A null path changes nothing.
    const HKEY second = key.key;
    // A null path leaves the open key and its handle as they were.
    key.Open(nullptr, 0);
    EXPECT_EQ(second, key.key);
}

} // namespace
