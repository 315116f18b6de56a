// The registry functions against a real store file in a temporary root:
// keys, values, handles, access rights and bad input.
#include "common/registry.h"
#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testcommon::subkeyNames;
using testcommon::TempRoot;
using testcommon::valueNames;

using Bytes = std::vector<BYTE>;

// Copies exactly `count` bytes from `text`, so a terminating NUL or embedded NULs are kept only
// when `count` covers them. For example, bytesOf("x", 2) gives {'x', 0}, while bytesOf("abc", 3)
// gives three bytes and no terminator.
Bytes bytesOf(const char *text, size_t count)
{
    return Bytes(reinterpret_cast<const BYTE *>(text), reinterpret_cast<const BYTE *>(text) + count);
}

// Each test gets a fresh TempRoot member, so keys one test makes under HKLM or HKCU never show up
// in another. The helpers check with EXPECT rather than ASSERT, so after a failed create or open
// the test goes on with the handle variable, which starts as nullptr.
class RegistryApi : public ::testing::Test {
protected:
    // Creates `path` below HKLM with all rights; fails the test otherwise.
    HKEY create(const char *path, DWORD *disposition = nullptr)
    {
        HKEY key = nullptr;
        // Passes no class, no options and no security attributes. `disposition` is handed straight
        // through, so callers that don't need it pass nullptr.
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, disposition));
        return key;
    }

    // The access mask is a parameter so AccessMaskIsHonoured can get handles with fewer rights
    // than KEY_ALL_ACCESS.
    HKEY open(const char *path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key));
        return key;
    }

    // Reads a value whole; its error code when that fails.
    LONG read(HKEY key, const char *name, DWORD &type, Bytes &data)
    {
        DWORD size = 0;
        // The first call passes no buffer, so only the type and the stored size come back. Any
        // error here, such as ERROR_FILE_NOT_FOUND or ERROR_KEY_DELETED, is returned as it stands.
        LONG error = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        if (error != ERROR_SUCCESS)
            return error;
        // The buffer is filled with 0xEE so that any byte the second call fails to write shows up
        // as a mismatch in the tests' comparisons.
        data.assign(size, 0xEE);
        error = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
        // Trims to the size the second call reports, so `data` holds exactly the stored bytes. For
        // an empty value the size is 0 and `data` ends up empty.
        data.resize(size);
        return error;
    }

    LONG write(HKEY key, const char *name, DWORD type, const Bytes &data)
    {
        // Empty data is written as nullptr with size 0. BadArgumentsOfValueCalls expects nullptr
        // with a nonzero size to be refused.
        return RegSetValueExA(key, name, 0, type, data.empty() ? nullptr : data.data(),
                              static_cast<DWORD>(data.size()));
    }

    // HandlesDieWithTheirRoot shows that a second TempRoot makes every handle taken under this one
    // invalid.
    TempRoot root;
};

// ---- keys ----

struct PathCase {
    const char *path;
    // The code RegCreateKeyExA must return for `path`. On failure, the output handle must also
    // come back as nullptr.
    LONG createResult;
    LONG openAfterResult; // opening the same path afterwards
};

