// How registry calls show in +reg trace lines: keys with the path they
// were opened by, value types by name, and a short rendering of the data.
#include "win32/registry_trace.h"

#include "trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// How much of a text value a trace line shows.
constexpr size_t kTraceTextLength = 100;

} // namespace

// A key for trace lines: a root's name, or the handle with the full name it
// was opened by (known while the reg channel is on).
std::string win32RegTraceKey(HKEY key, const Win32KeyRef &ref)
{
    if (const char *root = win32RegRootName(key))
        return root;
    char handle[24];
    std::snprintf(handle, sizeof handle, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(key)));
    return ref.path.empty() ? handle : handle + (" " + platTraceText(ref.path));
}

// The name of a value type, or its number.
std::string win32RegTypeName(DWORD type)
{
    static const char *const names[] = {"REG_NONE",  "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY",
                                        "REG_DWORD", nullptr,  nullptr,         "REG_MULTI_SZ",
                                        nullptr,     nullptr,  nullptr,         "REG_QWORD"};
    return type < sizeof names / sizeof names[0] && names[type] ? names[type] : std::to_string(type);
}

// Value data for trace lines: its size, and the text of a string or the
// number of a DWORD.
std::string win32RegTraceData(DWORD type, const void *data, size_t size)
{
    std::string text = std::to_string(size);
    if (!data)
        return text;
    const auto *bytes = static_cast<const char *>(data);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::string_view value(bytes, size);
        value = value.substr(0, value.find('\0'));
        text += ", " + platTraceText(value.substr(0, kTraceTextLength));
        if (value.size() > kTraceTextLength)
            text += "...";
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data, sizeof number);
        char rendered[32];
        std::snprintf(rendered, sizeof rendered, ", %lu (0x%lx)", static_cast<unsigned long>(number),
                      static_cast<unsigned long>(number));
        text += rendered;
    }
    return text;
}

// The handle a successful open gave, for trace lines.
std::string win32RegTraceOpened(LONG error, PHKEY result, const DWORD *disposition)
{
    if (error != ERROR_SUCCESS || !result)
        return std::to_string(error);
    Win32KeyRef opened;
    {
        std::lock_guard<std::mutex> guard(s_win32Registry.lock);
        win32RegResolve(*result, opened);
    }
    std::string text = "0, " + win32RegTraceKey(*result, opened);
    if (disposition)
        text += *disposition == REG_CREATED_NEW_KEY ? ", created" : ", opened";
    return text;
}
