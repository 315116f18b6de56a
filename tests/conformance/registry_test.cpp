// The registry functions as Win32 states them, each case below a fresh key
// of HKEY_CURRENT_USER\Software: paths, dispositions, name and depth limits,
// deletion, stale handles, values of every type, sizes, names, access
// rights, the last error and enumeration. The predefined root keys are only
// read.
#include "conformance.h"

#include "common/registry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using conformance::ScratchKey;
using testcommon::subkeyNames;
using testcommon::valueNames;
using Bytes = std::vector<BYTE>;

// The first `count` bytes of `text`, its terminator included when counted.
Bytes bytesOf(const char *text, size_t count)
{
    return Bytes(reinterpret_cast<const BYTE *>(text), reinterpret_cast<const BYTE *>(text) + count);
}

// Reads a value whole (size first, then data); its error code on failure.
LONG readValue(HKEY key, const char *name, DWORD &type, Bytes &data)
{
    DWORD size = 0;
    LONG error = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (error != ERROR_SUCCESS)
        return error;
    data.assign(size, 0xEE);
    error = RegQueryValueExA(key, name, nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    data.resize(size);
    return error;
}

// Writes `data` as value `name` of type `type`.
LONG writeValue(HKEY key, const char *name, DWORD type, const Bytes &data)
{
    return RegSetValueExA(key, name, 0, type, data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()));
}

// Writes `text` as a REG_SZ with its terminator.
LONG writeText(HKEY key, const std::string &name, const std::string &text)
{
    return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// The REG_SZ text of value `name`, or "<error N>".
std::string textOf(HKEY key, const std::string &name)
{
    char buffer[256] = {};
    DWORD type = 0, size = sizeof buffer - 1;
    const LONG error = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    return error == ERROR_SUCCESS ? std::string(buffer) : "<error " + std::to_string(error) + ">";
}

// The names of the values of `key`, sorted: for cases where order is not the point.
std::vector<std::string> sortedValueNames(HKEY key)
{
    std::vector<std::string> names = valueNames(key);
    std::sort(names.begin(), names.end());
    return names;
}

// A handle value as a trace label.
std::string handleLabel(HKEY key)
{
    return "handle " + std::to_string(reinterpret_cast<uintptr_t>(key));
}

// Each case works below its own scratch key.
class Registry : public ::testing::Test {
protected:
    // Creates `path` below `parent` (the scratch key by default); fails the case otherwise.
    HKEY create(const std::string &path, DWORD *disposition = nullptr, HKEY parent = nullptr,
                REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(parent ? parent : scratch.key(), path.c_str(), 0, nullptr, 0, access,
                                                 nullptr, &key, disposition))
            << path;
        return key;
    }

    // Opens `path` below the scratch key; fails the case otherwise.
    HKEY open(const std::string &path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch.key(), path.c_str(), 0, access, &key)) << path;
        return key;
    }

    ScratchKey scratch;
};

// ---- keys ----

struct PathCase {
    const char *path;
    LONG result;      // of creating it, and of opening it afterwards
    const char *same; // the plain path of the key it names, when made
};

TEST_F(Registry, CreateAcceptsAndRefusesPaths)
{
    const PathCase cases[] = {
        {"One", ERROR_SUCCESS, "One"},
        {"Two\\Levels\\Deep", ERROR_SUCCESS, "Two\\Levels\\Deep"},
        {"Trailing\\", ERROR_SUCCESS, "Trailing"},
        {"With Space\\and.dots-and_all", ERROR_SUCCESS, "With Space\\and.dots-and_all"},
        // A run of separators counts as one.
        {"Doubled\\\\Separator", ERROR_SUCCESS, "Doubled\\Separator"},
        {"Tripled\\\\\\Separator\\\\", ERROR_SUCCESS, "Tripled\\Separator"},
        // The path is relative to its key: it cannot start at a root.
        {"\\Leading", ERROR_BAD_PATHNAME, nullptr},
        {"\\", ERROR_BAD_PATHNAME, nullptr},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        HKEY key = reinterpret_cast<HKEY>(0x1234);
        DWORD disposition = 0;
        EXPECT_EQ(c.result,
                  RegCreateKeyExA(scratch.key(), c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition));
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
            EXPECT_EQ(ERROR_SUCCESS, writeText(key, "Path", c.path));
            EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
        } else {
            EXPECT_EQ(nullptr, key);
        }
        HKEY again = nullptr;
        EXPECT_EQ(c.result, RegOpenKeyExA(scratch.key(), c.path, 0, KEY_READ, &again));
        RegCloseKey(again);
        if (c.same) {
            HKEY plain = open(c.same, KEY_READ);
            EXPECT_EQ(c.path, textOf(plain, "Path"));
            RegCloseKey(plain);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"Doubled", "One", "Trailing", "Tripled", "Two", "With Space"}),
              subkeyNames(scratch.key()));
}