// A trailing backslash is accepted. A leading one, or an empty name between two separators, gives
// ERROR_BAD_PATHNAME for both create and open, so a refused path leaves no key that could be
// opened afterwards.
TEST_F(RegistryApi, CreateAcceptsAndRefusesPathsLikeWin32)
{
    const PathCase cases[] = {
        {"One", ERROR_SUCCESS, ERROR_SUCCESS},
        {"Two\\Levels\\Deep", ERROR_SUCCESS, ERROR_SUCCESS},
        {"Trailing\\", ERROR_SUCCESS, ERROR_SUCCESS},
        {"\\Leading", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {"Empty\\\\Middle", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {"With Space\\and.dots-and_all", ERROR_SUCCESS, ERROR_SUCCESS},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        // Set to a junk value so the failure cases can check that the call clears the handle to
        // nullptr instead of leaving it as it was.
        HKEY key = reinterpret_cast<HKEY>(0x1234);
        DWORD disposition = 0;
        EXPECT_EQ(c.createResult, RegCreateKeyExA(HKEY_LOCAL_MACHINE, c.path, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                  nullptr, &key, &disposition));
        if (c.createResult == ERROR_SUCCESS) {
            // Every accepted path is new in this fresh root, so the disposition must be
            // REG_CREATED_NEW_KEY. For that to hold, no two cases may name the same key.
            EXPECT_EQ(REG_CREATED_NEW_KEY, static_cast<LONG>(disposition));
            EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
        } else {
            EXPECT_EQ(nullptr, key);
        }
        HKEY again = nullptr;
        EXPECT_EQ(c.openAfterResult, RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.path, 0, KEY_READ, &again));
        if (again)
            RegCloseKey(again);
    }
}

TEST_F(RegistryApi, CreateMakesEveryMissingLevelAndReportsDisposition)
{
    DWORD disposition = 0;
    // Neither "Software" nor "Software\\Brelix" exists yet, so one call must create all three
    // levels.
    HKEY deep = create("Software\\Brelix\\Kestrune", &disposition);
    EXPECT_EQ(REG_CREATED_NEW_KEY, static_cast<LONG>(disposition));
    // The middle level was made on the way down and holds only the leaf.
    HKEY middle = open("Software\\Brelix");
    EXPECT_EQ(std::vector<std::string>{"Kestrune"}, subkeyNames(middle));

    // The same path in other letter case opens the existing key instead of making a second one.
    HKEY same = create("SOFTWARE\\brelix\\KESTRUNE", &disposition);
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, static_cast<LONG>(disposition));
    // One key under either spelling: a value written through one handle
    // shows through the other.
    const Bytes data = bytesOf("x", 2);
    EXPECT_EQ(ERROR_SUCCESS, write(same, "V", REG_SZ, data));
    DWORD type = 0;
    Bytes back;
    // The value was written as "V" and is read back as "v", so value names also match without
    // regard to case.
    EXPECT_EQ(ERROR_SUCCESS, read(deep, "v", type, back));
    EXPECT_EQ(data, back);
    // Names keep the case they were created with.
    HKEY software = open("software");
    EXPECT_EQ(std::vector<std::string>{"Brelix"}, subkeyNames(software));
    // Two handles to one key are separate handles, and each must be closed on its own.
    for (HKEY key : {deep, middle, same, software})
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryApi, OpenMissingKeyFailsAndClearsTheHandle)
{
    // Set to junk so the test can check that the failed open writes nullptr back.
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "No\\Such\\Key", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
    // Opening never creates.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "No", 0, KEY_READ, &key));
}

TEST_F(RegistryApi, NullOrEmptySubkeyOpensTheKeyItself)
{
    // Both nullptr and "" as the subkey must give a new handle to `parent` itself. The values
    // written through those handles are found on `parent` by the read below.
    HKEY parent = create("Parent");
    for (const char *subKey : {static_cast<const char *>(nullptr), ""}) {
        HKEY again = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(parent, subKey, 0, KEY_ALL_ACCESS, &again));
        EXPECT_NE(nullptr, again);
        // Four bytes, the size of a REG_DWORD. The same value name is written in both rounds, so
        // the second write overwrites the first.
        EXPECT_EQ(ERROR_SUCCESS, write(again, "Through", REG_DWORD, Bytes{1, 0, 0, 0}));
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(again));
    }
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(ERROR_SUCCESS, read(parent, "Through", type, data));

    HKEY rootAgain = nullptr;
    // In this fresh root, HKLM opened with a nullptr subkey lists exactly the one key this test
    // made.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &rootAgain));
    EXPECT_EQ(std::vector<std::string>{"Parent"}, subkeyNames(rootAgain));
    RegCloseKey(rootAgain);
    RegCloseKey(parent);
}

TEST_F(RegistryApi, RelativePathsAndSeparateRoots)
{
    HKEY parent = create("A");
    HKEY child = nullptr;
    // The relative path "B\\C" creates two levels below `parent`. The open of the full path from
    // HKLM then finds the same key.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(parent, "B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
    RegCloseKey(child);
    HKEY viaRoot = open("A\\B\\C");
    RegCloseKey(viaRoot);
    // The same path under another root is another key.
    HKEY user = nullptr;
    // HKCU is a tree of its own in the same store, so "A" made under HKLM is not there.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &user));
    RegCloseKey(parent);
}

