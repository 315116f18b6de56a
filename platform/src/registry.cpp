// advapi32: the registry, kept in one SQLite file in the layer's root folder.
//
// Keys form a tree in table `keys` (parent, name); values live in table `vals`
// (key, name, type, data). Names compare with NOCASE, which folds ASCII letters
// only, as the registry does for the ANSI names the core uses, and keep the
// case they were created with. Several processes (an installer host and a
// running program) share the file: WAL mode lets readers go on while one
// writes, the busy timeout queues writers, and every multi-row change runs in
// one IMMEDIATE transaction so no process sees half of it. A store the user
// may read but not write is used read-only: reads work, writes are refused.
//
// Open keys are slots of a per-process handle table. A handle carries the
// slot's generation, so a closed handle stays invalid even after its slot is
// reused. The root keys are the fixed Win32 values and need no slot.
#include <windows.h>

#include "api_guard.h"
#include "root.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Win32's limits on name lengths, in characters without the terminator.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// Win32's limit on the depth of the key tree: levels below a root key.
constexpr size_t kMaxKeyDepth = 512;

// How long a writer waits for another process's transaction to end.
constexpr int kBusyTimeoutMs = 10000;

// Store rows of the root keys; the tree hangs below them (parent 0 is none).
constexpr sqlite3_int64 kRootIds[] = {1, 2, 3, 4}; // HKCR, HKCU, HKLM, HKU
constexpr const char *kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                      "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Every right a key handle can carry; roots carry all of them.
constexpr REGSAM kAllKeyRights = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                 KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;

// The rights that change the store: refused up front on a read-only store.
constexpr REGSAM kWriteKeyRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Handle encoding: low 16 bits slot index + 1, bits 16..30 the generation
// (never 0). Bit 31 stays clear so no handle looks like a root key.
constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kMaxSlots = 0xFFFF;
constexpr uint32_t kGenerationMask = 0x7FFF;

struct PlatKeySlot {
    sqlite3_int64 keyId = 0;
    size_t depth = 0; // levels below its root key
    REGSAM access = 0;
    uint32_t generation = 1;
    bool used = false;
};

void platRegCloseStore(sqlite3 *db, pid_t owner);

// The registry's one global state record. Its end (process exit, or unload
// of a library that carries the layer) gives the store connection back.
struct PlatRegistry {
    std::mutex lock;                 // the layer may be called from several threads
    sqlite3 *db = nullptr;           // open store, null until first use or after a failure
    bool readOnly = false;           // the user may read the store but not write it
    bool snapshot = false;           // `db` reads the file alone: opened afresh for every call
    unsigned rootGeneration = 0;     // platRootGeneration() the store belongs to
    pid_t owner = 0;                 // process that opened `db`
    std::vector<PlatKeySlot> slots;  // the handle table
    std::deque<uint32_t> freeSlots;  // reused oldest first, to delay generation wrap

    PlatRegistry() = default;
    PlatRegistry(const PlatRegistry &) = delete;
    PlatRegistry &operator=(const PlatRegistry &) = delete;
    ~PlatRegistry()
    {
        // A thread still inside a call keeps it: better leaked than pulled
        // from under that call.
        if (lock.try_lock()) {
            platRegCloseStore(db, owner);
            db = nullptr;
            lock.unlock();
        }
    }
};

PlatRegistry s_reg;

// A key a call works on: its store row, depth and the rights the caller holds.
struct PlatKeyRef {
    sqlite3_int64 id = 0;
    size_t depth = 0;
    REGSAM access = 0;
};