TEST_F(Registry, CreateMakesEveryMissingLevelAndReportsDisposition)
{
    DWORD disposition = 0;
    HKEY deep = create("Software\\Brelix\\Kestrune", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    HKEY middle = open("Software\\Brelix");
    EXPECT_EQ(std::vector<std::string>{"Kestrune"}, subkeyNames(middle));

    HKEY same = create("SOFTWARE\\brelix\\KESTRUNE", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    // One key under either spelling: a value written through one handle
    // shows through the other.
    const Bytes data = bytesOf("x", 2);
    EXPECT_EQ(ERROR_SUCCESS, writeValue(same, "V", REG_SZ, data));
    DWORD type = 0;
    Bytes back;
    EXPECT_EQ(ERROR_SUCCESS, readValue(deep, "v", type, back));
    EXPECT_EQ(data, back);
    // Names keep the case they were created with.
    HKEY software = open("software");
    EXPECT_EQ(std::vector<std::string>{"Brelix"}, subkeyNames(software));
    for (HKEY key : {deep, middle, same, software})
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(Registry, OpenMissingKeyFailsAndClearsTheHandle)
{
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(scratch.key(), "No\\Such\\Key", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
    // Opening never creates.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(scratch.key(), "No", 0, KEY_READ, &key));
    EXPECT_TRUE(subkeyNames(scratch.key()).empty());
}

TEST_F(Registry, NullOrEmptySubkeyOpensTheKeyItself)
{
    HKEY parent = create("Parent");
    for (const char *subKey : {static_cast<const char *>(nullptr), ""}) {
        HKEY again = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(parent, subKey, 0, KEY_ALL_ACCESS, &again));
        EXPECT_NE(nullptr, again);
        EXPECT_EQ(ERROR_SUCCESS, writeValue(again, "Through", REG_DWORD, Bytes{1, 0, 0, 0}));
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(again));
    }
    // Creating "" opens the key itself too.
    HKEY same = create("", nullptr, parent);
    EXPECT_EQ(std::vector<std::string>{"Through"}, valueNames(same));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(same));
    EXPECT_TRUE(subkeyNames(parent).empty());
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(parent));
}

TEST_F(Registry, CreatingTheEmptySubkeyOpensAnExistingKey)
{
    WINE_DIFFERENCE("Wine reports REG_CREATED_NEW_KEY for the key itself; Win32 reports the existing key opened");
    DWORD disposition = 0;
    HKEY same = create("", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    RegCloseKey(same);
}

TEST_F(Registry, RelativePathsAndSeparateRoots)
{
    HKEY parent = create("A");
    HKEY child = create("B\\C", nullptr, parent);
    RegCloseKey(child);
    HKEY viaScratch = open("A\\B\\C");
    RegCloseKey(viaScratch);
    HKEY viaRoot = nullptr;
    EXPECT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, (scratch.path() + "\\A\\B\\C").c_str(), 0, KEY_READ, &viaRoot));
    RegCloseKey(viaRoot);
    // The same path below another root is another key.
    HKEY machine = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, (scratch.path() + "\\A").c_str(), 0, KEY_READ, &machine));
    RegCloseKey(parent);
}

TEST_F(Registry, KeyNamesReach255Characters)
{
    const std::string longest(255, 'k');
    HKEY key = create(longest);
    EXPECT_EQ(ERROR_SUCCESS, writeText(key, "V", "long"));
    RegCloseKey(key);
    EXPECT_EQ(std::vector<std::string>{longest}, subkeyNames(scratch.key()));
    key = open(std::string(255, 'K'), KEY_READ);
    EXPECT_EQ("long", textOf(key, "V"));
    RegCloseKey(key);
}