TEST_F(RegistryApi, KeyNameLengthLimit)
{
    // 255 characters is the longest name accepted. One more is refused by both create and open.
    // Only EXPECT_NE is used, so any error code passes.
    const std::string longest(255, 'k');
    const std::string tooLong(256, 'k');
    HKEY key = create(longest.c_str());
    RegCloseKey(key);
    // Reset so the nullptr check below sees what the failing call wrote, not the handle that was
    // just closed.
    key = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    EXPECT_EQ(nullptr, key);
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, tooLong.c_str(), 0, KEY_READ, &key));
}

// A path of `levels` names, each "k".
std::string chain(size_t levels)
{
    // chain(3) gives "k\\k\\k" and chain(1) gives "k". chain(0) gives an empty path.
    std::string path;
    for (size_t i = 0; i < levels; ++i)
        path += i ? "\\k" : "k";
    return path;
}

struct DepthCase {
    size_t start;  // depth of the key the call starts from (0: the root itself)
    size_t levels; // levels the call creates below it
    // What the create call must return. The open check afterwards expects the first name to exist
    // only on success.
    LONG expected;
};

// Win32's key tree is at most 512 levels deep below a root key: creating
// deeper fails, from a root or from a handle deep down, and creates nothing.
TEST_F(RegistryApi, KeyTreeIsAtMost512LevelsDeep)
{
    // The limit counts total depth below HKCU, not the length of one path. From depth 500, 12 more
    // levels reach 512 and succeed, while 13 reach 513 and fail. From depth 512 even one level
    // fails.
    const DepthCase cases[] = {
        {0, 512, ERROR_SUCCESS},           {0, 513, ERROR_INVALID_PARAMETER}, {500, 12, ERROR_SUCCESS},
        {500, 13, ERROR_INVALID_PARAMETER}, {512, 1, ERROR_INVALID_PARAMETER}, {0, 5000, ERROR_INVALID_PARAMETER},
    };
    for (const DepthCase &c : cases) {
        SCOPED_TRACE("from depth " + std::to_string(c.start) + ", " + std::to_string(c.levels) + " levels");
        HKEY start = HKEY_CURRENT_USER;
        if (c.start) {
            // Cases that share a start depth reuse the same "k" chain, so later ones just open
            // keys that already exist. The chain itself is never deeper than 512.
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, chain(c.start).c_str(), 0, nullptr, 0,
                                                     KEY_ALL_ACCESS, nullptr, &start, nullptr));
        }
        // A first name of its own for each case, then "k" levels.
        const std::string first = "case" + std::to_string(&c - cases);
        // For example, case {0, 513} builds "case1" followed by 512 "k" names, which is 513
        // levels. With `levels` of 1 the path is the first name alone.
        const std::string path = first + (c.levels > 1 ? "\\" + chain(c.levels - 1) : "");
        HKEY key = nullptr;
        EXPECT_EQ(c.expected,
                  RegCreateKeyExA(start, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // After a refused create, `key` is nullptr. RegCloseKey refuses that with
        // ERROR_INVALID_HANDLE, as the handle tests check, and the result is ignored here.
        RegCloseKey(key);
        // Created whole or not at all.
        key = nullptr;
        // A refused create must not have made even its first level.
        EXPECT_EQ(c.expected == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND,
                  RegOpenKeyExA(start, first.c_str(), 0, KEY_READ, &key));
        RegCloseKey(key);
        if (c.start)
            RegCloseKey(start);
    }
}

