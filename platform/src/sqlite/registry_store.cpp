// The registry store's file: opening it read-write or read-only, its schema,
// and giving the connection back, fork-safe.
//
// Several processes (an installer host and a running program) share the
// file: WAL mode lets readers go on while one writes, the busy timeout
// queues writers. A store the user may read but not write is used
// read-only: reads work, writes are refused.
#include "sqlite/registry_store.h"

#include "sqlite/statement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// How long a writer waits for another process's transaction to end.
constexpr int kBusyTimeoutMs = 10000;

// The names the top key rows are made with.
constexpr const char *kTopKeyNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                        "HKEY_USERS"};

// SQLITE_OK when the tables and the four top rows are there, SQLITE_NOTFOUND
// when top rows are missing, an error (missing tables among them) else.
// Only reads.
int sqliteCheckSchema(sqlite3 *db)
{
    SqliteStmt select(db, "SELECT (SELECT count(*) FROM keys WHERE parent = 0 AND id BETWEEN 1 AND 4),"
                          " (SELECT count(*) FROM vals WHERE 0)");
    const int rc = select.step();
    if (rc != SQLITE_ROW)
        return rc;
    return sqlite3_column_int64(select.get(), 0) == 4 ? SQLITE_OK : SQLITE_NOTFOUND;
}

// One attempt at readying a writable store: the log mode that lets readers
// go on beside a writer, durable commits, and the tables and top rows when
// missing (written only then, so a store in use costs no write to open).
// The names' NOCASE collation stays as stores have always been made: it
// folds ASCII only, which never joins names that the user's name keys keep
// apart, and keeps every store file readable by any SQLite.
int sqliteTryPrepareSchema(sqlite3 *db)
{
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // Each commit reaches stable storage before it returns: the data an
    // installer writes survives a crash right after, and a flush only has
    // to fold the log into the main file.
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqliteCheckSchema(db);
    if (rc == SQLITE_OK || sqliteIsBusy(rc))
        return rc;
    SqliteTxn txn(db);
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
    for (size_t i = 0; i < sizeof kSqliteRegTopKeys / sizeof kSqliteRegTopKeys[0]; ++i) {
        SqliteStmt insert(db, "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(?, 0, ?)");
        insert.bind(1, kSqliteRegTopKeys[i]);
        insert.bind(2, kTopKeyNames[i]);
        if (insert.step() != SQLITE_DONE)
            return insert.code();
    }
    return txn.commit();
}

// Readies the store for use (a read-only one is only checked). When several
// processes meet a store that does not exist yet, switching its journal
// mode can answer "busy" at once, without the busy timeout, so the attempt
// is repeated until that timeout has passed.
int sqlitePrepareSchema(sqlite3 *db, bool readOnly)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    std::chrono::microseconds pause(100);
    for (;;) {
        int rc = readOnly ? sqliteCheckSchema(db) : sqliteTryPrepareSchema(db);
        if (readOnly && rc == SQLITE_NOTFOUND)
            rc = SQLITE_OK; // nothing below the top keys: every key is missing
        if (!sqliteIsBusy(rc) || std::chrono::steady_clock::now() >= deadline)
            return rc;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

// The store file of root folder `folder`. The root is a folder, never a
// URI: SQLite would take a path beginning with "file:" for one.
std::string sqliteStorePath(const std::string &folder)
{
    std::string path = folder + "/registry.db";
    return path[0] == '/' ? path : "./" + path;
}

// A URI that opens `path` as a file that nobody changes; every byte but the
// plainest is percent-encoded, so no part of the path reads as a parameter.
std::string sqliteSnapshotUri(const std::string &path)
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
void sqliteMakeStoreFile(const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        (void)fchmod(fd, 0600); // whatever the umask says: the owner must write it
        ::close(fd);
    }
}

// Opens the store at `path` into `db` (to be closed by the caller even on
// failure): read-write when the user may write it, else read-only. A
// read-only store in a folder the user cannot write, whose log is gone with
// the last writer, cannot share a log, so it is read from the file alone.
int sqliteOpenStore(const std::string &path, sqlite3 *&db, bool &readOnly, bool &snapshot)
{
    sqliteMakeStoreFile(path);
    snapshot = false;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    readOnly = rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = sqlitePrepareSchema(db, readOnly);
    }
    if (!readOnly || ((rc & 0xFF) != SQLITE_READONLY && (rc & 0xFF) != SQLITE_CANTOPEN))
        return rc;
    sqlite3_close_v2(db);
    db = nullptr;
    snapshot = true;
    rc = sqlite3_open_v2(sqliteSnapshotUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    return rc == SQLITE_OK ? sqlitePrepareSchema(db, true) : rc;
}

// The SQL function name_key(name): the store user's name key of a name.
void sqliteNameKeyFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto nameKey = *static_cast<const SqliteRegNameKey *>(sqlite3_user_data(context));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const auto size = static_cast<size_t>(sqlite3_value_bytes(arguments[0]));
    const std::string key = nameKey(text ? std::string_view(text, size) : std::string_view());
    sqlite3_result_text64(context, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

SqliteRegStatus sqliteStatusOf(int code)
{
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return SqliteRegStatus::Ok;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return SqliteRegStatus::Corrupt;
    case SQLITE_CANTOPEN:
        return SqliteRegStatus::CantOpen;
    case SQLITE_NOMEM:
        return SqliteRegStatus::NoMemory;
    case SQLITE_TOOBIG:
        return SqliteRegStatus::TooBig;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return SqliteRegStatus::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return SqliteRegStatus::Busy;
    case SQLITE_FULL:
        return SqliteRegStatus::Full;
    case SQLITE_IOERR:
        return SqliteRegStatus::IoError;
    default:
        return SqliteRegStatus::Failed;
    }
}

SqliteRegStatus SqliteRegStore::open(const std::string &folder)
{
    if (m_db && (m_owner != getpid() || m_snapshot)) {
        // A forked child's copy of its parent's connection, or a snapshot
        // that a writer may have outdated since the last call.
        close();
    }
    if (m_db)
        return SqliteRegStatus::Ok;

    sqlite3 *db = nullptr;
    bool readOnly = false, snapshot = false;
    int rc = sqliteOpenStore(sqliteStorePath(folder), db, readOnly, snapshot);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "name_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                        &m_nameKey, sqliteNameKeyFunction, nullptr,
                                        nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Tried again on the next call: a store fixed meanwhile is picked up.
        sqlite3_close_v2(db);
        return sqliteStatusOf(rc);
    }
    m_db = db;
    m_readOnly = readOnly;
    m_snapshot = snapshot;
    m_owner = getpid();
    return SqliteRegStatus::Ok;
}

// One that a forked child inherited is the parent's: closing it must neither
// checkpoint nor delete the log nor try a lock, so it goes without the
// checkpoint, which leaves the store files alone and frees only this
// process's copies of descriptors, maps and lock records (a new connection
// here would share those records and believe itself to hold the parent's
// locks).
void SqliteRegStore::close()
{
    if (!m_db)
        return;
    if (m_owner != getpid())
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}
