// The registry store's file layer (see store_vfs.h): SQLite's own, with the
// log's writes of one commit gathered and handed to the system at once.
//
// Every file but the log is SQLite's own file object, made in place: the
// store pays nothing for the layer there. A log file is SQLite's own inside
// a wrapper that gathers the writes appended to the log and hands them to
// the system before anything else is done with the file (a read, a sync,
// a write elsewhere, a truncation, closing it).
#include "sqlite/store_vfs.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// At most this many bytes are gathered: a commit of a few pages fits many
// times; a larger one goes to the system in parts of this size.
constexpr int kSqliteGatherBytes = 64 * 1024;

// A log file: SQLite's own (`real`, in the same memory, after this
// object), and the bytes written to it that the system does not have yet,
// which belong at `pendingAt`.
struct SqliteLogFile {
    sqlite3_file base;
    sqlite3_file *real;
    unsigned char *pending; // made on the first write
    int pendingSize;
    sqlite3_int64 pendingAt;
};

// Where SQLite's own file object lies inside a log file's memory.
constexpr int kSqliteRealOffset = (sizeof(SqliteLogFile) + 15) / 16 * 16;

// The file layer of this copy of the layer: registered while a store is
// open through it.
struct SqliteStoreVfs {
    std::mutex lock;
    int users = 0;
    sqlite3_vfs *real = nullptr; // SQLite's own, which this one wraps
    sqlite3_vfs vfs{};
    char name[64] = {};
};

SqliteStoreVfs s_sqliteStoreVfs;

SqliteLogFile *sqliteLogOf(sqlite3_file *file)
{
    return reinterpret_cast<SqliteLogFile *>(file);
}

// Hands the gathered bytes of `log` to the system; SQLite's code of it.
// They are dropped on failure: SQLite gives up the commit they were for.
int sqliteLogHandOver(SqliteLogFile *log)
{
    if (log->pendingSize == 0)
        return SQLITE_OK;
    const int size = log->pendingSize;
    log->pendingSize = 0;
    return log->real->pMethods->xWrite(log->real, log->pending, size, log->pendingAt);
}

// The log's own file once the gathered bytes are the system's: for every
// call that reads, syncs, measures or changes the file otherwise.
sqlite3_file *sqliteLogSettled(sqlite3_file *file, int &rc)
{
    SqliteLogFile *log = sqliteLogOf(file);
    rc = sqliteLogHandOver(log);
    return log->real;
}

int sqliteLogClose(sqlite3_file *file)
{
    SqliteLogFile *log = sqliteLogOf(file);
    const int handed = sqliteLogHandOver(log);
    const int rc = log->real->pMethods->xClose(log->real);
    sqlite3_free(log->pending);
    log->pending = nullptr;
    return handed != SQLITE_OK ? handed : rc;
}

int sqliteLogRead(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset)
{
    int rc;
    sqlite3_file *real = sqliteLogSettled(file, rc);
    return rc != SQLITE_OK ? rc : real->pMethods->xRead(real, data, amount, offset);
}

// Gathers a write that continues the gathered ones; any other goes out
// after them, as do writes too large to gather.
int sqliteLogWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    SqliteLogFile *log = sqliteLogOf(file);
    const bool continues = log->pendingSize > 0 && offset == log->pendingAt + log->pendingSize;
    if ((!continues || amount > kSqliteGatherBytes - log->pendingSize) && log->pendingSize > 0) {
        const int rc = sqliteLogHandOver(log);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (!log->pending)
        log->pending = static_cast<unsigned char *>(sqlite3_malloc(kSqliteGatherBytes));
    if (!log->pending || amount > kSqliteGatherBytes)
        return log->real->pMethods->xWrite(log->real, data, amount, offset);
    if (log->pendingSize == 0)
        log->pendingAt = offset;
    std::memcpy(log->pending + log->pendingSize, data, static_cast<size_t>(amount));
    log->pendingSize += amount;
    return SQLITE_OK;
}

int sqliteLogTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    int rc;
    sqlite3_file *real = sqliteLogSettled(file, rc);
    return rc != SQLITE_OK ? rc : real->pMethods->xTruncate(real, size);
}