TEST_F(RegistryApi, DeleteKeyOnlyWithoutSubkeys)
{
    HKEY leaf = create("Tree\\Leaf");
    EXPECT_EQ(ERROR_SUCCESS, write(leaf, "V", REG_BINARY, Bytes{1, 2}));
    RegCloseKey(leaf);

    // "Tree" still has the subkey "Leaf", so it cannot be deleted yet.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Tree"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Tree\\Nothing"));
    // "Leaf" holds value V and still deletes, so only subkeys block a delete. The path also
    // matches without regard to case.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "TREE\\leaf"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Tree"));
    HKEY gone = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Tree", 0, KEY_READ, &gone));

    // A key made again under the old name starts without the old values.
    leaf = create("Tree\\Leaf");
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(leaf, "V", type, data));
    RegCloseKey(leaf);
    // A nullptr subkey is refused here, unlike RegOpenKeyExA, where nullptr opens the key itself.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyA(HKEY_LOCAL_MACHINE, nullptr));
}

TEST_F(RegistryApi, HandleOfADeletedKeyReportsIt)
{
    HKEY doomed = create("Doomed");
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Doomed"));
    DWORD type = 0;
    Bytes data;
    // The handle is still open but its key is gone. read returns ERROR_KEY_DELETED straight from
    // its size query.
    EXPECT_EQ(ERROR_KEY_DELETED, read(doomed, "V", type, data));
    EXPECT_EQ(ERROR_KEY_DELETED, write(doomed, "V", REG_SZ, bytesOf("a", 2)));
    HKEY child = nullptr;
    EXPECT_EQ(ERROR_KEY_DELETED,
              RegCreateKeyExA(doomed, "Orphan", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
    // A new key of the same name is not the old handle's key.
    HKEY reborn = create("Doomed");
    // The handle stays tied to the deleted key, not to its path, so a new key with the same name
    // does not revive it.
    EXPECT_EQ(ERROR_KEY_DELETED, write(doomed, "V", REG_SZ, bytesOf("a", 2)));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(doomed));
    // The refused "Orphan" create must not have landed under the new key.
    EXPECT_TRUE(subkeyNames(reborn).empty());
    RegCloseKey(reborn);
}

TEST_F(RegistryApi, RootKeysCannotBeDeleted)
{
    // An empty subkey would name HKLM itself. The open below checks that the root is still there.
    EXPECT_NE(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""));
    HKEY key = open("");
    EXPECT_NE(nullptr, key);
    RegCloseKey(key);
}

// ---- values ----

struct ValueCase {
    const char *label;
    DWORD type;
    Bytes data;
};

TEST_F(RegistryApi, ValuesComeBackExactlyAsStored)
{
    // The bytes follow i * 7 truncated to a byte (i = 40 gives 280, stored as 24), so a value cut
    // short or shifted would not match.
    Bytes large(100000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<BYTE>(i * 7);
    // Each label is also the value name, so every case writes a value of its own. REG_SZ data
    // comes back verbatim, with or without a terminator and with embedded NULs, and an unknown
    // type number is kept as it is.
    const ValueCase cases[] = {
        {"text with terminator", REG_SZ, bytesOf("255 0 0", 8)},
        {"text without terminator", REG_SZ, bytesOf("abc", 3)},
        {"empty text, no bytes", REG_SZ, {}},
        {"embedded NULs", REG_SZ, bytesOf("a\0b\0", 4)},
        {"expandable text", REG_EXPAND_SZ, bytesOf("%WINDIR%\\x", 11)},
        {"multi text", REG_MULTI_SZ, bytesOf("one\0two\0\0", 9)},
        {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"binary with zeros", REG_BINARY, {0, 0, 0, 0}},
        {"large binary", REG_BINARY, large},
        {"unknown type", 0x12345, {9}},
    };
    HKEY key = create("Values");
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(ERROR_SUCCESS, write(key, c.label, c.type, c.data));
        DWORD type = 0;
        Bytes back;
        ASSERT_EQ(ERROR_SUCCESS, read(key, c.label, type, back));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.data, back);
    }
    // Overwriting changes type and data alike.
    ASSERT_EQ(ERROR_SUCCESS, write(key, "dword", REG_SZ, bytesOf("now text", 9)));
    DWORD type = 0;
    Bytes back;
    ASSERT_EQ(ERROR_SUCCESS, read(key, "DWORD", type, back));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(bytesOf("now text", 9), back);
    RegCloseKey(key);
}

