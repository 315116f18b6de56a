// The registry as a test reads and writes it, through handles of its own.
#ifndef TESTS_COMMON_REGISTRY_H
#define TESTS_COMMON_REGISTRY_H

#include <windows.h>

#include <string>
#include <vector>

namespace testcommon {

// Whether key `path` below `root` exists.
bool keyExists(HKEY root, const char *path);

// Reads a value whole into `type` and `data`; false when missing.
bool readValue(HKEY root, const char *path, const char *name, DWORD &type, std::vector<BYTE> &data);

// Writes a REG_SZ value with its terminator below HKEY_LOCAL_MACHINE, making
// the key; fails the test when it cannot.
void setText(const char *path, const char *name, const std::string &text);

// The names of the subkeys and of the values of an open key, in
// enumeration order (RegEnumKeyExA, RegEnumValueA).
std::vector<std::string> subkeyNames(HKEY key);
std::vector<std::string> valueNames(HKEY key);

} // namespace testcommon

#endif