TEST_F(Registry, KeyNamesLongerThan255CharactersAreRefused)
{
    WINE_DIFFERENCE("Wine makes keys of any name length; Win32 refuses names longer than 255 characters");
    const std::string tooLong(256, 'k');
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_NE(ERROR_SUCCESS,
              RegCreateKeyExA(scratch.key(), tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(nullptr, key);
    EXPECT_TRUE(subkeyNames(scratch.key()).empty());
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(scratch.key(), tooLong.c_str(), 0, KEY_READ, &key));
    RegDeleteKeyA(scratch.key(), tooLong.c_str()); // where it was made after all
}

// A path of `levels` names "k".
std::string chain(size_t levels)
{
    std::string path;
    for (size_t i = 0; i < levels; ++i)
        path += i ? "\\k" : "k";
    return path;
}

// The scratch key is two levels below its root (Software\name).
constexpr size_t kScratchDepth = 2;
// Win32's key tree is at most this many levels deep below a root key.
constexpr size_t kMaxDepth = 512;

class RegistryDepth : public Registry {
protected:
    // Opens a chain of "k" keys from the scratch key down to `depth` levels
    // below the root, made at most 30 levels a call.
    HKEY chainTo(size_t depth)
    {
        HKEY key = scratch.key();
        for (size_t at = kScratchDepth; at < depth;) {
            const size_t step = std::min<size_t>(30, depth - at);
            HKEY next = nullptr;
            EXPECT_EQ(ERROR_SUCCESS,
                      RegCreateKeyExA(key, chain(step).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &next, nullptr))
                << "at depth " << at;
            if (key != scratch.key())
                RegCloseKey(key);
            key = next;
            at += step;
        }
        return key;
    }
};

TEST_F(RegistryDepth, KeysReach512LevelsBelowTheirRoot)
{
    HKEY deep = chainTo(kMaxDepth - 12);
    HKEY deepest = create("last\\" + chain(11), nullptr, deep);
    EXPECT_EQ(ERROR_SUCCESS, writeValue(deepest, "At512", REG_DWORD, Bytes{0, 2, 0, 0}));
    RegCloseKey(deepest);
    RegCloseKey(deep);
}

struct DepthCase {
    size_t start;  // depth below the root of the key the call starts from
    size_t levels; // levels the call would create below it
};

TEST_F(RegistryDepth, KeysDeeperThan512LevelsAreRefusedWhole)
{
    WINE_DIFFERENCE("Wine makes keys at any depth; Win32 refuses a tree deeper than 512 levels");
    const DepthCase cases[] = {{kMaxDepth, 1}, {kMaxDepth - 12, 13}, {kMaxDepth - 30, 31}};
    for (const DepthCase &c : cases) {
        SCOPED_TRACE("from depth " + std::to_string(c.start) + ", " + std::to_string(c.levels) + " levels");
        HKEY start = chainTo(c.start);
        const std::string first = "case" + std::to_string(&c - cases);
        const std::string path = first + (c.levels > 1 ? "\\" + chain(c.levels - 1) : "");
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_INVALID_PARAMETER,
                  RegCreateKeyExA(start, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
        // Nothing of it was made.
        key = nullptr;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(start, first.c_str(), 0, KEY_READ, &key));
        RegCloseKey(key);
        if (start != scratch.key())
            RegCloseKey(start);
    }
    // Far deeper in one call: refused too, and nothing made.
    HKEY key = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExA(scratch.key(), ("far\\" + chain(5000)).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(scratch.key(), "far", 0, KEY_READ, &key));
}

// ---- deleting keys ----

TEST_F(Registry, DeleteKeyOnlyWithoutSubkeys)
{
    HKEY leaf = create("Tree\\Leaf");
    EXPECT_EQ(ERROR_SUCCESS, writeValue(leaf, "V", REG_BINARY, Bytes{1, 2}));
    RegCloseKey(leaf);

    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(scratch.key(), "Tree"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(scratch.key(), "Tree\\Nothing"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch.key(), "TREE\\leaf"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch.key(), "Tree"));
    HKEY gone = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(scratch.key(), "Tree", 0, KEY_READ, &gone));

    // A key made again under the old name starts without the old values.
    leaf = create("Tree\\Leaf");
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, readValue(leaf, "V", type, data));
    RegCloseKey(leaf);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyA(scratch.key(), nullptr));
}

TEST_F(Registry, DeletingTheEmptySubkeyDeletesTheKeyItself)
{
    HKEY parent = create("Parent");
    HKEY doomed = create("Doomed", nullptr, parent);
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(parent, "")) << "it has a subkey";
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(doomed, ""));
    EXPECT_TRUE(subkeyNames(parent).empty());
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(doomed));
    RegCloseKey(parent);
}

TEST_F(Registry, HandleOfADeletedKeyReportsIt)
{
    HKEY doomed = create("Doomed");
    ASSERT_EQ(ERROR_SUCCESS, writeValue(doomed, "V", REG_SZ, bytesOf("a", 2)));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch.key(), "Doomed"));
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(ERROR_KEY_DELETED, readValue(doomed, "V", type, data));
    EXPECT_EQ(ERROR_KEY_DELETED, writeValue(doomed, "V", REG_SZ, bytesOf("a", 2)));
    EXPECT_EQ(ERROR_KEY_DELETED, RegDeleteValueA(doomed, "V"));
    HKEY child = nullptr;
    EXPECT_EQ(ERROR_KEY_DELETED,
              RegCreateKeyExA(doomed, "Orphan", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
    char name[16];
    DWORD size = sizeof name;
    EXPECT_EQ(ERROR_KEY_DELETED, RegEnumKeyExA(doomed, 0, name, &size, nullptr, nullptr, nullptr, nullptr));
    size = sizeof name;
    EXPECT_EQ(ERROR_KEY_DELETED, RegEnumValueA(doomed, 0, name, &size, nullptr, nullptr, nullptr, nullptr));
    // A new key of the same name is not the old handle's key.
    HKEY reborn = create("Doomed");
    EXPECT_EQ(ERROR_KEY_DELETED, writeValue(doomed, "V", REG_SZ, bytesOf("a", 2)));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(doomed));
    EXPECT_TRUE(valueNames(reborn).empty());
    RegCloseKey(reborn);
}

// ---- root keys ----

const HKEY kRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS};