TEST_F(RegistryApi, QuerySizesAndShortBuffers)
{
    HKEY key = create("Sizes");
    // "hello" plus its NUL terminator, 6 bytes.
    const Bytes stored = bytesOf("hello", 6);
    ASSERT_EQ(ERROR_SUCCESS, write(key, "Text", REG_SZ, stored));

    // Size query: no buffer, size and type come back.
    DWORD type = 0, size = 1000;
    // The 1000 passed in is replaced by the stored size.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

    // One byte short: ERROR_MORE_DATA, the size needed, the buffer untouched.
    BYTE buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    size = 5;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "Text", nullptr, &type, buffer, &size));
    EXPECT_EQ(6u, size);
    // A buffer one byte short gets nothing copied into it, not even a partial prefix.
    for (BYTE b : buffer)
        EXPECT_EQ(0xAA, b);

    // Exactly enough.
    size = 6;
    // The type pointer may be nullptr when the type is not wanted.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, nullptr, buffer, &size));
    EXPECT_EQ(0, std::memcmp(buffer, "hello", 6));
    // Exactly `size` bytes are written; no extra terminator is added after them.
    EXPECT_EQ(0xAA, buffer[6]);

    // Existence only: neither buffer nor size.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, nullptr));

    // A missing value: size cleared for a size query, kept with a buffer.
    size = 77;
    // With no buffer, a missing value sets the size to 0. With a buffer, the size stays as it was
    // passed in, which the next call checks.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size));
    EXPECT_EQ(0u, size);
    size = 8;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, &type, buffer, &size));
    EXPECT_EQ(8u, size);

    // An empty REG_SZ has size 0.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Empty", 0, REG_SZ, nullptr, 0));
    size = 8;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Empty", nullptr, &type, buffer, &size));
    EXPECT_EQ(0u, size);
    RegCloseKey(key);
}

TEST_F(RegistryApi, ValueNamesIgnoreCaseAndKeepTheirOwn)
{
    HKEY key = create("Names");
    // The second write differs only in letter case, so it replaces the data of this value. The
    // name keeps the spelling of the first write.
    ASSERT_EQ(ERROR_SUCCESS, write(key, "Run As A Service", REG_BINARY, Bytes{1, 0, 0, 0}));
    ASSERT_EQ(ERROR_SUCCESS, write(key, "RUN AS A SERVICE", REG_BINARY, Bytes{0, 0, 0, 0}));
    ASSERT_EQ(ERROR_SUCCESS, write(key, "Second", REG_SZ, bytesOf("s", 2)));
    // Values are listed in the order they were first written.
    EXPECT_EQ((std::vector<std::string>{"Run As A Service", "Second"}), valueNames(key));
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(ERROR_SUCCESS, read(key, "run as a service", type, data));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), data);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "run AS a SERVICE"));
    // The value is already gone under any spelling, so a second delete finds nothing.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "Run As A Service"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(key, "Run As A Service", type, data));

    // Bytes of the ANSI code page beyond ASCII are kept as they are.
    ASSERT_EQ(ERROR_SUCCESS, write(key, "Caf\xE9 \xA9", REG_BINARY, Bytes{7}));
    ASSERT_EQ(ERROR_SUCCESS, read(key, "CAF\xE9 \xA9", type, data));
    // "Second" now comes first because the older value was deleted. The new name is listed with
    // its bytes unchanged.
    EXPECT_EQ((std::vector<std::string>{"Second", "Caf\xE9 \xA9"}), valueNames(key));
    RegCloseKey(key);
}

TEST_F(RegistryApi, DefaultValueHasTheEmptyOrNullName)
{
    HKEY key = create("App Paths\\Kestrune.exe");
    DWORD type = 0;
    Bytes data;
    // "" and nullptr name the same default value, which a new key does not have yet.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(key, "", type, data));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(key, nullptr, type, data));
    // 18 bytes is the 17 characters of C:\K\Kestrune.exe plus its NUL. The value is written under
    // nullptr and read back under "".
    ASSERT_EQ(ERROR_SUCCESS, write(key, nullptr, REG_SZ, bytesOf("C:\\K\\Kestrune.exe", 18)));
    ASSERT_EQ(ERROR_SUCCESS, read(key, "", type, data));
    EXPECT_EQ(bytesOf("C:\\K\\Kestrune.exe", 18), data);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, ""));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(key, nullptr, type, data));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, nullptr));
    RegCloseKey(key);
}

