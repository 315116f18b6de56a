// How registry calls show in +reg trace lines (registry_trace.cpp).
#ifndef PLAT_WIN32_REGISTRY_TRACE_H
#define PLAT_WIN32_REGISTRY_TRACE_H

#include "win32/registry_handle.h"

#include <windows.h>

#include <cstddef>
#include <string>

// A key: a root's name, or the handle with the full name it was opened by
// (known while the reg channel is on).
std::string win32RegTraceKey(HKEY key, const Win32KeyRef &ref);

// The name of a value type, or its number.
std::string win32RegTypeName(DWORD type);

// Value data: its size, and the text of a string or the number of a DWORD.
std::string win32RegTraceData(DWORD type, const void *data, size_t size);

// The result of an open or create: the code, and on success the new handle
// with its path and whether it was created or opened.
std::string win32RegTraceOpened(LONG error, PHKEY result, const DWORD *disposition);

#endif