TEST_F(Registry, ClosingARootKeyIsHarmless)
{
    for (HKEY root : kRoots) {
        SCOPED_TRACE(handleLabel(root));
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(root));
        HKEY again = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, nullptr, 0, KEY_READ, &again));
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(again));
    }
    // The scratch key is still there by its full path.
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, scratch.path().c_str(), 0, KEY_READ, &key));
    RegCloseKey(key);
}

TEST_F(Registry, OpeningARootKeyItselfGivesTheRootKey)
{
    for (HKEY root : kRoots) {
        SCOPED_TRACE(handleLabel(root));
        HKEY again = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, "", 0, KEY_READ, &again));
        EXPECT_EQ(root, again);
    }
}

TEST_F(Registry, RootKeysCannotBeDeleted)
{
    EXPECT_NE(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""));
    // Still there: a missing value is missing, not in a deleted key.
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(HKEY_LOCAL_MACHINE, "conformance: no such value", nullptr, nullptr, nullptr, &size));
}

// ---- values ----

struct ValueCase {
    const char *label;
    DWORD type;
    Bytes data;
};

TEST_F(Registry, ValuesComeBackExactlyAsStored)
{
    Bytes large(100000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<BYTE>(i * 7);
    const ValueCase cases[] = {
        {"text with terminator", REG_SZ, bytesOf("255 0 0", 8)},
        {"empty text, no bytes", REG_SZ, {}},
        {"embedded NULs", REG_SZ, bytesOf("a\0b\0", 4)},
        {"expandable text", REG_EXPAND_SZ, bytesOf("%WINDIR%\\x", 11)},
        {"multi text", REG_MULTI_SZ, bytesOf("one\0two\0\0", 9)},
        {"empty multi text", REG_MULTI_SZ, bytesOf("\0", 1)},
        {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"binary with zeros", REG_BINARY, {0, 0, 0, 0}},
        {"empty binary", REG_BINARY, {}},
        {"large binary", REG_BINARY, large},
        {"no type", REG_NONE, {1, 2, 3}},
        {"unknown type", 0x12345, {9}},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(ERROR_SUCCESS, writeValue(scratch.key(), c.label, c.type, c.data));
        DWORD type = 0;
        Bytes back;
        ASSERT_EQ(ERROR_SUCCESS, readValue(scratch.key(), c.label, type, back));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.data, back);
    }
    // Overwriting changes type and data alike.
    ASSERT_EQ(ERROR_SUCCESS, writeValue(scratch.key(), "dword", REG_SZ, bytesOf("now text", 9)));
    DWORD type = 0;
    Bytes back;
    ASSERT_EQ(ERROR_SUCCESS, readValue(scratch.key(), "DWORD", type, back));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(bytesOf("now text", 9), back);
}

TEST_F(Registry, TextStoredWithoutTerminatorComesBackWithout)
{
    WINE_DIFFERENCE("Wine adds a terminator to text stored without one; Win32 returns the bytes as stored");
    for (DWORD type : {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ}) {
        SCOPED_TRACE("type " + std::to_string(type));
        ASSERT_EQ(ERROR_SUCCESS, writeValue(scratch.key(), "Bare", type, bytesOf("abc", 3)));
        DWORD readType = 0;
        Bytes back;
        ASSERT_EQ(ERROR_SUCCESS, readValue(scratch.key(), "Bare", readType, back));
        EXPECT_EQ(bytesOf("abc", 3), back);
        // Listing it says the same.
        char name[8];
        DWORD nameSize = sizeof name, dataSize = 0;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegEnumValueA(scratch.key(), 0, name, &nameSize, nullptr, nullptr, nullptr, &dataSize));
        EXPECT_EQ(3u, dataSize);
    }
}

TEST_F(Registry, QuerySizesAndShortBuffers)
{
    HKEY key = scratch.key();
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Text", REG_SZ, bytesOf("hello", 6)));

    // Size query: no buffer, size and type come back.
    DWORD type = 0, size = 1000;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

    // One byte short: ERROR_MORE_DATA and the size needed.
    BYTE buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    size = 5;
    type = 0;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "Text", nullptr, &type, buffer, &size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

    // Exactly enough.
    size = 6;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, nullptr, buffer, &size));
    EXPECT_EQ(0, std::memcmp(buffer, "hello", 6));
    EXPECT_EQ(6u, size);

    // Existence only: neither buffer nor size.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, nullptr));

    // A binary value one byte short.
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Binary", REG_BINARY, Bytes{1, 2, 3, 4, 5}));
    size = 4;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "Binary", nullptr, nullptr, buffer, &size));
    EXPECT_EQ(5u, size);

    // An empty REG_SZ has size 0.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Empty", 0, REG_SZ, nullptr, 0));
    size = 8;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Empty", nullptr, &type, buffer, &size));
    EXPECT_EQ(0u, size);
}

TEST_F(Registry, MissingValueIsNotFound)
{
    DWORD type = 0, size = 77;
    BYTE buffer[8];
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(scratch.key(), "Missing", nullptr, &type, nullptr, &size));
    size = sizeof buffer;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(scratch.key(), "Missing", nullptr, &type, buffer, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(scratch.key(), "Missing", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(scratch.key(), "Missing"));
}

