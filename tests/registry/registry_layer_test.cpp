// The registry functions' layer cases, against a real store file in a
// temporary root: handles across slot reuse and root changes, armed
// failures, and the layer's own answers where Win32 leaves the outcome open.
// What Win32 states is in tests/conformance/registry_test.cpp.
#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testcommon::TempRoot;

using Bytes = std::vector<BYTE>;

Bytes bytesOf(const char *text, size_t count)
{
    return Bytes(reinterpret_cast<const BYTE *>(text), reinterpret_cast<const BYTE *>(text) + count);
}

class RegistryApi : public ::testing::Test {
protected:
    // Creates `path` below HKLM with all rights; fails the test otherwise.
    HKEY create(const char *path, DWORD *disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition));
        return key;
    }

    HKEY open(const char *path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key));
        return key;
    }

    LONG write(HKEY key, const char *name, DWORD type, const Bytes &data)
    {
        return RegSetValueExA(key, name, 0, type, data.empty() ? nullptr : data.data(),
                              static_cast<DWORD>(data.size()));
    }

    TempRoot root;
};

// ---- the layer's own answers where Win32 leaves it open ----

// Win32 leaves a short buffer's contents undefined; the layer leaves them
// as they were, and says how much a size query for a missing value needs: 0.
TEST_F(RegistryApi, ShortBufferIsLeftAsItWasAndMissingValueNeedsNothing)
{
    HKEY key = create("Sizes");
    ASSERT_EQ(ERROR_SUCCESS, write(key, "Text", REG_SZ, bytesOf("hello", 6)));
    BYTE buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    DWORD type = 0, size = 5;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "Text", nullptr, &type, buffer, &size));
    for (BYTE b : buffer)
        EXPECT_EQ(0xAA, b);
    size = 6;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Text", nullptr, nullptr, buffer, &size));
    EXPECT_EQ(0xAA, buffer[6]) << "nothing past the value";

    // A size query is answered 0; a read keeps the buffer's size.
    size = 77;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size));
    EXPECT_EQ(0u, size);
    size = 8;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, &type, buffer, &size));
    EXPECT_EQ(8u, size);
    // A name beyond the limit names no value, and is answered alike.
    size = 77;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(key, std::string(16384, 'v').c_str(), nullptr, &type, nullptr, &size));
    EXPECT_EQ(0u, size);
    RegCloseKey(key);
}

// Wine writes through a null result pointer (and faults), so this is no
// conformance case: the layer refuses it and makes nothing.
TEST_F(RegistryApi, NullResultPointerIsRefused)
{
    HKEY *noResult = nullptr;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, noResult));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Made", 0, nullptr, 0, KEY_READ, nullptr, noResult, nullptr));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Made", 0, KEY_READ, &key));
}

// Garbage, and values Win32 gives meanings the layer does not serve (-1 is
// the current process, 0x80000007 the user's local settings on later
// Windows): every call refuses them, RegCloseKey too, and a failed open
// clears its result (Win32 does not say what it leaves there).
TEST_F(RegistryApi, HandlesTheLayerDoesNotServeAreRefused)
{
    const HKEY bad[] = {
        nullptr,
        reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345)),
        reinterpret_cast<HKEY>(static_cast<intptr_t>(-1)),
        reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000007u)),
        reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xDEADBEEFu)),
    };
    for (HKEY key : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(key));
        HKEY out = reinterpret_cast<HKEY>(0x1);
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExA(key, "X", 0, KEY_READ, &out));
        EXPECT_EQ(nullptr, out);
        out = reinterpret_cast<HKEY>(0x1);
        EXPECT_EQ(ERROR_INVALID_HANDLE,
                  RegCreateKeyExA(key, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr));
        EXPECT_EQ(nullptr, out);
        DWORD size = 0;
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(key, "X", nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(key, "X", 0, REG_BINARY, nullptr, 0));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(key));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    }
}

// ---- handles ----

// Win32 may hand a closed handle's value out again; the layer's handles
// carry a generation, so a closed one stays refused.
TEST_F(RegistryApi, StaleHandleStaysInvalidWhenItsSlotIsReused)
{
    HKEY first = create("First");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(first));
    HKEY second = open("First"); // takes the slot that `first` had
    EXPECT_NE(first, second);
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(first, "V", 0, REG_DWORD, nullptr, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(first));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(second, "V", 0, REG_DWORD, nullptr, 0));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(second));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(second));
}

TEST_F(RegistryApi, HandlesDieWithTheirRoot)
{
    HKEY key = create("Here");
    TempRoot other; // the layer now uses another store
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(key, "V", 0, REG_BINARY, nullptr, 0));
    HKEY there = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Here", 0, KEY_READ, &there));
}

// ---- armed failures ----

TEST_F(RegistryApi, ArmedOpenFailureStandsForMissingWriteRights)
{
    HKEY made = create("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices");
    RegCloseKey(made);
    w32testFailCalls("RegOpenKeyExA.write", 1);
    HKEY key = nullptr;
    // A read-only open is not affected, a write open fails once.
    EXPECT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0,
                            KEY_QUERY_VALUE, &key));
    RegCloseKey(key);
    EXPECT_EQ(
        ERROR_ACCESS_DENIED,
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0, 15, &key));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                           "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0, 15, &key));
    RegCloseKey(key);
    w32testResetFailures();
}

struct ArmedCase {
    const char *operation;
    LONG expected;
};

TEST_F(RegistryApi, ArmedFailuresOfEachOperationFailOnceWithTheirCode)
{
    const ArmedCase cases[] = {
        {"RegOpenKeyExA", ERROR_ACCESS_DENIED},
        {"RegCreateKeyExA", ERROR_ACCESS_DENIED},
        {"RegCreateKeyExA.write", ERROR_ACCESS_DENIED},
        {"RegQueryValueExA", ERROR_CANTREAD},
        {"RegSetValueExA", ERROR_CANTWRITE},
        {"RegDeleteValueA", ERROR_CANTWRITE},
        {"RegFlushKey", ERROR_CANTWRITE},
        {"RegDeleteKeyA", ERROR_ACCESS_DENIED},
    };
    // Runs the operation `name` stands for, in a way that succeeds unarmed.
    auto call = [this](const std::string &name, HKEY key) -> LONG {
        HKEY out = nullptr;
        DWORD size = 0;
        LONG result = -1;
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
        HKEY key = create("Armed");
        ASSERT_EQ(ERROR_SUCCESS, write(key, "V", REG_BINARY, Bytes{1}));
        w32testFailCalls(c.operation, 1);
        EXPECT_EQ(c.expected, call(c.operation, key));
        EXPECT_EQ(ERROR_SUCCESS, call(c.operation, key));
        RegCloseKey(key);
    }
    w32testResetFailures();
}

} // namespace