TEST_F(RegistryApi, ValueNameLengthLimit)
{
    HKEY key = create("Long");
    // 16383 characters is the longest name accepted. At 16384, set, query and delete all give
    // ERROR_INVALID_PARAMETER, and read passes on that code from its size query.
    const std::string longest(16383, 'v');
    const std::string tooLong(16384, 'v');
    const Bytes data{1};
    EXPECT_EQ(ERROR_SUCCESS, write(key, longest.c_str(), REG_BINARY, data));
    DWORD type = 0;
    Bytes back;
    EXPECT_EQ(ERROR_SUCCESS, read(key, longest.c_str(), type, back));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, write(key, tooLong.c_str(), REG_BINARY, data));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, read(key, tooLong.c_str(), type, back));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteValueA(key, tooLong.c_str()));
    RegCloseKey(key);
}

TEST_F(RegistryApi, BadArgumentsOfValueCalls)
{
    HKEY key = create("Args");
    DWORD reserved = 0, size = 4, type = 0;
    BYTE buffer[4];
    // A non-null reserved pointer is refused, even though it points to 0.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "x", &reserved, &type, buffer, &size));
    // A buffer given without a size pointer is refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "x", nullptr, &type, buffer, nullptr));
    // nullptr data with a nonzero size is refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExA(key, "x", 0, REG_BINARY, nullptr, 4));
    HKEY *noResult = nullptr;
    // Both open and create refuse a nullptr pointer for the result handle.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Args", 0, KEY_READ, noResult));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Args", 0, nullptr, 0, KEY_READ, nullptr, noResult, nullptr));
    RegCloseKey(key);
}

// ---- handles ----

TEST_F(RegistryApi, NullGarbageAndClosedHandlesAreRefused)
{
    HKEY closed = create("Closed");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    int onStack = 0;
    // A closed handle, nullptr, made-up numbers, a stack address, -1 and a high value must all be
    // refused alike by every call below, closing included.
    const HKEY bad[] = {
        nullptr,
        closed,
        reinterpret_cast<HKEY>(0x12345),
        reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xDEADBEEF)),
        reinterpret_cast<HKEY>(&onStack),
        reinterpret_cast<HKEY>(static_cast<intptr_t>(-1)),
        reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000007u)),
    };
    for (HKEY key : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(key));
        // Set to a nonzero value so the test can check that open clears it even when it fails with
        // ERROR_INVALID_HANDLE.
        HKEY out = reinterpret_cast<HKEY>(0x1);
        BYTE data[4] = {};
        DWORD size = sizeof data, type = 0;
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExA(key, "X", 0, KEY_READ, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCreateKeyExA(key, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(key, "X", nullptr, &type, data, &size));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(key, "X", 0, REG_BINARY, data, size));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValueA(key, "X"));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteKeyA(key, "X"));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(key));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    }
}

TEST_F(RegistryApi, StaleHandleStaysInvalidWhenItsSlotIsReused)
{
    HKEY first = create("First");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(first));
    HKEY second = open("First"); // takes the slot that `first` had
    // The reopened key gets a handle value unlike the closed one, so a stale handle can never
    // reach the new key.
    EXPECT_NE(first, second);
    // A REG_DWORD with nullptr data and size 0 is accepted through the live handle below. Only the
    // stale handle makes this call fail.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(first, "V", 0, REG_DWORD, nullptr, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(first));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(second, "V", 0, REG_DWORD, nullptr, 0));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(second));
    // A second close of the same handle is refused.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(second));
}

TEST_F(RegistryApi, ClosingARootIsHarmless)
{
    for (HKEY rootKey : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS}) {
        // The predefined roots stay usable after a close. Each round writes "Still" and then
        // deletes it, so nothing is left behind.
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(rootKey));
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(rootKey, "Still", 0, REG_BINARY, nullptr, 0));
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(rootKey, "Still"));
    }
}