TEST_F(Registry, ValueNamesIgnoreCaseAndKeepTheirOwn)
{
    HKEY key = scratch.key();
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Run As A Service", REG_BINARY, Bytes{1, 0, 0, 0}));
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "RUN AS A SERVICE", REG_BINARY, Bytes{0, 0, 0, 0}));
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Second", REG_SZ, bytesOf("s", 2)));
    EXPECT_EQ((std::vector<std::string>{"Run As A Service", "Second"}), sortedValueNames(key));
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(ERROR_SUCCESS, readValue(key, "run as a service", type, data));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), data);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "run AS a SERVICE"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "Run As A Service"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, readValue(key, "Run As A Service", type, data));

    // Bytes of the ANSI code page beyond ASCII are kept as they are.
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Caf\xE9 \xA9", REG_BINARY, Bytes{7}));
    ASSERT_EQ(ERROR_SUCCESS, readValue(key, "CAF\xC9 \xA9", type, data));
    EXPECT_EQ((std::vector<std::string>{"Caf\xE9 \xA9", "Second"}), sortedValueNames(key));
}

TEST_F(Registry, DefaultValueHasTheEmptyOrNullName)
{
    HKEY key = create("App Paths\\Kestrune.exe");
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, readValue(key, "", type, data));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, readValue(key, nullptr, type, data));
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, nullptr, REG_SZ, bytesOf("C:\\K\\Kestrune.exe", 18)));
    ASSERT_EQ(ERROR_SUCCESS, readValue(key, "", type, data));
    EXPECT_EQ(bytesOf("C:\\K\\Kestrune.exe", 18), data);
    EXPECT_EQ(std::vector<std::string>{""}, valueNames(key));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, ""));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, readValue(key, nullptr, type, data));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, nullptr));
    RegCloseKey(key);
}

TEST_F(Registry, ValueNamesAreAtMost16383Characters)
{
    HKEY key = scratch.key();
    const std::string longest(16383, 'v');
    const std::string tooLong(16384, 'v');
    const Bytes data{1};
    EXPECT_EQ(ERROR_SUCCESS, writeValue(key, longest.c_str(), REG_BINARY, data));
    DWORD type = 0;
    Bytes back;
    EXPECT_EQ(ERROR_SUCCESS, readValue(key, longest.c_str(), type, back));
    EXPECT_EQ(data, back);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, writeValue(key, tooLong.c_str(), REG_BINARY, data));
    // A longer name names no value.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, readValue(key, tooLong.c_str(), type, back));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, tooLong.c_str()));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, longest.c_str()));
}

TEST_F(Registry, BadArgumentsOfValueCalls)
{
    HKEY key = scratch.key();
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "x", REG_BINARY, Bytes{1, 2, 3, 4}));
    DWORD reserved = 0, size = 4, type = 0;
    BYTE buffer[4];
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "x", &reserved, &type, buffer, &size));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "x", nullptr, &type, buffer, nullptr));
    // Bytes counted at the null address cannot be read.
    EXPECT_EQ(ERROR_NOACCESS, RegSetValueExA(key, "x", 0, REG_BINARY, nullptr, 4));
    DWORD readType = 0;
    Bytes back;
    EXPECT_EQ(ERROR_SUCCESS, readValue(key, "x", readType, back));
    EXPECT_EQ((Bytes{1, 2, 3, 4}), back);
}

// ---- handles ----

// Every call on `key` fails with ERROR_INVALID_HANDLE, RegCloseKey aside.
void expectRefusedHandle(HKEY key)
{
    SCOPED_TRACE(handleLabel(key));
    HKEY out = nullptr;
    BYTE data[4] = {};
    DWORD size = sizeof data, type = 0;
    char name[8];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExA(key, "X", 0, KEY_READ, &out));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCreateKeyExA(key, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(key, "X", nullptr, &type, data, &size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(key, "X", 0, REG_BINARY, data, size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValueA(key, "X"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteKeyA(key, "X"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
    nameSize = sizeof name;
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(key));
}

TEST_F(Registry, NullGarbageAndClosedHandlesAreRefused)
{
    HKEY closed = create("Closed");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    // Checked first, before any new handle could take its value.
    expectRefusedHandle(closed);
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(closed));
    int onStack = 0;
    for (HKEY key : {static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345)),
                     reinterpret_cast<HKEY>(&onStack)}) {
        expectRefusedHandle(key);
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key)) << handleLabel(key);
    }
    // A value outside the predefined keys' range is no key either.
    expectRefusedHandle(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xDEADBEEFu)));
}

struct AccessCase {
    const char *label;
    REGSAM access;
    LONG query, set, enumerate;
};

