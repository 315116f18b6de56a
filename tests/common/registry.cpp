/*
 * Thin wrappers over the Win32 registry calls. Functions that take a path open their own key
 * handle and close it before returning. The enumerators work on a key the caller keeps open and
 * walk indices from 0 until a call fails. readValue first asks for the value's size, then reads
 * into a buffer of that size.
 */
#include "common/registry.h"

#include <gtest/gtest.h>

namespace testcommon {

bool keyExists(HKEY root, const char *path)
{
    HKEY key = nullptr;
    // Only the query right is asked for, since existence alone is tested.
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool readValue(HKEY root, const char *path, const char *name, DWORD &type, std::vector<BYTE> &data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // A null buffer makes the call report only type and size; for a missing value size stays 0 and
    // data ends up empty.
    bool found = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    data.assign(size, 0);
    if (found)
        found = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    if (found)
        data.resize(size);
    RegCloseKey(key);
    return found;
}

void setText(const char *path, const char *name, const std::string &text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::vector<std::string> subkeyNames(HKEY key)
{
    std::vector<std::string> names;
    char name[300];
    for (DWORD index = 0;; ++index) {
        // The call overwrites size with the name's length without its terminator, so size is reset
        // before each index and used as the length below.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

std::vector<std::string> valueNames(HKEY key)
{
    std::vector<std::string> names;
    char name[300];
    for (DWORD index = 0;; ++index) {
        DWORD size = sizeof name;
        if (RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

} // namespace testcommon