TEST_F(RegistryApi, HandlesDieWithTheirRoot)
{
    HKEY key = create("Here");
    TempRoot other; // the layer now uses another store
    // The old store's handles are refused outright, not just pointed at the new store.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(key, "V", 0, REG_BINARY, nullptr, 0));
    HKEY there = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Here", 0, KEY_READ, &there));
}

struct AccessCase {
    const char *label;
    REGSAM access;
    // The codes expected from query value, set value, delete value, create subkey and enumerate
    // subkeys, in that order.
    LONG query, set, remove, createChild, enumerate;
};

TEST_F(RegistryApi, AccessMaskIsHonoured)
{
    HKEY setup = create("Guarded");
    ASSERT_EQ(ERROR_SUCCESS, write(setup, "V", REG_SZ, bytesOf("v", 2)));
    RegCloseKey(setup);
    const LONG ok = ERROR_SUCCESS, denied = ERROR_ACCESS_DENIED;
    // As the table has it, KEY_READ can query and enumerate, and KEY_WRITE can set, delete values
    // and create subkeys. A mask of 0 can do nothing.
    const AccessCase cases[] = {
        {"query only", KEY_QUERY_VALUE, ok, denied, denied, denied, denied},
        {"set only", KEY_SET_VALUE, denied, ok, ok, denied, denied},
        {"read", KEY_READ, ok, denied, denied, denied, ok},
        {"write", KEY_WRITE, denied, ok, ok, ok, denied},
        {"the library's 15", 15, ok, ok, ok, ok, ok},
        {"nothing", 0, denied, denied, denied, denied, denied},
    };
    for (const AccessCase &c : cases) {
        SCOPED_TRACE(c.label);
        HKEY key = open("Guarded", c.access);
        DWORD type = 0, size = 0;
        EXPECT_EQ(c.query, RegQueryValueExA(key, "V", nullptr, &type, nullptr, &size));
        EXPECT_EQ(c.set, RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE *>("v"), 2));
        EXPECT_EQ(c.remove, RegDeleteValueA(key, "V"));
        // Restores V so the next case's query finds it. The table gives set rights to every mask
        // that can delete.
        if (c.remove == ERROR_SUCCESS)
            RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE *>("v"), 2);
        HKEY child = nullptr;
        EXPECT_EQ(c.createChild,
                  RegCreateKeyExA(key, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr));
        if (child) {
            RegCloseKey(child);
            // Removes "Child" so every case starts without it. The result is not checked.
            RegDeleteKeyA(key, "Child");
        }
        char name[64];
        DWORD nameSize = sizeof name;
        // Made through HKLM with full rights, so index 0 has an entry whatever this handle's
        // rights are. In later rounds this just opens and closes the existing key.
        RegCloseKey(create("Guarded\\Existing"));
        EXPECT_EQ(c.enumerate, RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
        RegCloseKey(key);
    }
}

TEST_F(RegistryApi, ArmedOpenFailureStandsForMissingWriteRights)
{
    HKEY made = create("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices");
    RegCloseKey(made);
    // Arms exactly one failure of opens asking for write rights. The read-only open below does not
    // use it up.
    w32testFailCalls("RegOpenKeyExA.write", 1);
    HKEY key = nullptr;
    // A read-only open is not affected, a write open fails once.
    EXPECT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0,
                            KEY_QUERY_VALUE, &key));
    RegCloseKey(key);
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0,
                            15, &key));
    // The armed failure also clears the output handle.
    EXPECT_EQ(nullptr, key);
    // The single armed failure is spent, so the same open now succeeds.
    EXPECT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0,
                            15, &key));
    RegCloseKey(key);
    // Clears any armed failures so none carries into later tests.
    w32testResetFailures();
}

struct ArmedCase {
    const char *operation;
    LONG expected;
};

