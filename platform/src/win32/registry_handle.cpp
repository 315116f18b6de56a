// advapi32's key handles: the root key values and the handle table of
// opened keys, with its generations.
#include "win32/registry_handle.h"

#include <windows.h>

#include "api_guard.h"
#include "root.h"
#include "trace.h"

#include <pthread.h>

#include <atomic>

namespace {

// Handle encoding: low 16 bits slot index + 1, bits 16..30 the generation
// (never 0). Bit 31 stays clear so no handle looks like a root key.
constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kMaxSlots = 0xFFFF;
constexpr uint32_t kGenerationMask = 0x7FFF;

// The root key values, their store rows and names.
struct PlatRootKey {
    HKEY key;
    int64_t id;
    const char *name;
};

const PlatRootKey kRootKeys[] = {
    {HKEY_CLASSES_ROOT, kSqliteRegTopKeys[0], "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, kSqliteRegTopKeys[1], "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, kSqliteRegTopKeys[2], "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, kSqliteRegTopKeys[3], "HKEY_USERS"},
};

// The root key entry of `key`, or null when it is none.
const PlatRootKey *platRegRoot(HKEY key)
{
    for (const PlatRootKey &root : kRootKeys) {
        if (root.key == key)
            return &root;
    }
    return nullptr;
}

// Moves a slot to its next generation: handles of the last one die.
void platRegRetire(PlatKeySlot &slot)
{
    slot.used = false;
    slot.generation = (slot.generation % kGenerationMask) + 1;
    slot.key.path.clear();
    slot.cursors = PlatKeyCursors();
}

// Invalidates every open handle (their keys belong to a store left behind).
void platRegDropHandles()
{
    PlatRegistry &reg = s_platRegistry;
    reg.freeSlots.clear();
    for (uint32_t i = 0; i < reg.slots.size(); ++i) {
        PlatKeySlot &slot = reg.slots[i];
        if (slot.used)
            platRegRetire(slot);
        reg.freeSlots.push_back(i);
    }
}

// The slot a handle names, or null for anything but a live handle.
PlatKeySlot *platRegSlot(HKEY key)
{
    platRegFollowRoot();
    const uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value == 0 || value > 0x7FFFFFFFu)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(value & kMaxSlots);
    const uint32_t generation = static_cast<uint32_t>(value >> kSlotBits);
    if (index == 0 || index > s_platRegistry.slots.size())
        return nullptr;
    PlatKeySlot &slot = s_platRegistry.slots[index - 1];
    return slot.used && slot.generation == generation ? &slot : nullptr;
}

// True while s_platRegistry lives: a fork in another thread during exit
// finds it gone.
std::atomic<bool> s_platRegistryAlive{false};

// fork() handlers: the forking thread waits for the registry lock, and both
// processes let it go after; a child so never starts with the lock held by
// a thread it does not have. glibc drops handlers of a library that is
// unloaded along with it.
void platRegForkPrepare()
{
    if (s_platRegistryAlive.load())
        s_platRegistry.lock.lock();
}

void platRegForkDone()
{
    if (s_platRegistryAlive.load())
        s_platRegistry.lock.unlock();
}

} // namespace

PlatRegistry s_platRegistry;

PlatRegistry::PlatRegistry()
{
    pthread_atfork(platRegForkPrepare, platRegForkDone, platRegForkDone);
    s_platRegistryAlive = true;
}

PlatRegistry::~PlatRegistry()
{
    s_platRegistryAlive = false;
    // A thread still inside a call keeps it: better leaked than pulled from
    // under that call.
    if (lock.try_lock()) {
        store.close();
        lock.unlock();
    }
}

void platRegFollowRoot()
{
    PlatRegistry &reg = s_platRegistry;
    if (reg.rootGeneration == platRootGeneration())
        return;
    reg.store.close();
    platRegDropHandles();
    reg.rootGeneration = platRootGeneration();
}

LONG platRegResolve(HKEY key, PlatKeyRef &ref)
{
    if (const PlatRootKey *root = platRegRoot(key)) {
        ref.id = root->id;
        ref.depth = 0;
        ref.access = kPlatAllKeyRights;
        if (platTraceOn(PLAT_TRACE_REG))
            ref.path = root->name; // names are kept for trace lines alone
        return ERROR_SUCCESS;
    }
    const PlatKeySlot *slot = platRegSlot(key);
    if (!slot)
        return ERROR_INVALID_HANDLE;
    ref = slot->key;
    return ERROR_SUCCESS;
}

LONG platRegNewHandle(const PlatKeyRef &ref, HKEY &result)
{
    PlatRegistry &reg = s_platRegistry;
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
    PlatKeySlot &slot = reg.slots[index];
    slot.key = ref;
    slot.used = true;
    const uintptr_t value = (uintptr_t(slot.generation) << kSlotBits) | (index + 1);
    result = reinterpret_cast<HKEY>(value);
    return ERROR_SUCCESS;
}

bool platRegFreeHandle(HKEY key)
{
    PlatKeySlot *slot = platRegSlot(key);
    if (!slot)
        return false;
    platRegRetire(*slot);
    s_platRegistry.freeSlots.push_back(static_cast<uint32_t>(slot - s_platRegistry.slots.data()));
    return true;
}

const char *platRegRootName(HKEY key)
{
    const PlatRootKey *root = platRegRoot(key);
    return root ? root->name : nullptr;
}

PlatKeyCursors *platRegCursors(HKEY key)
{
    for (size_t i = 0; i < sizeof kRootKeys / sizeof kRootKeys[0]; ++i) {
        if (kRootKeys[i].key == key)
            return &s_platRegistry.rootCursors[i];
    }
    PlatKeySlot *slot = platRegSlot(key);
    return slot ? &slot->cursors : nullptr;
}
