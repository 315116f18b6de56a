// One registry key held open for the lifetime of the object.
#include "registry_key.h"

#include <cstring>

namespace {

// Read and write access: query, set, create subkey, enumerate subkeys. A key
// that is only read is opened with it all the same.
const REGSAM kKeyAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;

} // namespace

RegistryKey::RegistryKey(const char *path, DWORD flags, HKEY rootKey)
    : root(rootKey), key(nullptr), valueType(REG_NONE), valueSize(0), valueBuffer()
{
    Open(path, flags);
}

RegistryKey::~RegistryKey()
{
    Flush();
    if (key)
        RegCloseKey(key);
}

void RegistryKey::Open(const char *path, DWORD flags)
{
    if (!path)
        return;
    subKey = path;
    cachedName.clear();
    cachedValue.clear();
    // A key opened before would be lost when the new one lands in `key`.
    if (key) {
        RegCloseKey(key);
        key = nullptr;
    }
    if (RegOpenKeyExA(root, subKey.c_str(), 0, kKeyAccess, &key) == ERROR_SUCCESS)
        return;
    if (flags & CreateIfMissing) {
        char noClass[] = "";
        DWORD disposition = 0;
        if (RegCreateKeyExA(root, subKey.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE, kKeyAccess, nullptr, &key,
                            &disposition) == ERROR_SUCCESS)
            return;
    }
    key = nullptr;
}

bool RegistryKey::ReadString(const char *name, std::string &text)
{
    text.clear();
    if (!name)
        return false;
    // The default value (empty name) always goes to the registry.
    if (*name && cachedName == name) {
        text = cachedValue;
        return true;
    }
    if (!key)
        return false;
    cachedName.clear();
    cachedValue.clear();

    valueSize = sizeof valueBuffer;
    if (RegQueryValueExA(key, name, nullptr, &valueType, valueBuffer, &valueSize) != ERROR_SUCCESS)
        return false;
    if (valueType != REG_SZ)
        return false;
    // Stored data need not end in a terminator: the text ends at the first
    // NUL within the bytes returned, else at the last of them.
    const size_t count = valueSize <= sizeof valueBuffer ? valueSize : sizeof valueBuffer;
    const void *end = std::memchr(valueBuffer, '\0', count);
    const size_t length = end ? static_cast<size_t>(static_cast<const BYTE *>(end) - valueBuffer) : count;
    cachedName = name;
    cachedValue.assign(reinterpret_cast<const char *>(valueBuffer), length);
    text = cachedValue;
    return true;
}

bool RegistryKey::WriteString(const char *name, const char *text)
{
    if (!key || !name || !text)
        return false;
    if (!*text)
        return RegDeleteValueA(key, name) == ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), size) == ERROR_SUCCESS;
}

bool RegistryKey::WriteBinary(const char *name, DWORD value)
{
    if (!key || !name)
        return false;
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    return RegSetValueExA(key, name, 0, REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const char *name)
{
    if (!key || !name)
        return false;
    return RegDeleteValueA(key, name) == ERROR_SUCCESS;
}

bool RegistryKey::Flush()
{
    if (!key)
        return false;
    return RegFlushKey(key) == ERROR_SUCCESS;
}