TEST_F(Registry, AccessMaskIsHonoured)
{
    HKEY setup = create("Guarded\\Existing");
    RegCloseKey(setup);
    setup = open("Guarded");
    ASSERT_EQ(ERROR_SUCCESS, writeText(setup, "V", "v"));
    RegCloseKey(setup);
    const LONG ok = ERROR_SUCCESS, denied = ERROR_ACCESS_DENIED;
    const AccessCase cases[] = {
        {"query only", KEY_QUERY_VALUE, ok, denied, denied},
        {"set only", KEY_SET_VALUE, denied, ok, denied},
        {"read", KEY_READ, ok, denied, ok},
        {"write", KEY_WRITE, denied, ok, denied},
        {"query, set, create and enumerate", 15, ok, ok, ok},
        {"nothing", 0, denied, denied, denied},
    };
    for (const AccessCase &c : cases) {
        SCOPED_TRACE(c.label);
        HKEY key = open("Guarded", c.access);
        DWORD type = 0, size = 0;
        EXPECT_EQ(c.query, RegQueryValueExA(key, "V", nullptr, &type, nullptr, &size));
        char name[64];
        DWORD nameSize = sizeof name;
        EXPECT_EQ(c.query, RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.set, writeText(key, "V", "v"));
        EXPECT_EQ(c.set, RegDeleteValueA(key, "V"));
        if (c.set == ERROR_SUCCESS)
            writeText(key, "V", "v");
        nameSize = sizeof name;
        EXPECT_EQ(c.enumerate, RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
        // An existing subkey opens through any parent handle.
        HKEY existing = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key, "Existing", 0, KEY_READ, &existing));
        RegCloseKey(existing);
        existing = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(key, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &existing, nullptr));
        RegCloseKey(existing);
        RegCloseKey(key);
    }
}

TEST_F(Registry, KeysWithTheRightToCreateMakeSubkeys)
{
    for (REGSAM access :
         {static_cast<REGSAM>(KEY_CREATE_SUB_KEY), static_cast<REGSAM>(KEY_WRITE), static_cast<REGSAM>(15)}) {
        SCOPED_TRACE("access " + std::to_string(access));
        HKEY parent = create("Parent", nullptr, nullptr, access);
        DWORD disposition = 0;
        HKEY child = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(parent, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, &disposition));
        EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
        RegCloseKey(child);
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch.key(), "Parent\\Child"));
        RegCloseKey(parent);
    }
}

TEST_F(Registry, KeysWithoutTheRightToCreateMakeNoSubkeys)
{
    WINE_DIFFERENCE("Wine makes a subkey through any parent handle; Win32 needs KEY_CREATE_SUB_KEY on the parent");
    RegCloseKey(create("Parent"));
    for (REGSAM access : {static_cast<REGSAM>(KEY_QUERY_VALUE), static_cast<REGSAM>(KEY_SET_VALUE),
                          static_cast<REGSAM>(KEY_READ), static_cast<REGSAM>(0)}) {
        SCOPED_TRACE("access " + std::to_string(access));
        HKEY parent = open("Parent", access);
        HKEY child = nullptr;
        EXPECT_EQ(ERROR_ACCESS_DENIED,
                  RegCreateKeyExA(parent, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
        EXPECT_EQ(nullptr, child);
        RegCloseKey(child);
        RegCloseKey(parent);
        HKEY check = open("Parent", KEY_READ);
        EXPECT_TRUE(subkeyNames(check).empty());
        RegCloseKey(check);
        RegDeleteKeyA(scratch.key(), "Parent\\Child");
    }
}

TEST_F(Registry, KeyCreatedForReadingRefusesWrites)
{
    DWORD disposition = 0;
    HKEY key = create("ReadOnly", &disposition, nullptr, KEY_READ);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    EXPECT_EQ(ERROR_ACCESS_DENIED, writeText(key, "V", "v"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(key, "V"));
    EXPECT_TRUE(valueNames(key).empty());
    RegCloseKey(key);
}

TEST_F(Registry, LastErrorIsLeftAlone)
{
    HKEY key = create("Quiet");
    SetLastError(0xBEEF);
    DWORD size = 0;
    HKEY none = nullptr;
    char name[4];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(key, "Nope", 0, KEY_READ, &none));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Nope", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Yes", 0, REG_BINARY, nullptr, 0));
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    EXPECT_EQ(0xBEEFu, GetLastError());
}

// ---- enumeration ----

TEST_F(Registry, SubkeysAreListedByName)
{
    for (const char *child : {"beta", "Alpha", "gamma", "Zeta", "alpha2", "10", "9"})
        RegCloseKey(create(child));
    EXPECT_EQ((std::vector<std::string>{"10", "9", "Alpha", "alpha2", "beta", "gamma", "Zeta"}),
              subkeyNames(scratch.key()));
}

TEST_F(Registry, SubkeysAreListedByTheirUpperCase)
{
    WINE_DIFFERENCE("Wine orders subkeys by their lower case; Win32 by their upper case, so '_' follows 'Z'");
    for (const char *child : {"_under", "Zeta", "alpha"})
        RegCloseKey(create(child));
    EXPECT_EQ((std::vector<std::string>{"alpha", "Zeta", "_under"}), subkeyNames(scratch.key()));
}

