// advapi32: the registry calls (RegOpenKeyExA ... RegCloseKey) over the
// SQLite store driver: their arguments, access rights, Win32's name and
// depth limits, and their error codes. Names go through registry_names.cpp,
// trace lines through registry_trace.cpp, key handles through
// registry_handle.cpp.
#include "win32/registry_handle.h"
#include "win32/registry_names.h"
#include "win32/registry_trace.h"

#include <windows.h>

#include "api_guard.h"
#include "root.h"
#include "trace.h"

#include <string>
#include <vector>

namespace {

// The rights that change the store: refused up front on a read-only store.
constexpr REGSAM kWriteKeyRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// ---- results ----

// The Win32 code of a store status; `writing` tells a failed change from a
// failed read.
LONG win32RegError(SqliteRegStatus status, bool writing)
{
    switch (status) {
    case SqliteRegStatus::Ok:
        return ERROR_SUCCESS;
    case SqliteRegStatus::NotFound:
        return ERROR_FILE_NOT_FOUND;
    case SqliteRegStatus::KeyDeleted:
        return ERROR_KEY_DELETED;
    case SqliteRegStatus::HasChildren: // Win32 refuses keys with subkeys so
    case SqliteRegStatus::TopKey:      // a root key cannot go
    case SqliteRegStatus::ReadOnly:
        return ERROR_ACCESS_DENIED;
    case SqliteRegStatus::Corrupt:
        return ERROR_BADDB;
    case SqliteRegStatus::CantOpen:
        return ERROR_CANTOPEN;
    case SqliteRegStatus::NoMemory:
        return ERROR_OUTOFMEMORY;
    case SqliteRegStatus::TooBig:
        return ERROR_INVALID_PARAMETER;
    default:
        return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// Opens the current root's store when it is not open yet; names that
// converting an older store had to change are told in the trace.
LONG win32RegOpenStore()
{
    win32RegFollowRoot();
    const LONG error = win32RegError(s_win32Registry.store.open(platRootPath()), false);
    for (const SqliteRegRename &rename : s_win32Registry.store.takeRenames())
        PLAT_TRACE(PLAT_TRACE_REG, "older store: %s %s of %s is now %s: another of that name came first",
                   rename.key ? "key" : "value", platTraceText(win32RegAnsiName(rename.oldName)).c_str(),
                   platTraceText(win32RegAnsiName(rename.parent)).c_str(),
                   platTraceText(win32RegAnsiName(rename.name)).c_str());
    return error;
}

// ---- arguments ----

// Widens generic and maximum-allowed requests into key rights.
REGSAM win32RegRights(REGSAM access)
{
    constexpr REGSAM kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
    constexpr REGSAM kGenericAll = 0x10000000u, kMaximumAllowed = 0x02000000u;
    REGSAM rights = access & kWin32AllKeyRights;
    if (access & (kGenericAll | kMaximumAllowed))
        rights |= kWin32AllKeyRights;
    if (access & kGenericRead)
        rights |= KEY_READ & kWin32AllKeyRights;
    if (access & kGenericWrite)
        rights |= KEY_WRITE & kWin32AllKeyRights;
    return rights;
}

// ---- the calls, without their guards and traces ----

// Resolves `key`, checks `right`, and opens the store: the common start of
// every operation on one key.
LONG win32RegBegin(HKEY key, REGSAM right, Win32KeyRef &ref)
{
    LONG error = win32RegResolve(key, ref);
    if (error != ERROR_SUCCESS)
        return error;
    if ((ref.access & right) != right)
        return ERROR_ACCESS_DENIED;
    return win32RegOpenStore();
}

// win32RegBegin for a call on one value, whose checked name goes to `name`;
// `tooLong` answers a name beyond Win32's limit.
LONG win32RegBeginValue(HKEY key, REGSAM right, LPCSTR valueName, LONG tooLong, Win32KeyRef &ref, SqliteRegName &name)
{
    const LONG error = win32RegBegin(key, right, ref);
    return error != ERROR_SUCCESS ? error : win32RegValueName(valueName, tooLong, name);
}

// Opens or creates the key `subKey` below `key` (shared by RegOpenKeyExA and
// RegCreateKeyExA, whose guard `call` is); `ref` ends as the key given.
LONG win32RegOpen(PlatApiCall &call, HKEY key, LPCSTR subKey, REGSAM access, bool create, PHKEY result,
                  LPDWORD disposition, Win32KeyRef &ref)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    LONG error = win32RegResolve(key, ref);
    if (error != ERROR_SUCCESS)
        return error;
    if (create && !subKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    error = win32RegSplitPath(subKey, names);
    if (error != ERROR_SUCCESS)
        return error;
    const REGSAM rights = win32RegRights(access);
    // An armed failure stands for a user without the rights asked for;
    // ".write" narrows it to requests for write access.
    if (call.fails() ||
        ((rights & KEY_SET_VALUE) && call.failsAs(create ? "RegCreateKeyExA.write" : "RegOpenKeyExA.write")))
        return ERROR_ACCESS_DENIED;
    // Win32's tree is no deeper than this; keys that deep cannot exist.
    if (create && ref.depth + names.size() > kWin32MaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    if ((error = win32RegOpenStore()) != ERROR_SUCCESS)
        return error;
    SqliteRegStore &store = s_win32Registry.store;
    if (store.readOnly() && (rights & kWriteKeyRights))
        return ERROR_ACCESS_DENIED; // the user may not write this store

    // A root key opened as itself is that root key, as Win32 hands it back.
    if (!create && names.empty() && win32RegRootName(key)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    // Missing keys are made only for a caller who may make subkeys; for
    // anyone else a missing key is a refusal.
    const bool mayCreate = create && (ref.access & KEY_CREATE_SUB_KEY);
    int64_t id = 0;
    size_t found = 0;
    const SqliteRegStatus status = store.walk(ref.id, win32RegStoreNames(names), mayCreate, id, found);
    if (status == SqliteRegStatus::NotFound && create)
        return ERROR_ACCESS_DENIED;
    if (status != SqliteRegStatus::Ok)
        return win32RegError(status, create);
    Win32KeyRef opened{id, ref.depth + names.size(), rights, std::string()};
    if (platTraceOn(PLAT_TRACE_REG)) {
        opened.path = ref.path;
        for (const std::string &name : names)
            opened.path += "\\" + name;
    }
    error = win32RegNewHandle(opened, *result);
    if (error == ERROR_SUCCESS && disposition)
        *disposition = found < names.size() ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return error;
}

LONG win32RegQueryValue(PlatApiCall &call, HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD size, Win32KeyRef &ref, SqliteRegValue &value)
{
    if (reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    SqliteRegName name;
    LONG error = win32RegBeginValue(key, KEY_QUERY_VALUE, valueName, ERROR_FILE_NOT_FOUND, ref, name);
    if (error == ERROR_SUCCESS && call.fails())
        return ERROR_CANTREAD;
    if (error == ERROR_SUCCESS)
        error = win32RegError(s_win32Registry.store.readValue(ref.id, name, value), false);
    if (error == ERROR_FILE_NOT_FOUND && !data && size)
        *size = 0; // a size query for a value that is not there
    if (error != ERROR_SUCCESS)
        return error;
    if (type)
        *type = value.type;
    return win32RegCopyData(value.data, data, size);
}

LONG win32RegSetValue(PlatApiCall &call, HKEY key, LPCSTR valueName, DWORD type, const BYTE *data, DWORD size,
                      Win32KeyRef &ref)
{
    if (!data && size)
        return ERROR_NOACCESS; // Win32 fails to read the bytes at the null address
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    SqliteRegName name;
    const LONG error = win32RegBeginValue(key, KEY_SET_VALUE, valueName, ERROR_INVALID_PARAMETER, ref, name);
    if (error != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_CANTWRITE;
    return win32RegError(s_win32Registry.store.writeValue(ref.id, name, type, data, size), true);
}

LONG win32RegDeleteValue(PlatApiCall &call, HKEY key, LPCSTR valueName, Win32KeyRef &ref)
{
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    SqliteRegName name;
    const LONG error = win32RegBeginValue(key, KEY_SET_VALUE, valueName, ERROR_FILE_NOT_FOUND, ref, name);
    if (error != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_CANTWRITE;
    return win32RegError(s_win32Registry.store.deleteValue(ref.id, name), true);
}

LONG win32RegDeleteKey(PlatApiCall &call, HKEY key, LPCSTR subKey, Win32KeyRef &ref)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    LONG error = win32RegBegin(key, 0, ref);
    if (error != ERROR_SUCCESS)
        return error;
    std::vector<std::string> names;
    if ((error = win32RegSplitPath(subKey, names)) != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_ACCESS_DENIED;
    return win32RegError(s_win32Registry.store.deleteKey(ref.id, win32RegStoreNames(names)), true);
}

LONG win32RegEnumKey(PlatApiCall &call, HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                     LPSTR keyClass, LPDWORD classSize, LPFILETIME lastWriteTime, Win32KeyRef &ref)
{
    if (call.fails())
        return ERROR_CANTREAD;
    if (reserved || !name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    LONG error = win32RegBegin(key, KEY_ENUMERATE_SUB_KEYS, ref);
    if (error != ERROR_SUCCESS)
        return error;
    std::string stored;
    const SqliteRegStatus status = s_win32Registry.store.childAt(ref.id, index, win32RegCursors(key)->subkeys, stored);
    if (status == SqliteRegStatus::NotFound)
        return ERROR_NO_MORE_ITEMS;
    if (status != SqliteRegStatus::Ok)
        return win32RegError(status, false);
    if ((error = win32RegCopyName(win32RegAnsiName(stored), name, nameSize)) != ERROR_SUCCESS)
        return error;
    if (keyClass && classSize && *classSize > 0)
        *keyClass = '\0';
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG win32RegEnumValue(PlatApiCall &call, HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                       LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize, Win32KeyRef &ref,
                       SqliteRegValue &value)
{
    if (call.fails())
        return ERROR_CANTREAD;
    if (reserved || !valueName || !valueNameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    LONG error = win32RegBegin(key, KEY_QUERY_VALUE, ref);
    if (error != ERROR_SUCCESS)
        return error;
    const SqliteRegStatus status = s_win32Registry.store.valueAt(ref.id, index, win32RegCursors(key)->values, value);
    if (status == SqliteRegStatus::NotFound)
        return ERROR_NO_MORE_ITEMS;
    if (status != SqliteRegStatus::Ok)
        return win32RegError(status, false);
    value.name = win32RegAnsiName(value.name);
    if ((error = win32RegCopyName(value.name, valueName, valueNameSize)) != ERROR_SUCCESS)
        return error;
    if (type)
        *type = value.type;
    return win32RegCopyData(value.data, data, dataSize);
}

LONG win32RegFlush(PlatApiCall &call, HKEY key, Win32KeyRef &ref)
{
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    const LONG error = win32RegBegin(key, 0, ref);
    if (error != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_CANTWRITE;
    return win32RegError(s_win32Registry.store.flush(ref.id), true);
}

LONG win32RegClose(PlatApiCall &call, HKEY key, Win32KeyRef &ref)
{
    if (call.fails())
        return ERROR_INVALID_HANDLE; // the key stays open
    if (win32RegRootName(key))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(s_win32Registry.lock);
    if (win32RegResolve(key, ref) != ERROR_SUCCESS)
        return ERROR_INVALID_HANDLE;
    win32RegFreeHandle(key);
    return ERROR_SUCCESS;
}

} // namespace

extern "C" {

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result)
{
    PlatApiCall call("RegOpenKeyExA");
    Win32KeyRef ref;
    const LONG error = win32RegOpen(call, key, subKey, access, false, result, nullptr, ref);
    PLAT_TRACE(PLAT_TRACE_REG, "RegOpenKeyExA(%s, %s, 0x%lx) = %s", win32RegTraceKey(key, ref).c_str(),
               platTraceText(subKey).c_str(), static_cast<unsigned long>(access),
               win32RegTraceOpened(error, result, nullptr).c_str());
    return error;
}

// The class is not kept, and volatile keys are kept like the others: this
// machine never restarts under them.
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/,
                            REGSAM access, LPSECURITY_ATTRIBUTES /*security*/, PHKEY result, LPDWORD disposition)
{
    PlatApiCall call("RegCreateKeyExA");
    Win32KeyRef ref;
    DWORD made = 0; // the disposition, for the trace even when the caller wants none
    const LONG error = win32RegOpen(call, key, subKey, access, true, result, &made, ref);
    if (error == ERROR_SUCCESS && disposition)
        *disposition = made;
    PLAT_TRACE(PLAT_TRACE_REG, "RegCreateKeyExA(%s, %s, 0x%lx) = %s", win32RegTraceKey(key, ref).c_str(),
               platTraceText(subKey).c_str(), static_cast<unsigned long>(access),
               win32RegTraceOpened(error, result, &made).c_str());
    return error;
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    PlatApiCall call("RegQueryValueExA");
    Win32KeyRef ref;
    SqliteRegValue value;
    const LONG error = win32RegQueryValue(call, key, valueName, reserved, type, data, size, ref, value);
    PLAT_TRACE(PLAT_TRACE_REG, "RegQueryValueExA(%s, %s, %s) = %ld%s", win32RegTraceKey(key, ref).c_str(),
               platTraceText(valueName).c_str(), data ? "buffer" : "size only", static_cast<long>(error),
               error == ERROR_SUCCESS || error == ERROR_MORE_DATA
                   ? (", " + win32RegTypeName(value.type) + ", " +
                      win32RegTraceData(value.type, value.data.data(), value.data.size()))
                         .c_str()
                   : "");
    return error;
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE *data, DWORD size)
{
    PlatApiCall call("RegSetValueExA");
    Win32KeyRef ref;
    const LONG error = win32RegSetValue(call, key, valueName, type, data, size, ref);
    PLAT_TRACE(PLAT_TRACE_REG, "RegSetValueExA(%s, %s, %s, %s) = %ld", win32RegTraceKey(key, ref).c_str(),
               platTraceText(valueName).c_str(), win32RegTypeName(type).c_str(),
               win32RegTraceData(type, data, size).c_str(), static_cast<long>(error));
    return error;
}

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    PlatApiCall call("RegDeleteValueA");
    Win32KeyRef ref;
    const LONG error = win32RegDeleteValue(call, key, valueName, ref);
    PLAT_TRACE(PLAT_TRACE_REG, "RegDeleteValueA(%s, %s) = %ld", win32RegTraceKey(key, ref).c_str(),
               platTraceText(valueName).c_str(), static_cast<long>(error));
    return error;
}

// Deletes a key without subkeys, with its values. Handles still open on it
// get ERROR_KEY_DELETED from then on; its row id is never given out again.
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    PlatApiCall call("RegDeleteKeyA");
    Win32KeyRef ref;
    const LONG error = win32RegDeleteKey(call, key, subKey, ref);
    PLAT_TRACE(PLAT_TRACE_REG, "RegDeleteKeyA(%s, %s) = %ld", win32RegTraceKey(key, ref).c_str(),
               platTraceText(subKey).c_str(), static_cast<long>(error));
    return error;
}

// Subkeys are listed in name order, letter case ignored.
LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                          LPDWORD classSize, LPFILETIME lastWriteTime)
{
    PlatApiCall call("RegEnumKeyExA");
    Win32KeyRef ref;
    const LONG error =
        win32RegEnumKey(call, key, index, name, nameSize, reserved, keyClass, classSize, lastWriteTime, ref);
    PLAT_TRACE(PLAT_TRACE_REG, "RegEnumKeyExA(%s, %lu) = %ld%s", win32RegTraceKey(key, ref).c_str(),
               static_cast<unsigned long>(index), static_cast<long>(error),
               error == ERROR_SUCCESS ? (", " + platTraceText(name)).c_str() : "");
    return error;
}

// Values are listed in the order they were first written.
LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                          LPBYTE data, LPDWORD dataSize)
{
    PlatApiCall call("RegEnumValueA");
    Win32KeyRef ref;
    SqliteRegValue value;
    const LONG error =
        win32RegEnumValue(call, key, index, valueName, valueNameSize, reserved, type, data, dataSize, ref, value);
    PLAT_TRACE(PLAT_TRACE_REG, "RegEnumValueA(%s, %lu) = %ld%s", win32RegTraceKey(key, ref).c_str(),
               static_cast<unsigned long>(index), static_cast<long>(error),
               error == ERROR_SUCCESS || error == ERROR_MORE_DATA
                   ? (", " + platTraceText(value.name) + ", " + win32RegTypeName(value.type) + ", " +
                      win32RegTraceData(value.type, value.data.data(), value.data.size()))
                         .c_str()
                   : "");
    return error;
}

// Syncs every change so far to the disk (others reach it lazily, though a
// change whose call returned survives its process being killed), and folds
// the store's log into its file.
LONG WINAPI RegFlushKey(HKEY key)
{
    PlatApiCall call("RegFlushKey");
    Win32KeyRef ref;
    const LONG error = win32RegFlush(call, key, ref);
    PLAT_TRACE(PLAT_TRACE_REG, "RegFlushKey(%s) = %ld", win32RegTraceKey(key, ref).c_str(), static_cast<long>(error));
    return error;
}

LONG WINAPI RegCloseKey(HKEY key)
{
    PlatApiCall call("RegCloseKey");
    Win32KeyRef ref;
    const LONG error = win32RegClose(call, key, ref);
    PLAT_TRACE(PLAT_TRACE_REG, "RegCloseKey(%s) = %ld", win32RegTraceKey(key, ref).c_str(), static_cast<long>(error));
    return error;
}

} // extern "C"
