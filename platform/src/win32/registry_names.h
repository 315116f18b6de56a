// Registry names between the program and the store (registry_names.cpp):
// checked against Win32's limits, turned into the store's names, and
// copied back into the program's buffers.
#ifndef PLAT_WIN32_REGISTRY_NAMES_H
#define PLAT_WIN32_REGISTRY_NAMES_H

#include <windows.h>

#include "sqlite/registry_store.h"

#include <string>
#include <string_view>
#include <vector>

// Splits a subkey path at "\" into names. A leading "\" is refused; a run
// of separators inside or after the path counts as one.
LONG win32RegSplitPath(const char *path, std::vector<std::string> &names);

// The store names of a checked path.
std::vector<SqliteRegName> win32RegStoreNames(const std::vector<std::string> &names);

// The checked name of a value; null means the default value (empty name).
// A name beyond Win32's limit gets `tooLong`: ERROR_INVALID_PARAMETER when
// a value is written, ERROR_FILE_NOT_FOUND when one is looked up (no value
// can have that name).
LONG win32RegValueName(const char *name, LONG tooLong, SqliteRegName &out);

// A stored name as the caller reads it (ANSI): characters that Windows-1252
// lacks become '?'.
std::string win32RegAnsiName(const std::string &stored);

// Copies a name into a caller's buffer of `*size` characters (terminator
// included), as the enumeration functions do.
LONG win32RegCopyName(const std::string &name, LPSTR buffer, LPDWORD size);

// Copies value data into a caller's buffer the way the query functions do:
// a null buffer asks for the size only, a short one gets ERROR_MORE_DATA
// with the size needed and is left untouched.
LONG win32RegCopyData(const std::vector<unsigned char> &bytes, LPBYTE data, LPDWORD size);

#endif