TEST_F(Registry, ValuesAreListedInTheOrderTheyWereMade)
{
    WINE_DIFFERENCE("Wine lists values by name; Win32 lists them in the order they were first written");
    HKEY key = scratch.key();
    for (const char *value : {"z", "a", "m", "B"})
        ASSERT_EQ(ERROR_SUCCESS, writeValue(key, value, REG_BINARY, Bytes{1}));
    EXPECT_EQ((std::vector<std::string>{"z", "a", "m", "B"}), valueNames(key));
    // Overwriting keeps a value's place; deleting one closes the gap.
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Z", REG_DWORD, Bytes{2, 0, 0, 0}));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "a"));
    EXPECT_EQ((std::vector<std::string>{"z", "m", "B"}), valueNames(key));
}

TEST_F(Registry, EnumerationReportsNamesTypesAndData)
{
    HKEY key = scratch.key();
    RegCloseKey(create("Child"));
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Number", REG_DWORD, Bytes{5, 0, 0, 0}));
    char name[16];
    DWORD nameSize = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("Child", std::string(name));
    EXPECT_EQ(5u, nameSize) << "the length without terminator";

    DWORD type = 0, dataSize = 8;
    BYTE data[8] = {};
    nameSize = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, data, &dataSize));
    EXPECT_EQ("Number", std::string(name));
    EXPECT_EQ(6u, nameSize);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(4u, dataSize);
    EXPECT_EQ(5, data[0]);
    // Sizes only: no data buffer.
    nameSize = sizeof name;
    dataSize = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, &dataSize));
    EXPECT_EQ(4u, dataSize);
}

TEST_F(Registry, EnumerationErrors)
{
    HKEY key = scratch.key();
    RegCloseKey(create("Alpha"));
    ASSERT_EQ(ERROR_SUCCESS, writeValue(key, "Value", REG_BINARY, Bytes{1, 2, 3}));
    char small[3];
    DWORD size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(key, 0, small, &size, nullptr, nullptr, nullptr, nullptr));
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 0, small, &size, nullptr, nullptr, nullptr, nullptr));
    // The name and its terminator must fit: five letters need six bytes.
    char exact[5];
    size = sizeof exact;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(key, 0, exact, &size, nullptr, nullptr, nullptr, nullptr));
    size = sizeof exact;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 0, exact, &size, nullptr, nullptr, nullptr, nullptr));
    // Data one byte short.
    char name[16];
    BYTE data[2];
    DWORD dataSize = sizeof data;
    size = sizeof name;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 0, name, &size, nullptr, nullptr, data, &dataSize));
    EXPECT_EQ(3u, dataSize);
    // Past the end.
    size = sizeof name;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr));
    size = sizeof name;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr));
    // Reserved must be null.
    DWORD reserved = 0;
    size = sizeof name;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegEnumKeyExA(key, 0, name, &size, &reserved, nullptr, nullptr, nullptr));
    size = sizeof name;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegEnumValueA(key, 0, name, &size, &reserved, nullptr, nullptr, nullptr));
}

// The name of value `index` of `key`, or "<error N>".
std::string valueAt(HKEY key, DWORD index)
{
    char name[64];
    DWORD size = sizeof name;
    const LONG error = RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    return error == ERROR_SUCCESS ? std::string(name, size) : "<error " + std::to_string(error) + ">";
}

// The name of subkey `index` of `key`, or "<error N>".
std::string subkeyAt(HKEY key, DWORD index)
{
    char name[64];
    DWORD size = sizeof name;
    const LONG error = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    return error == ERROR_SUCCESS ? std::string(name, size) : "<error " + std::to_string(error) + ">";
}

// An index answers the entry at that place in the key as it is now, asked
// in any order, again, from two handles at once, and after entries came or
// went between the calls. (Values are made in name order: Wine lists them
// by name.)
TEST_F(Registry, EnumerationIndexesFollowTheKeyAsItIsNow)
{
    HKEY key = scratch.key();
    HKEY other = open("");
    for (const char *name : {"a", "b", "c", "d"}) {
        ASSERT_EQ(ERROR_SUCCESS, writeValue(key, name, REG_BINARY, Bytes{1}));
        RegCloseKey(create(name));
    }
    const std::string noMore = "<error " + std::to_string(ERROR_NO_MORE_ITEMS) + ">";
    for (auto at : {valueAt, subkeyAt}) {
        EXPECT_EQ("c", at(key, 2));
        EXPECT_EQ("a", at(key, 0));
        EXPECT_EQ("d", at(key, 3));
        EXPECT_EQ("b", at(key, 1));
        EXPECT_EQ("b", at(key, 1));
        EXPECT_EQ("a", at(other, 0));
        EXPECT_EQ("c", at(key, 2));
        EXPECT_EQ("b", at(other, 1));
        EXPECT_EQ(noMore, at(key, 4));
        EXPECT_EQ("a", at(key, 0));
        EXPECT_EQ("b", at(key, 1));
    }
    // One goes, through the other handle: the later ones move up.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(other, "a"));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(other, "a"));
    for (auto at : {valueAt, subkeyAt}) {
        EXPECT_EQ("c", at(key, 1));
        EXPECT_EQ("d", at(key, 2));
        EXPECT_EQ(noMore, at(key, 3));
    }
    // One comes: a value at the end, a subkey in its place by name.
    ASSERT_EQ(ERROR_SUCCESS, writeValue(other, "e", REG_BINARY, Bytes{1}));
    RegCloseKey(create("bb"));
    EXPECT_EQ("e", valueAt(key, 3));
    EXPECT_EQ("bb", subkeyAt(key, 1));
    EXPECT_EQ("c", subkeyAt(key, 2));
    EXPECT_EQ("d", subkeyAt(key, 3));
    RegCloseKey(other);
}