// A commit's sync (SQLITE_SYNC_NORMAL: synchronous=FULL) hands the commit
// to the system, which keeps it if the process dies; the disk is waited for
// only by a checkpoint's sync and a flush's (SQLITE_SYNC_FULL:
// checkpoint_fullfsync, RegFlushKey), as before this layer.
int sqliteLogSync(sqlite3_file *file, int flags)
{
    int rc;
    sqlite3_file *real = sqliteLogSettled(file, rc);
    if (rc != SQLITE_OK || (flags & 0x0F) != SQLITE_SYNC_FULL)
        return rc;
    return real->pMethods->xSync(real, flags);
}

int sqliteLogFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    int rc;
    sqlite3_file *real = sqliteLogSettled(file, rc);
    return rc != SQLITE_OK ? rc : real->pMethods->xFileSize(real, size);
}

int sqliteLogLock(sqlite3_file *file, int level)
{
    sqlite3_file *real = sqliteLogOf(file)->real;
    return real->pMethods->xLock(real, level);
}

int sqliteLogUnlock(sqlite3_file *file, int level)
{
    sqlite3_file *real = sqliteLogOf(file)->real;
    return real->pMethods->xUnlock(real, level);
}

int sqliteLogCheckReservedLock(sqlite3_file *file, int *held)
{
    sqlite3_file *real = sqliteLogOf(file)->real;
    return real->pMethods->xCheckReservedLock(real, held);
}

int sqliteLogFileControl(sqlite3_file *file, int op, void *argument)
{
    int rc;
    sqlite3_file *real = sqliteLogSettled(file, rc);
    return rc != SQLITE_OK ? rc : real->pMethods->xFileControl(real, op, argument);
}

int sqliteLogSectorSize(sqlite3_file *file)
{
    sqlite3_file *real = sqliteLogOf(file)->real;
    return real->pMethods->xSectorSize(real);
}

int sqliteLogDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = sqliteLogOf(file)->real;
    return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1: SQLite maps shared memory and pages through the main file only.
const sqlite3_io_methods kSqliteLogMethods = {
    1,
    sqliteLogClose,
    sqliteLogRead,
    sqliteLogWrite,
    sqliteLogTruncate,
    sqliteLogSync,
    sqliteLogFileSize,
    sqliteLogLock,
    sqliteLogUnlock,
    sqliteLogCheckReservedLock,
    sqliteLogFileControl,
    sqliteLogSectorSize,
    sqliteLogDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Opens SQLite's own file; a log inside the wrapper that gathers its writes.
int sqliteVfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    sqlite3_vfs *real = s_sqliteStoreVfs.real;
    if (!(flags & SQLITE_OPEN_WAL))
        return real->xOpen(real, name, file, flags, outFlags);
    SqliteLogFile *log = sqliteLogOf(file);
    std::memset(log, 0, sizeof *log);
    log->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kSqliteRealOffset);
    const int rc = real->xOpen(real, name, log->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (log->real->pMethods)
            log->real->pMethods->xClose(log->real);
        return rc;
    }
    log->base.pMethods = &kSqliteLogMethods;
    return SQLITE_OK;
}

} // namespace

// The other calls of the file layer are SQLite's own, copied with its
// object: the Unix layer's read nothing of the object they are called
// through but what is copied.
const char *sqliteStoreVfsAcquire()
{
    SqliteStoreVfs &layer = s_sqliteStoreVfs;
    std::lock_guard<std::mutex> guard(layer.lock);
    if (layer.users == 0) {
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        if (!real)
            return nullptr;
        layer.real = real;
        layer.vfs = *real;
        layer.vfs.pNext = nullptr;
        layer.vfs.szOsFile = kSqliteRealOffset + real->szOsFile;
        layer.vfs.xOpen = sqliteVfsOpen;
        // One name per copy of the layer in the process (a library may carry
        // its own beside the program's).
        std::snprintf(layer.name, sizeof layer.name, "w32layer-store-%p", static_cast<void *>(&layer));
        layer.vfs.zName = layer.name;
        if (sqlite3_vfs_register(&layer.vfs, 0) != SQLITE_OK)
            return nullptr;
    }
    ++layer.users;
    return layer.name;
}

void sqliteStoreVfsRelease()
{
    SqliteStoreVfs &layer = s_sqliteStoreVfs;
    std::lock_guard<std::mutex> guard(layer.lock);
    if (layer.users > 0 && --layer.users == 0)
        sqlite3_vfs_unregister(&layer.vfs);
}