TEST_F(RegistryApi, ArmedFailuresOfEachOperationFailOnceWithTheirCode)
{
    const ArmedCase cases[] = {
        {"RegOpenKeyExA", ERROR_ACCESS_DENIED},    {"RegCreateKeyExA", ERROR_ACCESS_DENIED},
        {"RegCreateKeyExA.write", ERROR_ACCESS_DENIED}, {"RegQueryValueExA", ERROR_CANTREAD},
        {"RegSetValueExA", ERROR_CANTWRITE},       {"RegDeleteValueA", ERROR_CANTWRITE},
        {"RegFlushKey", ERROR_CANTWRITE},          {"RegDeleteKeyA", ERROR_ACCESS_DENIED},
    };
    // Runs the operation `name` stands for, in a way that succeeds unarmed.
    auto call = [this](const std::string &name, HKEY key) -> LONG {
        HKEY out = nullptr;
        DWORD size = 0;
        // Starts at -1 so a name the chain does not know fails both expectations.
        LONG result = -1;
        // rfind with position 0 is a prefix test, so "RegCreateKeyExA" and "RegCreateKeyExA.write"
        // both run the same create with KEY_WRITE.
        if (name == "RegOpenKeyExA")
            result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Armed", 0, KEY_READ, &out);
        else if (name.rfind("RegCreateKeyExA", 0) == 0)
            result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Armed", 0, nullptr, 0, KEY_WRITE, nullptr, &out, nullptr);
        else if (name == "RegQueryValueExA")
            result = RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size);
        else if (name == "RegSetValueExA")
            result = write(key, "V", REG_BINARY, Bytes{2});
        else if (name == "RegDeleteValueA")
            result = RegDeleteValueA(key, "V");
        else if (name == "RegFlushKey")
            result = RegFlushKey(key);
        else if (name == "RegDeleteKeyA")
            result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Armed");
        if (out)
            RegCloseKey(out);
        return result;
    };
    for (const ArmedCase &c : cases) {
        SCOPED_TRACE(c.operation);
        // Later rounds open the existing "Armed" key. The value is written again because the
        // RegDeleteValueA case removes it.
        HKEY key = create("Armed");
        ASSERT_EQ(ERROR_SUCCESS, write(key, "V", REG_BINARY, Bytes{1}));
        w32testFailCalls(c.operation, 1);
        EXPECT_EQ(c.expected, call(c.operation, key));
        // Each failure is armed once, so the second identical call must succeed. In the
        // RegDeleteKeyA case that call really deletes "Armed", and the next round's create makes
        // it afresh.
        EXPECT_EQ(ERROR_SUCCESS, call(c.operation, key));
        RegCloseKey(key);
    }
    w32testResetFailures();
}

TEST_F(RegistryApi, LastErrorIsLeftAlone)
{
    HKEY key = create("Quiet");
    // Successes, a missing key, a missing value and an invalid handle must all leave this value in
    // place. Registry calls report only through their return code.
    SetLastError(0xBEEF);
    DWORD size = 0;
    HKEY none = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Nope", 0, KEY_READ, &none));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Nope", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Yes", 0, REG_BINARY, nullptr, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    EXPECT_EQ(0xBEEFu, GetLastError());
}

// ---- enumeration ----

TEST_F(RegistryApi, EnumerationListsSubkeysByNameAndValuesByAge)
{
    HKEY key = create("List");
    for (const char *child : {"beta", "Alpha", "gamma"})
        RegCloseKey(create((std::string("List\\") + child).c_str()));
    // Subkeys come back sorted by name without regard to case, so "Alpha" sorts before "beta"
    // whatever order they were made in.
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), subkeyNames(key));
    for (const char *value : {"z", "a", "m"})
        ASSERT_EQ(ERROR_SUCCESS, write(key, value, REG_BINARY, Bytes{1}));
    // Values, unlike subkeys, stay in the order they were written.
    EXPECT_EQ((std::vector<std::string>{"z", "a", "m"}), valueNames(key));

    char small[3];
    DWORD size = sizeof small;
    // "Alpha" needs 6 bytes with its NUL, which is more than the 3 given.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(key, 0, small, &size, nullptr, nullptr, nullptr, nullptr));
    // The size is reset before each call because a call can change it. Index 3 is one past the
    // three entries.
    size = sizeof small;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 3, small, &size, nullptr, nullptr, nullptr, nullptr));
    size = sizeof small;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueA(key, 3, small, &size, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

} // namespace
