// One registry key held open for the lifetime of the object, with a one-entry
// cache of the last text value read from it.
#ifndef REGISTRY_KEY_H
#define REGISTRY_KEY_H

#include <windows.h>

#include <string>

class RegistryKey {
public:
    // Open flags, a bit set.
    enum OpenFlags : DWORD {
        CreateIfMissing = 1, // create the key when it cannot be opened
    };

    // Stores `root` and opens `path` below it (see Open). Afterwards the key
    // is open when `key` is not null.
    RegistryKey(const char *path, DWORD flags, HKEY root);
    // Flushes the key to stable storage and closes it.
    virtual ~RegistryKey();

    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    // Opens `path` below `root` with read and write access, creating it when
    // asked and missing. A null path changes nothing.
    void Open(const char *path, DWORD flags);

    // Reads the text value `name` (empty: the default value) into `text`;
    // false, with `text` empty, when it is missing, not a REG_SZ or longer
    // than valueBuffer. A non-empty name read just before comes from the cache.
    bool ReadString(const char *name, std::string &text);
    // Writes `text` as a REG_SZ with its terminator; an empty text deletes
    // the value instead (false when there was none).
    bool WriteString(const char *name, const char *text);
    // Writes `value` as four REG_BINARY bytes, least significant first.
    bool WriteBinary(const char *name, DWORD value);
    bool DeleteValue(const char *name);
    // True once the key's data is on stable storage.
    bool Flush();

    std::string subKey;      // path below root, as passed to Open
    std::string cachedName;  // value last fetched by ReadString; empty for none
    std::string cachedValue; // its text
    HKEY root;               // where the key is opened and created
    HKEY key;                // the open key; null when not open
    DWORD valueType;         // type reported by the last query
    DWORD valueSize;         // byte count given to and returned by the last query
    BYTE valueBuffer[512];   // data of the last query
};

#endif