// Owns one prepared statement.
class PlatStmt {
public:
    PlatStmt(sqlite3 *db, const char *sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~PlatStmt() { sqlite3_finalize(stmt_); }
    PlatStmt(const PlatStmt &) = delete;
    PlatStmt &operator=(const PlatStmt &) = delete;

    bool ok() const { return code_ == SQLITE_OK; }
    int code() const { return code_; }
    sqlite3_stmt *get() const { return stmt_; }

    void bind(int index, sqlite3_int64 value) { sqlite3_bind_int64(stmt_, index, value); }
    void bind(int index, const std::string &text)
    {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // Binds bytes as a blob; zero bytes still bind a blob, never NULL.
    void bindBlob(int index, const void *data, size_t size)
    {
        static const unsigned char none = 0;
        sqlite3_bind_blob64(stmt_, index, size ? data : &none, size, SQLITE_TRANSIENT);
    }
    // Runs one step; SQLITE_ROW, SQLITE_DONE or an error code.
    int step()
    {
        if (!ok())
            return code_;
        code_ = sqlite3_step(stmt_);
        return code_;
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// One transaction, rolled back unless committed. A writer's is IMMEDIATE:
// taken at once, so it never has to upgrade a read lock (which fails without
// waiting for the other process).
class PlatTxn {
public:
    explicit PlatTxn(sqlite3 *db, bool writing = true) : db_(db)
    {
        code_ = sqlite3_exec(db, writing ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
    }
    ~PlatTxn()
    {
        if (code_ == SQLITE_OK && !done_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    PlatTxn(const PlatTxn &) = delete;
    PlatTxn &operator=(const PlatTxn &) = delete;

    int code() const { return code_; }
    int commit()
    {
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            done_ = true;
        return rc;
    }

private:
    sqlite3 *db_;
    int code_;
    bool done_ = false;
};

// The Win32 code for a failed store operation.
LONG platRegErrorFrom(int code, bool writing)
{
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ERROR_BADDB;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_TOOBIG:
        return ERROR_INVALID_PARAMETER;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    default:
        return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// True for the codes by which another process holds the store for a moment.
bool platRegIsBusy(int code)
{
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

// SQLITE_OK when the tables and the four root rows are there, SQLITE_NOTFOUND
// when root rows are missing, an error (missing tables among them) else.
// Only reads.
int platRegCheckSchema(sqlite3 *db)
{
    PlatStmt select(db, "SELECT (SELECT count(*) FROM keys WHERE parent = 0 AND id BETWEEN 1 AND 4),"
                        " (SELECT count(*) FROM vals WHERE 0)");
    const int rc = select.step();
    if (rc != SQLITE_ROW)
        return rc;
    return sqlite3_column_int64(select.get(), 0) == 4 ? SQLITE_OK : SQLITE_NOTFOUND;
}

// One attempt at readying a writable store: the log mode that lets readers
// go on beside a writer, durable commits, and the tables and root rows when
// missing (written only then, so a store in use costs no write to open).
int platRegTryPrepareSchema(sqlite3 *db)
{
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // Each commit reaches stable storage before it returns: the data an
    // installer writes survives a crash right after, and RegFlushKey only has
    // to fold the log into the main file.
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = platRegCheckSchema(db);
    if (rc == SQLITE_OK || platRegIsBusy(rc))
        return rc;
    PlatTxn txn(db);
    if (txn.code() != SQLITE_OK)
        return txn.code();
    rc = sqlite3_exec(db,
                      "CREATE TABLE IF NOT EXISTS keys("
                      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " parent INTEGER NOT NULL,"
                      " name TEXT NOT NULL COLLATE NOCASE,"
                      " UNIQUE(parent, name));"
                      "CREATE TABLE IF NOT EXISTS vals("
                      " id INTEGER PRIMARY KEY,"
                      " key INTEGER NOT NULL,"
                      " name TEXT NOT NULL COLLATE NOCASE,"
                      " type INTEGER NOT NULL,"
                      " data BLOB NOT NULL,"
                      " UNIQUE(key, name));",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    for (size_t i = 0; i < sizeof kRootIds / sizeof kRootIds[0]; ++i) {
        PlatStmt insert(db, "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(?, 0, ?)");
        insert.bind(1, kRootIds[i]);
        insert.bind(2, std::string(kRootNames[i]));
        if (insert.step() != SQLITE_DONE)
            return insert.code();
    }
    return txn.commit();
}

// Readies the store for use (a read-only one is only checked). When several
// processes meet a store that does not exist yet, switching its journal
// mode can answer "busy" at once, without the busy timeout, so the attempt
// is repeated until that timeout has passed.
int platRegPrepareSchema(sqlite3 *db, bool readOnly)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    std::chrono::microseconds pause(100);
    for (;;) {
        int rc = readOnly ? platRegCheckSchema(db) : platRegTryPrepareSchema(db);
        if (readOnly && rc == SQLITE_NOTFOUND)
            rc = SQLITE_OK; // nothing below the roots: every key is missing
        if (!platRegIsBusy(rc) || std::chrono::steady_clock::now() >= deadline)
            return rc;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

// Gives back a store connection. One that a forked child inherited is the
// parent's: closing it must neither checkpoint nor delete the log nor try a
// lock, so it goes without the checkpoint, which leaves the store files
// alone and frees only this process's copies of descriptors, maps and lock
// records (a new connection here would share those records and believe
// itself to hold the parent's locks).
void platRegCloseStore(sqlite3 *db, pid_t owner)
{
    if (!db)
        return;
    if (owner != getpid())
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db);
}

// Invalidates every open handle (their keys belong to a store left behind).
void platRegDropHandles()
{
    s_reg.freeSlots.clear();
    for (uint32_t i = 0; i < s_reg.slots.size(); ++i) {
        PlatKeySlot &slot = s_reg.slots[i];
        if (slot.used)
            slot.generation = (slot.generation % kGenerationMask) + 1;
        slot.used = false;
        s_reg.freeSlots.push_back(i);
    }
}

// Leaves the store and every handle behind when the layer has moved to
// another root folder since the last call.
void platRegFollowRoot()
{
    if (s_reg.rootGeneration == platRootGeneration())
        return;
    platRegCloseStore(s_reg.db, s_reg.owner);
    s_reg.db = nullptr;
    platRegDropHandles();
    s_reg.rootGeneration = platRootGeneration();
}

// The store file of the current root. The root is a folder, never a URI:
// SQLite would take a path beginning with "file:" for one.
std::string platRegStorePath()
{
    std::string path = platRootPath() + "/registry.db";
    return path[0] == '/' ? path : "./" + path;
}

// A URI that opens `path` as a file that nobody changes; every byte but the
// plainest is percent-encoded, so no part of the path reads as a parameter.
std::string platRegSnapshotUri(const std::string &path)
{
    std::string uri = "file:";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            static const char kDigits[] = "0123456789ABCDEF";
            uri += '%';
            uri += kDigits[c >> 4];
            uri += kDigits[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// Makes a missing store file, empty, for the user alone: SQLite would make
// it readable by everyone, and its log and shared-memory files take the
// store's modes. An existing store keeps its own.
void platRegMakeStoreFile(const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        (void)fchmod(fd, 0600); // whatever the umask says: the owner must write it
        close(fd);
    }
}

// Opens the store at `path` into `db` (to be closed by the caller even on
// failure): read-write when the user may write it, else read-only. A
// read-only store in a folder the user cannot write, whose log is gone with
// the last writer, cannot share a log, so it is read from the file alone.
int platRegOpenStore(const std::string &path, sqlite3 *&db, bool &readOnly, bool &snapshot)
{
    platRegMakeStoreFile(path);
    snapshot = false;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    readOnly = rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = platRegPrepareSchema(db, readOnly);
    }
    if (!readOnly || ((rc & 0xFF) != SQLITE_READONLY && (rc & 0xFF) != SQLITE_CANTOPEN))
        return rc;
    sqlite3_close_v2(db);
    db = nullptr;
    snapshot = true;
    rc = sqlite3_open_v2(platRegSnapshotUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    return rc == SQLITE_OK ? platRegPrepareSchema(db, true) : rc;
}

// The open store, opened (or re-opened for a new root or a forked child) on
// demand; null with `error` set when the store cannot be used.
sqlite3 *platRegStore(LONG &error)
{
    platRegFollowRoot();
    if (s_reg.db && (s_reg.owner != getpid() || s_reg.snapshot)) {
        // A forked child's copy of its parent's connection, or a snapshot
        // that a writer may have outdated since the last call.
        platRegCloseStore(s_reg.db, s_reg.owner);
        s_reg.db = nullptr;
    }
    if (s_reg.db)
        return s_reg.db;

    sqlite3 *db = nullptr;
    bool readOnly = false, snapshot = false;
    const int rc = platRegOpenStore(platRegStorePath(), db, readOnly, snapshot);
    if (rc != SQLITE_OK) {
        // Retried on the next call: a store fixed meanwhile is picked up.
        sqlite3_close_v2(db);
        error = platRegErrorFrom(rc, false);
        return nullptr;
    }
    s_reg.db = db;
    s_reg.readOnly = readOnly;
    s_reg.snapshot = snapshot;
    s_reg.owner = getpid();
    return db;
}

// The store row of a root key value, or 0 when `key` is no root.
sqlite3_int64 platRegRootId(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return kRootIds[0];
    if (key == HKEY_CURRENT_USER)
        return kRootIds[1];
    if (key == HKEY_LOCAL_MACHINE)
        return kRootIds[2];
    if (key == HKEY_USERS)
        return kRootIds[3];
    return 0;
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
    if (index == 0 || index > s_reg.slots.size())
        return nullptr;
    PlatKeySlot &slot = s_reg.slots[index - 1];
    return slot.used && slot.generation == generation ? &slot : nullptr;
}

// Widens generic and maximum-allowed requests into key rights.
REGSAM platRegRights(REGSAM access)
{
    constexpr REGSAM kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
    constexpr REGSAM kGenericAll = 0x10000000u, kMaximumAllowed = 0x02000000u;
    REGSAM rights = access & kAllKeyRights;
    if (access & (kGenericAll | kMaximumAllowed))
        rights |= kAllKeyRights;
    if (access & kGenericRead)
        rights |= KEY_READ & kAllKeyRights;
    if (access & kGenericWrite)
        rights |= KEY_WRITE & kAllKeyRights;
    return rights;
}

// Looks up the key a handle or root value names.
LONG platRegResolve(HKEY key, PlatKeyRef &ref)
{
    if (sqlite3_int64 root = platRegRootId(key)) {
        ref.id = root;
        ref.access = kAllKeyRights;
        return ERROR_SUCCESS;
    }
    PlatKeySlot *slot = platRegSlot(key);
    if (!slot)
        return ERROR_INVALID_HANDLE;
    ref.id = slot->keyId;
    ref.depth = slot->depth;
    ref.access = slot->access;
    return ERROR_SUCCESS;
}

// Takes a free slot for key `id` at `depth`; the handle goes to `result`.
LONG platRegNewHandle(sqlite3_int64 id, size_t depth, REGSAM access, HKEY &result)
{
    uint32_t index;
    if (!s_reg.freeSlots.empty()) {
        index = s_reg.freeSlots.front();
        s_reg.freeSlots.pop_front();
    } else if (s_reg.slots.size() < kMaxSlots) {
        index = static_cast<uint32_t>(s_reg.slots.size());
        s_reg.slots.emplace_back();
    } else {
        return ERROR_OUTOFMEMORY;
    }
    PlatKeySlot &slot = s_reg.slots[index];
    slot.keyId = id;
    slot.depth = depth;
    slot.access = access;
    slot.used = true;
    const uintptr_t value = (uintptr_t(slot.generation) << kSlotBits) | (index + 1);
    result = reinterpret_cast<HKEY>(value);
    return ERROR_SUCCESS;
}

// Splits a subkey path at "\" into names. A leading "\" or an empty name
// inside the path is refused; one trailing "\" is allowed.
LONG platRegSplitPath(const char *path, std::vector<std::string> &names)
{
    names.clear();
    if (!path || !*path)
        return ERROR_SUCCESS;
    if (*path == '\\')
        return ERROR_BAD_PATHNAME;
    const char *start = path;
    for (const char *p = path;; ++p) {
        if (*p == '\\' || *p == '\0') {
            const size_t length = static_cast<size_t>(p - start);
            if (length == 0) {
                if (*p == '\0')
                    break; // the one trailing separator
                return ERROR_BAD_PATHNAME;
            }
            if (length > kMaxKeyNameLength)
                return ERROR_INVALID_PARAMETER;
            names.emplace_back(start, length);
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return ERROR_SUCCESS;
}

// The checked name of a value; null means the default value (empty name).
LONG platRegValueName(const char *name, std::string &out)
{
    out = name ? name : "";
    return out.size() > kMaxValueNameLength ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// ERROR_SUCCESS when key row `id` exists, ERROR_KEY_DELETED when it is gone.
LONG platRegKeyAlive(sqlite3 *db, sqlite3_int64 id)
{
    PlatStmt select(db, "SELECT 1 FROM keys WHERE id = ?");
    select.bind(1, id);
    const int rc = select.step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : platRegErrorFrom(rc, false);
}

// Finds the child `name` of key `parent` into `child`.
LONG platRegFindChild(sqlite3 *db, sqlite3_int64 parent, const std::string &name, sqlite3_int64 &child)
{
    PlatStmt select(db, "SELECT id FROM keys WHERE parent = ? AND name = ?");
    select.bind(1, parent);
    select.bind(2, name);
    const int rc = select.step();
    if (rc == SQLITE_ROW) {
        child = sqlite3_column_int64(select.get(), 0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : platRegErrorFrom(rc, false);
}

// Follows `names` down from key `id`; `id` ends at the last key found.
// Returns how many names were found through `found`.
LONG platRegWalk(sqlite3 *db, sqlite3_int64 &id, const std::vector<std::string> &names, size_t &found)
{
    for (found = 0; found < names.size(); ++found) {
        sqlite3_int64 child = 0;
        const LONG error = platRegFindChild(db, id, names[found], child);
        if (error != ERROR_SUCCESS)
            return error;
        id = child;
    }
    return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of `*size` characters (terminator
// included), as the enumeration functions do.
LONG platRegCopyName(const std::string &name, LPSTR buffer, LPDWORD size)
{
    if (!buffer || !size)
        return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies value data into a caller's buffer the way the query functions do:
// a null buffer asks for the size only, a short one gets ERROR_MORE_DATA
// with the size needed and is left untouched.
LONG platRegCopyData(const void *bytes, size_t count, LPBYTE data, LPDWORD size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    if (data) {
        if (*size < count)
            error = ERROR_MORE_DATA;
        else if (count)
            std::memcpy(data, bytes, count);
    }
    if (size)
        *size = static_cast<DWORD>(count);
    return error;
}

// Opens or creates the key `subKey` below `key` (shared by RegOpenKeyExA and
// RegCreateKeyExA, whose guard `call` is).
LONG platRegOpen(PlatApiCall &call, HKEY key, LPCSTR subKey, REGSAM access, bool create, PHKEY result,
                 LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    LONG error = platRegResolve(key, ref);
    if (error != ERROR_SUCCESS)
        return error;
    if (create && !subKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    error = platRegSplitPath(subKey, names);
    if (error != ERROR_SUCCESS)
        return error;
    const REGSAM rights = platRegRights(access);
    // An armed failure stands for a user without the rights asked for;
    // ".write" narrows it to requests for write access.
    if (call.fails() ||
        ((rights & KEY_SET_VALUE) && call.failsAs(create ? "RegCreateKeyExA.write" : "RegOpenKeyExA.write")))
        return ERROR_ACCESS_DENIED;
    // Win32's tree is no deeper than this; keys that deep cannot exist.
    if (create && ref.depth + names.size() > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    sqlite3 *db = platRegStore(error);
    if (!db)
        return error;
    if (s_reg.readOnly && (rights & kWriteKeyRights))
        return ERROR_ACCESS_DENIED; // the user may not write this store

    PlatTxn txn(db, create && !s_reg.readOnly); // the walk and the inserts see one state of the store
    if (txn.code() != SQLITE_OK)
        return platRegErrorFrom(txn.code(), create);
    error = platRegKeyAlive(db, ref.id);
    if (error != ERROR_SUCCESS)
        return error;
    sqlite3_int64 id = ref.id;
    size_t found = 0;
    error = platRegWalk(db, id, names, found);
    if (error != ERROR_SUCCESS && !(create && error == ERROR_FILE_NOT_FOUND))
        return error;
    const bool creating = found < names.size();
    if (creating && !(ref.access & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    for (; found < names.size(); ++found) {
        PlatStmt insert(db, "INSERT INTO keys(parent, name) VALUES(?, ?)");
        insert.bind(1, id);
        insert.bind(2, names[found]);
        if (insert.step() != SQLITE_DONE)
            return platRegErrorFrom(insert.code(), true);
        id = sqlite3_last_insert_rowid(db);
    }
    if (creating) {
        const int rc = txn.commit();
        if (rc != SQLITE_OK)
            return platRegErrorFrom(rc, true);
    }
    error = platRegNewHandle(id, ref.depth + names.size(), rights, *result);
    if (error == ERROR_SUCCESS && disposition)
        *disposition = creating ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return error;
}

// Resolves `key`, checks `right`, and opens the store: the common start of
// every operation on one key.
LONG platRegBegin(HKEY key, REGSAM right, PlatKeyRef &ref, sqlite3 *&db)
{
    LONG error = platRegResolve(key, ref);
    if (error != ERROR_SUCCESS)
        return error;
    if ((ref.access & right) != right)
        return ERROR_ACCESS_DENIED;
    db = platRegStore(error);
    return db ? ERROR_SUCCESS : error;
}

// platRegBegin for a call on one value, whose checked name goes to `name`.
LONG platRegBeginValue(HKEY key, REGSAM right, LPCSTR valueName, PlatKeyRef &ref, sqlite3 *&db,
                       std::string &name)
{
    const LONG error = platRegBegin(key, right, ref, db);
    return error != ERROR_SUCCESS ? error : platRegValueName(valueName, name);
}

// platRegBegin for a key that must still exist: the start of the listings.
LONG platRegBeginLive(HKEY key, REGSAM right, PlatKeyRef &ref, sqlite3 *&db)
{
    const LONG error = platRegBegin(key, right, ref, db);
    return error != ERROR_SUCCESS ? error : platRegKeyAlive(db, ref.id);
}

// Checks that a writer's transaction began and that its key still exists.
LONG platRegWriteStart(const PlatTxn &txn, sqlite3 *db, sqlite3_int64 id)
{
    if (txn.code() != SQLITE_OK)
        return platRegErrorFrom(txn.code(), true);
    return platRegKeyAlive(db, id);
}

// Commits a writer's transaction; its Win32 result.
LONG platRegCommit(PlatTxn &txn)
{
    const int rc = txn.commit();
    return rc == SQLITE_OK ? ERROR_SUCCESS : platRegErrorFrom(rc, true);
}

// Steps a listing query (bound to key `id` and row `index`) to its row;
// ERROR_NO_MORE_ITEMS past the last one.
LONG platRegStepListing(PlatStmt &select, sqlite3_int64 id, DWORD index)
{
    select.bind(1, id);
    select.bind(2, static_cast<sqlite3_int64>(index));
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    return rc == SQLITE_ROW ? ERROR_SUCCESS : platRegErrorFrom(rc, false);
}

// The text of column `column` of the current row; "" for NULL.
std::string platRegColumnText(const PlatStmt &select, int column)
{
    const unsigned char *text = sqlite3_column_text(select.get(), column);
    return text ? reinterpret_cast<const char *>(text) : "";
}

} // namespace

extern "C" {

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result)
{
    PlatApiCall call("RegOpenKeyExA");
    return platRegOpen(call, key, subKey, access, false, result, nullptr);
}

// The class is not kept, and volatile keys are kept like the others: this
// machine never restarts under them.
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/,
                            DWORD /*options*/, REGSAM access, LPSECURITY_ATTRIBUTES /*security*/,
                            PHKEY result, LPDWORD disposition)
{
    PlatApiCall call("RegCreateKeyExA");
    return platRegOpen(call, key, subKey, access, true, result, disposition);
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD size)
{
    PlatApiCall call("RegQueryValueExA");
    if (reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    sqlite3 *db = nullptr;
    std::string name;
    LONG error = platRegBeginValue(key, KEY_QUERY_VALUE, valueName, ref, db, name);
    if (error != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_CANTREAD;

    PlatStmt select(db, "SELECT type, data FROM vals WHERE key = ? AND name = ?");
    select.bind(1, ref.id);
    select.bind(2, name);
    const int rc = select.step();
    if (rc == SQLITE_DONE) {
        error = platRegKeyAlive(db, ref.id);
        if (error != ERROR_SUCCESS)
            return error;
        if (!data && size)
            *size = 0;
        return ERROR_FILE_NOT_FOUND;
    }
    if (rc != SQLITE_ROW)
        return platRegErrorFrom(rc, false);
    const void *bytes = sqlite3_column_blob(select.get(), 1);
    const size_t count = static_cast<size_t>(sqlite3_column_bytes(select.get(), 1));
    if (type)
        *type = static_cast<DWORD>(sqlite3_column_int64(select.get(), 0));
    return platRegCopyData(bytes, count, data, size);
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type,
                           const BYTE *data, DWORD size)
{
    PlatApiCall call("RegSetValueExA");
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    sqlite3 *db = nullptr;
    std::string name;
    LONG error = platRegBeginValue(key, KEY_SET_VALUE, valueName, ref, db, name);
    if (error != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_CANTWRITE;

    PlatTxn txn(db);
    if ((error = platRegWriteStart(txn, db, ref.id)) != ERROR_SUCCESS)
        return error;
    // An existing value keeps the case of its name.
    PlatStmt upsert(db,
                    "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
                    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.bind(1, ref.id);
    upsert.bind(2, name);
    upsert.bind(3, static_cast<sqlite3_int64>(type));
    upsert.bindBlob(4, data, size);
    if (upsert.step() != SQLITE_DONE)
        return platRegErrorFrom(upsert.code(), true);
    return platRegCommit(txn);
}

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    PlatApiCall call("RegDeleteValueA");
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    sqlite3 *db = nullptr;
    std::string name;
    LONG error = platRegBeginValue(key, KEY_SET_VALUE, valueName, ref, db, name);
    if (error != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_CANTWRITE;

    PlatTxn txn(db);
    if ((error = platRegWriteStart(txn, db, ref.id)) != ERROR_SUCCESS)
        return error;
    PlatStmt remove(db, "DELETE FROM vals WHERE key = ? AND name = ?");
    remove.bind(1, ref.id);
    remove.bind(2, name);
    if (remove.step() != SQLITE_DONE)
        return platRegErrorFrom(remove.code(), true);
    if (sqlite3_changes(db) == 0)
        return ERROR_FILE_NOT_FOUND;
    return platRegCommit(txn);
}

// Deletes a key without subkeys, with its values. Handles still open on it
// get ERROR_KEY_DELETED from then on; its row id is never given out again.
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    PlatApiCall call("RegDeleteKeyA");
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    sqlite3 *db = nullptr;
    LONG error = platRegBegin(key, 0, ref, db);
    if (error != ERROR_SUCCESS)
        return error;
    std::vector<std::string> names;
    if ((error = platRegSplitPath(subKey, names)) != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_ACCESS_DENIED;

    PlatTxn txn(db);
    if ((error = platRegWriteStart(txn, db, ref.id)) != ERROR_SUCCESS)
        return error;
    sqlite3_int64 id = ref.id;
    size_t found = 0;
    if ((error = platRegWalk(db, id, names, found)) != ERROR_SUCCESS)
        return error;
    if (id <= kRootIds[3])
        return ERROR_ACCESS_DENIED; // a root key cannot go
    PlatStmt children(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    children.bind(1, id);
    const int rc = children.step();
    if (rc == SQLITE_ROW)
        return ERROR_ACCESS_DENIED; // Win32 refuses keys with subkeys so
    if (rc != SQLITE_DONE)
        return platRegErrorFrom(rc, false);
    PlatStmt values(db, "DELETE FROM vals WHERE key = ?");
    values.bind(1, id);
    PlatStmt row(db, "DELETE FROM keys WHERE id = ?");
    row.bind(1, id);
    if (values.step() != SQLITE_DONE)
        return platRegErrorFrom(values.code(), true);
    if (row.step() != SQLITE_DONE)
        return platRegErrorFrom(row.code(), true);
    return platRegCommit(txn);
}

// Subkeys are listed in name order, letter case ignored.
LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                          LPSTR keyClass, LPDWORD classSize, LPFILETIME lastWriteTime)
{
    PlatApiCall call("RegEnumKeyExA");
    if (call.fails())
        return ERROR_CANTREAD;
    if (reserved || !name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    sqlite3 *db = nullptr;
    LONG error = platRegBeginLive(key, KEY_ENUMERATE_SUB_KEYS, ref, db);
    if (error != ERROR_SUCCESS)
        return error;
    PlatStmt select(db, "SELECT name FROM keys WHERE parent = ? ORDER BY name LIMIT 1 OFFSET ?");
    if ((error = platRegStepListing(select, ref.id, index)) != ERROR_SUCCESS)
        return error;
    if ((error = platRegCopyName(platRegColumnText(select, 0), name, nameSize)) != ERROR_SUCCESS)
        return error;
    if (keyClass && classSize && *classSize > 0)
        *keyClass = '\0';
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

// Values are listed in the order they were first written.
LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                          LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    PlatApiCall call("RegEnumValueA");
    if (call.fails())
        return ERROR_CANTREAD;
    if (reserved || !valueName || !valueNameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    sqlite3 *db = nullptr;
    LONG error = platRegBeginLive(key, KEY_QUERY_VALUE, ref, db);
    if (error != ERROR_SUCCESS)
        return error;
    PlatStmt select(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    if ((error = platRegStepListing(select, ref.id, index)) != ERROR_SUCCESS)
        return error;
    if ((error = platRegCopyName(platRegColumnText(select, 0), valueName, valueNameSize)) != ERROR_SUCCESS)
        return error;
    if (type)
        *type = static_cast<DWORD>(sqlite3_column_int64(select.get(), 1));
    const void *bytes = sqlite3_column_blob(select.get(), 2);
    const size_t count = static_cast<size_t>(sqlite3_column_bytes(select.get(), 2));
    return platRegCopyData(bytes, count, data, dataSize);
}

// Every commit already reached stable storage (synchronous=FULL); flushing
// also folds the write-ahead log into the main file and syncs it, so the
// store file alone holds the key's data.
LONG WINAPI RegFlushKey(HKEY key)
{
    PlatApiCall call("RegFlushKey");
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeyRef ref;
    sqlite3 *db = nullptr;
    LONG error = platRegBegin(key, 0, ref, db);
    if (error != ERROR_SUCCESS)
        return error;
    if (call.fails())
        return ERROR_CANTWRITE;
    if ((error = platRegKeyAlive(db, ref.id)) != ERROR_SUCCESS)
        return error;
    if (s_reg.readOnly)
        return ERROR_SUCCESS; // nothing of this process's to write
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    // Busy: another process still reads an older state, so part of the log
    // stays; it is synced already, the data is safe all the same.
    return rc == SQLITE_OK || rc == SQLITE_BUSY ? ERROR_SUCCESS : platRegErrorFrom(rc, true);
}

LONG WINAPI RegCloseKey(HKEY key)
{
    PlatApiCall call("RegCloseKey");
    if (call.fails())
        return ERROR_INVALID_HANDLE; // the key stays open
    if (platRegRootId(key))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(s_reg.lock);
    PlatKeySlot *slot = platRegSlot(key);
    if (!slot)
        return ERROR_INVALID_HANDLE;
    slot->used = false;
    slot->generation = (slot->generation % kGenerationMask) + 1;
    s_reg.freeSlots.push_back(static_cast<uint32_t>(slot - s_reg.slots.data()));
    return ERROR_SUCCESS;
}

} // extern "C"
