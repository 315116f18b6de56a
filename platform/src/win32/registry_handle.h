// advapi32's registry state: the store of the current root and the table
// of open key handles, shared by the registry calls.
//
// Open keys are slots of a per-process handle table. A handle carries the
// slot's generation, so a closed handle stays invalid even after its slot is
// reused. The root keys are the fixed Win32 values and need no slot.
#ifndef PLAT_WIN32_REGISTRY_HANDLE_H
#define PLAT_WIN32_REGISTRY_HANDLE_H

#include <windows.h>

#include "sqlite/registry_store.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Win32's limit on the depth of the key tree: levels below a root key.
constexpr size_t kWin32MaxKeyDepth = 512;

// Every right a key handle can carry; roots carry all of them.
constexpr REGSAM kWin32AllKeyRights =
    KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;

// A key a call works on: its store row, depth, the rights the caller holds,
// and its full name as it was opened (for trace lines).
struct Win32KeyRef {
    int64_t id = 0;
    size_t depth = 0; // levels below its root key
    REGSAM access = 0;
    std::string path;
};

// Where the enumerations of one open key stand.
struct Win32KeyCursors {
    SqliteRegCursor values;
    SqliteRegCursor subkeys;
};

// One slot of the handle table.
struct Win32KeySlot {
    Win32KeyRef key;
    Win32KeyCursors cursors;
    uint32_t generation = 1;
    bool used = false;
};

// The name key of a stored UTF-8 name (see win32/registry_names.cpp).
std::string win32RegNameKey(std::string_view stored);

// A name the older layer stored as ANSI bytes, as UTF-8 (registry_names.cpp).
std::string win32RegUpgradeName(std::string_view oldName);

// The registry's one global state record. Its end (process exit, or unload
// of a library that carries the layer) gives the store connection back.
// A fork() waits until no thread is inside a registry call, so the child
// never inherits the lock held (see registry_handle.cpp).
struct Win32Registry {
    std::mutex lock;                                            // the layer may be called from several threads
    SqliteRegStore store{win32RegNameKey, win32RegUpgradeName}; // the current root's store
    Win32KeyCursors rootCursors[4];                             // enumerations of the root keys, which have no slot
    unsigned rootGeneration = 0;                                // platRootGeneration() the store and handles belong to
    std::vector<Win32KeySlot> slots;                            // the handle table
    std::deque<uint32_t> freeSlots;                             // reused oldest first, to delay generation wrap

    Win32Registry();
    Win32Registry(const Win32Registry &) = delete;
    Win32Registry &operator=(const Win32Registry &) = delete;
    ~Win32Registry();
};

extern Win32Registry s_win32Registry;

// The functions below expect s_win32Registry.lock held.

// Leaves the store and every handle behind when the layer has moved to
// another root folder since the last call.
void win32RegFollowRoot();

// Looks up the key a handle or root value names; ERROR_INVALID_HANDLE for
// anything else.
LONG win32RegResolve(HKEY key, Win32KeyRef &ref);

// Takes a free slot for `ref`; the handle goes to `result`.
LONG win32RegNewHandle(const Win32KeyRef &ref, HKEY &result);

// Frees the slot of a handle; false when `key` is no open handle.
bool win32RegFreeHandle(HKEY key);

// The name of a root key value, or null when `key` is no root.
const char *win32RegRootName(HKEY key);

// The enumeration positions of a root key or open handle; null for anything
// else.
Win32KeyCursors *win32RegCursors(HKEY key);

#endif
