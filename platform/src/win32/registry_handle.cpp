// advapi32's key handles: the root key values and the handle table of
// opened keys, with its generations.
#include "win32/registry_handle.h"

#include <windows.h>

#include "api_guard.h"
#include "lifecycle.h"
#include "root.h"
#include "trace.h"

#include <atomic>

namespace {

// Handle encoding: low 16 bits slot index + 1, bits 16..30 the generation
// (never 0). Bit 31 stays clear so no handle looks like a root key.
constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kMaxSlots = 0xFFFF;
constexpr uint32_t kGenerationMask = 0x7FFF;

// The root key values, their store rows and names.
struct Win32RootKey {
    HKEY key;
    int64_t id;
    const char *name;
};

const Win32RootKey kRootKeys[] = {
    {HKEY_CLASSES_ROOT, kSqliteRegTopKeys[0], "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, kSqliteRegTopKeys[1], "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, kSqliteRegTopKeys[2], "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, kSqliteRegTopKeys[3], "HKEY_USERS"},
};

// The root key entry of `key`, or null when it is none.
const Win32RootKey *win32RegRoot(HKEY key)
{
    for (const Win32RootKey &root : kRootKeys) {
        if (root.key == key)
            return &root;
    }
    return nullptr;
}

// Moves a slot to its next generation: handles of the last one die.
void win32RegRetire(Win32KeySlot &slot)
{
    slot.used = false;
    slot.generation = (slot.generation % kGenerationMask) + 1;
    slot.key.path.clear();
    slot.cursors = Win32KeyCursors();
}

// Invalidates every open handle (their keys belong to a store left behind).
void win32RegDropHandles()
{
    Win32Registry &reg = s_win32Registry;
    reg.freeSlots.clear();
    for (uint32_t i = 0; i < reg.slots.size(); ++i) {
        Win32KeySlot &slot = reg.slots[i];
        if (slot.used)
            win32RegRetire(slot);
        reg.freeSlots.push_back(i);
    }
}

// The slot a handle names, or null for anything but a live handle.
Win32KeySlot *win32RegSlot(HKEY key)
{
    win32RegFollowRoot();
    const uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value == 0 || value > 0x7FFFFFFFu)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(value & kMaxSlots);
    const uint32_t generation = static_cast<uint32_t>(value >> kSlotBits);
    if (index == 0 || index > s_win32Registry.slots.size())
        return nullptr;
    Win32KeySlot &slot = s_win32Registry.slots[index - 1];
    return slot.used && slot.generation == generation ? &slot : nullptr;
}

// True while s_win32Registry lives: a fork in another thread during exit
// finds it gone.
std::atomic<bool> s_win32RegistryAlive{false};

// fork() handlers: the forking thread waits for the registry lock, and both
// processes let it go after; a child so never starts with the lock held by
// a thread it does not have. glibc drops handlers of a library that is
// unloaded along with it.
void win32RegForkPrepare()
{
    if (s_win32RegistryAlive.load())
        s_win32Registry.lock.lock();
}

void win32RegForkDone()
{
    if (s_win32RegistryAlive.load())
        s_win32Registry.lock.unlock();
}

} // namespace

Win32Registry s_win32Registry;

Win32Registry::Win32Registry()
{
    platAtFork(win32RegForkPrepare, win32RegForkDone);
    s_win32RegistryAlive = true;
}

Win32Registry::~Win32Registry()
{
    s_win32RegistryAlive = false;
    // A thread still inside a call keeps it: better leaked than pulled from
    // under that call.
    if (lock.try_lock()) {
        store.close();
        lock.unlock();
    }
}

void win32RegFollowRoot()
{
    Win32Registry &reg = s_win32Registry;
    if (reg.rootGeneration == platRootGeneration())
        return;
    reg.store.close();
    win32RegDropHandles();
    reg.rootGeneration = platRootGeneration();
}

LONG win32RegResolve(HKEY key, Win32KeyRef &ref)
{
    if (const Win32RootKey *root = win32RegRoot(key)) {
        ref.id = root->id;
        ref.depth = 0;
        ref.access = kWin32AllKeyRights;
        if (platTraceOn(PLAT_TRACE_REG))
            ref.path = root->name; // names are kept for trace lines alone
        return ERROR_SUCCESS;
    }
    const Win32KeySlot *slot = win32RegSlot(key);
    if (!slot)
        return ERROR_INVALID_HANDLE;
    ref = slot->key;
    return ERROR_SUCCESS;
}

LONG win32RegNewHandle(const Win32KeyRef &ref, HKEY &result)
{
    Win32Registry &reg = s_win32Registry;
    uint32_t index;
    if (!reg.freeSlots.empty()) {
        index = reg.freeSlots.front();
        reg.freeSlots.pop_front();
    } else if (reg.slots.size() < kMaxSlots) {
        index = static_cast<uint32_t>(reg.slots.size());
        reg.slots.emplace_back();
    } else {
        return ERROR_OUTOFMEMORY;
    }
    Win32KeySlot &slot = reg.slots[index];
    slot.key = ref;
    slot.used = true;
    const uintptr_t value = (uintptr_t(slot.generation) << kSlotBits) | (index + 1);
    result = reinterpret_cast<HKEY>(value);
    return ERROR_SUCCESS;
}

bool win32RegFreeHandle(HKEY key)
{
    Win32KeySlot *slot = win32RegSlot(key);
    if (!slot)
        return false;
    win32RegRetire(*slot);
    s_win32Registry.freeSlots.push_back(static_cast<uint32_t>(slot - s_win32Registry.slots.data()));
    return true;
}

const char *win32RegRootName(HKEY key)
{
    const Win32RootKey *root = win32RegRoot(key);
    return root ? root->name : nullptr;
}

Win32KeyCursors *win32RegCursors(HKEY key)
{
    for (size_t i = 0; i < sizeof kRootKeys / sizeof kRootKeys[0]; ++i) {
        if (kRootKeys[i].key == key)
            return &s_win32Registry.rootCursors[i];
    }
    Win32KeySlot *slot = win32RegSlot(key);
    return slot ? &slot->cursors : nullptr;
}