// ---- names beyond ASCII ----

// Windows-1252 names whose letters are beyond ASCII.
const char *const kAnsiNames[] = {
    "Plain ASCII",
    "Caf\xE9",
    "\x80 Euro",
    "\x8A\x9A \x8C\x9C \x8E\x9E \x9F\xFF",
    ("Stra\xDF"
     "e \xB5\xA9"), // one name, split where the escape ends
};

TEST_F(Registry, AnsiNamesRoundTrip)
{
    HKEY parent = create("High");
    for (const char *name : kAnsiNames) {
        SCOPED_TRACE(name);
        HKEY key = create(name, nullptr, parent);
        ASSERT_EQ(ERROR_SUCCESS, writeText(key, name, std::string("data of ") + name));
        RegCloseKey(key);
        HKEY again = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(parent, name, 0, KEY_READ, &again));
        EXPECT_EQ(std::string("data of ") + name, textOf(again, name));
        EXPECT_EQ(std::vector<std::string>{name}, valueNames(again));
        RegCloseKey(again);
    }
    // Listed by their upper case: "\x80" (U+20AC) after every Latin letter.
    EXPECT_EQ((std::vector<std::string>{"Caf\xE9", "Plain ASCII",
                                        "Stra\xDF"
                                        "e \xB5\xA9",
                                        "\x8A\x9A \x8C\x9C \x8E\x9E \x9F\xFF", "\x80 Euro"}),
              subkeyNames(parent));
    RegCloseKey(parent);
}

// Two ANSI spellings and whether Win32 takes them as one name.
struct CasePair {
    const char *made;
    const char *other;
    bool same;
};

const CasePair kCasePairs[] = {
    {"\x9A", "\x8A", true},       // s caron
    {"\xFF", "\x9F", true},       // y diaeresis
    {"\x9C", "\x8C", true},       // oe
    {"\x9E", "\x8E", true},       // z caron
    {"caf\xE9", "CAF\xC9", true}, // Latin-1 letters
    {"\xFE\xF0\xE6", "\xDE\xD0\xC6", true},
    {"Mixed Case", "mIXED cASE", true},
    {"\xDF", "SS", false},   // sharp s has no one-letter upper case
    {"\xE9", "E", false},    // accents count
    {"\xB5", "\xCC", false}, // micro sign: its upper case is Greek
    {"\x83", "\x46", false}, // f hook: its upper case is no ANSI byte
};

TEST_F(Registry, NamesThatFoldAlikeAreOneKeyAndOneValue)
{
    for (const CasePair &pair : kCasePairs) {
        SCOPED_TRACE(std::string(pair.made) + " / " + pair.other);
        HKEY parent = create(std::string(pair.made) + " parent");
        HKEY made = create(pair.made, nullptr, parent);
        ASSERT_EQ(ERROR_SUCCESS, writeText(made, pair.made, "first"));
        RegCloseKey(made);

        HKEY other = nullptr;
        EXPECT_EQ(pair.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND,
                  RegOpenKeyExA(parent, pair.other, 0, KEY_ALL_ACCESS, &other));
        RegCloseKey(other);
        DWORD disposition = 0;
        other = create(pair.other, &disposition, parent);
        EXPECT_EQ(static_cast<DWORD>(pair.same ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY), disposition);
        // The value, by the other spelling: found, and overwritten in place.
        EXPECT_EQ(pair.same ? "first" : "<error 2>", textOf(other, pair.other));
        ASSERT_EQ(ERROR_SUCCESS, writeText(other, pair.other, "second"));
        EXPECT_EQ(pair.same ? std::vector<std::string>{pair.made} : std::vector<std::string>{pair.other},
                  valueNames(other));
        RegCloseKey(other);
        // One subkey when they are one name, with the case it was made with;
        // deleting by the other spelling deletes it.
        const std::vector<std::string> names = subkeyNames(parent);
        EXPECT_EQ(pair.same ? 1u : 2u, names.size());
        EXPECT_NE(std::find(names.begin(), names.end(), pair.made), names.end());
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(parent, pair.other));
        EXPECT_EQ(pair.same ? std::vector<std::string>{} : std::vector<std::string>{pair.made}, subkeyNames(parent));
        RegCloseKey(parent);
    }
}

} // namespace
