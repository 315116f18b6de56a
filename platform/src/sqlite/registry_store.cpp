// The registry store's file: opening it read-write or read-only, its schema,
// and giving the connection back, fork-safe.
//
// Several processes (an installer host and a running program) share the
// file: WAL mode lets readers go on while one writes, the busy timeout
// queues writers. A store the user may read but not write is used
// read-only: reads work, writes are refused.
#include "sqlite/registry_store.h"

#include "lifecycle.h"
#include "pure/text.h"
#include "sqlite/statement.h"
#include "sqlite/store_vfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <set>
#include <thread>

namespace {

// How long a writer waits for another process's transaction to end.
constexpr int kBusyTimeoutMs = 10000;

// The names the top key rows are made with.
constexpr const char *kTopKeyNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// The layout of the names in a store this layer writes: 1, UTF-8. Stores
// without it (0) come from earlier layers: the oldest kept ANSI bytes, the
// next UTF-8 already (sqliteHoldsAnsiNames tells them apart).
constexpr int kNamesLayout = 1;

// The index that answers "the value after row id" of one key.
constexpr const char *kValueIndex = "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key, id)";

// What a store holds of what this layer needs.
struct SqliteSchema {
    bool topRows = false; // the tables, with the four top rows
    bool index = false;   // the index of values by key and row
    int layout = 0;       // PRAGMA user_version
};

// Reads the schema state of `db` into `schema`: SQLITE_OK, or an error
// (missing tables among them). Only reads.
int sqliteCheckSchema(sqlite3 *db, SqliteSchema &schema)
{
    SqliteStmt select(db, "SELECT (SELECT count(*) FROM keys WHERE parent = 0 AND id BETWEEN 1 AND 4),"
                          " (SELECT count(*) FROM vals WHERE 0),"
                          " (SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'vals_by_key'),"
                          " (SELECT user_version FROM pragma_user_version)");
    const int rc = select.step();
    if (rc != SQLITE_ROW)
        return rc;
    schema.topRows = sqlite3_column_int64(select.get(), 0) == 4;
    schema.index = sqlite3_column_int64(select.get(), 2) != 0;
    schema.layout = static_cast<int>(sqlite3_column_int64(select.get(), 3));
    return SQLITE_OK;
}

// Tells in `ansi` whether an unmarked store `db` is the oldest layer's: one
// whose key or value names are not all UTF-8. The layer after it wrote
// UTF-8 without marking the store, and its names must stay as they are; a
// store with ASCII names alone reads the same either way. Only reads.
int sqliteHoldsAnsiNames(sqlite3 *db, bool &ansi)
{
    ansi = false;
    SqliteStmt select(db, "SELECT name FROM keys WHERE parent <> 0 UNION ALL SELECT name FROM vals");
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        if (!pureIsUtf8(select.text(0))) {
            ansi = true;
            return SQLITE_OK;
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Runs SQL without results on `db`.
int sqliteExec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// What converting an older store's names needs.
struct SqliteUpgrade {
    SqliteRegNameKey nameKey;
    SqliteRegNameUpgrade upgrade;
    std::vector<SqliteRegRename> *renames;
};

// The full name of key row `id` ("HKEY_LOCAL_MACHINE\\Software"), for reports.
std::string sqliteKeyPath(sqlite3 *db, sqlite3_int64 id)
{
    std::string path;
    for (int depth = 0; id != 0 && depth < 1024; ++depth) { // a damaged store may loop
        SqliteStmt select(db, "SELECT parent, name FROM keys WHERE id = ?");
        select.bind(1, id);
        if (select.step() != SQLITE_ROW)
            break;
        path = path.empty() ? select.text(1) : select.text(1) + "\\" + path;
        id = sqlite3_column_int64(select.get(), 0);
    }
    return path;
}

// A name for `name` whose key none of `taken` has: the name itself, or it
// with " (2)", " (3)"... after it.
std::string sqliteFreeName(const SqliteUpgrade &upgrade, const std::string &name, const std::set<std::string> &taken)
{
    std::string candidate = name;
    for (unsigned n = 2; taken.count(upgrade.nameKey(candidate)); ++n)
        candidate = name + " (" + std::to_string(n) + ")";
    return candidate;
}

// Converts the names of table `keys` (or `vals`) from the older layer's ANSI
// bytes. Among the rows of one parent the oldest keeps its name; a later
// one that became the same name is given a free one, and reported.
int sqliteUpgradeTable(sqlite3 *db, const SqliteUpgrade &upgrade, bool keys)
{
    struct Change {
        sqlite3_int64 id;
        std::string name;
    };
    std::vector<Change> changes;
    SqliteStmt select(db, keys ? "SELECT id, parent, name FROM keys WHERE parent <> 0 ORDER BY parent, id"
                               : "SELECT id, key, name FROM vals ORDER BY key, id");
    std::set<std::string> taken;
    sqlite3_int64 parent = -1;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(select.get(), 0);
        if (sqlite3_column_int64(select.get(), 1) != parent) {
            parent = sqlite3_column_int64(select.get(), 1);
            taken.clear();
        }
        const std::string old = select.text(2);
        const std::string converted = upgrade.upgrade(old);
        const std::string name = sqliteFreeName(upgrade, converted, taken);
        taken.insert(upgrade.nameKey(name));
        if (name != old)
            changes.push_back({id, name});
        if (name != converted)
            upgrade.renames->push_back({keys, sqliteKeyPath(db, parent), converted, name});
    }
    if (rc != SQLITE_DONE)
        return rc;
    // Every changed row steps aside first (a control character and its id:
    // no name), so no new name meets an old one that is still to change.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Change &change : changes) {
            SqliteStmt update(db, keys ? "UPDATE keys SET name = ?2 WHERE id = ?1"
                                       : "UPDATE vals SET name = ?2 WHERE id = ?1");
            update.bind(1, change.id);
            update.bind(2, pass == 0 ? "\x01" + std::to_string(change.id) : change.name);
            if ((rc = update.run()) != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

// Converts every name of an older store in `db` (inside the caller's
// transaction) and marks the store converted.
int sqliteUpgradeNames(sqlite3 *db, const SqliteUpgrade &upgrade)
{
    int rc = sqliteUpgradeTable(db, upgrade, true);
    if (rc == SQLITE_OK)
        rc = sqliteUpgradeTable(db, upgrade, false);
    if (rc == SQLITE_OK)
        rc = sqliteExec(db, "PRAGMA user_version = 1");
    return rc;
}

// Copies the whole store `db` (log included) into database `to` of `target`.
int sqliteCopyStore(sqlite3 *db, sqlite3 *target)
{
    sqlite3_backup *copy = sqlite3_backup_init(target, "main", db, "main");
    if (!copy)
        return sqlite3_errcode(target);
    const int rc = sqlite3_backup_step(copy, -1);
    const int finished = sqlite3_backup_finish(copy);
    return rc == SQLITE_DONE ? finished : rc;
}

// Copies the store at `path` to a backup file beside it that did not exist
// before ("registry.db.bak", else with a number after it), made for the user
// alone. The caller holds the store's write lock and has changed nothing
// yet: the copy is read through a connection of its own (a writer's own
// connection cannot be copied), which sees the store as it is.
int sqliteBackUp(const std::string &path)
{
    for (unsigned n = 1; n < 100; ++n) {
        const std::string backup = path + ".bak" + (n > 1 ? std::to_string(n) : "");
        const int fd = open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return SQLITE_CANTOPEN;
        }
        ::close(fd);
        sqlite3 *source = nullptr, *target = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_open_v2(backup.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqliteCopyStore(source, target);
        if (rc == SQLITE_OK)
            rc = sqliteExec(target, "PRAGMA journal_mode=DELETE"); // one file, whole by itself
        sqlite3_close_v2(target);
        sqlite3_close_v2(source);
        if (rc != SQLITE_OK)
            unlink(backup.c_str());
        return rc;
    }
    return SQLITE_CANTOPEN;
}

// One attempt at readying a writable store: the log mode that lets readers
// go on beside a writer, and the tables, top rows, index and names layout
// when missing (written only then, so a store in use costs no write to
// open). The names' NOCASE collation stays as stores have always been made:
// it folds ASCII only, which never joins names that the user's name keys
// keep apart, and keeps every store file readable by any SQLite.
int sqliteTryPrepareSchema(sqlite3 *db, const std::string &path, const SqliteUpgrade &upgrade)
{
    // A new store's pages are 1 KiB: a commit writes a few pages of the log,
    // each summed whole, and a registry row is a few dozen bytes. A store
    // that exists keeps its own size.
    int rc = sqliteExec(db, "PRAGMA page_size=1024");
    if (rc == SQLITE_OK)
        rc = sqliteExec(db, "PRAGMA journal_mode=WAL");
    if (rc != SQLITE_OK)
        return rc;
    // A commit is handed to the system before it returns, without waiting
    // for the disk: the system keeps it when the process dies; a machine
    // crash needs a flush (RegFlushKey), which syncs. The commit's sync that
    // synchronous=FULL asks for is that hand-over in the store's file layer
    // (store_vfs.h); checkpoints' syncs are the full ones, which wait.
    if ((rc = sqliteExec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK ||
        (rc = sqliteExec(db, "PRAGMA checkpoint_fullfsync=ON")) != SQLITE_OK)
        return rc;
    // The commit that fills the log to this many pages folds it into the main
    // file, and pays three syncs for it: at SQLite's 1,000 pages (about 330
    // new values) they came to several microseconds per write, tens while
    // the disk was busy. 16 MiB of log at most, read back only after a crash.
    if ((rc = sqliteExec(db, "PRAGMA wal_autocheckpoint=4000")) != SQLITE_OK)
        return rc;
    SqliteSchema schema;
    rc = sqliteCheckSchema(db, schema);
    if (sqliteIsBusy(rc))
        return rc;
    if (rc == SQLITE_OK && schema.topRows && schema.index && schema.layout == kNamesLayout)
        return SQLITE_OK;
    SqliteStmtCache stmts;
    stmts.attach(db);
    SqliteTxn txn(stmts);
    if (txn.code() != SQLITE_OK)
        return txn.code();
    // Another process may have readied it meanwhile: look again, locked.
    bool older = false;
    if (sqliteCheckSchema(db, schema) == SQLITE_OK && schema.layout == 0 &&
        (rc = sqliteHoldsAnsiNames(db, older)) != SQLITE_OK)
        return rc;
    // The backup holds the store as it was, before any of this.
    if (older && (rc = sqliteBackUp(path)) != SQLITE_OK)
        return rc;
    rc = sqliteExec(db, "CREATE TABLE IF NOT EXISTS keys("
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
                        " UNIQUE(key, name));");
    if (rc == SQLITE_OK)
        rc = sqliteExec(db, kValueIndex);
    if (rc != SQLITE_OK)
        return rc;
    for (size_t i = 0; i < sizeof kSqliteRegTopKeys / sizeof kSqliteRegTopKeys[0]; ++i) {
        SqliteStmt insert(db, "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(?, 0, ?)");
        insert.bind(1, kSqliteRegTopKeys[i]);
        insert.bind(2, kTopKeyNames[i]);
        if (insert.step() != SQLITE_DONE)
            return insert.code();
    }
    if (older) {
        if ((rc = sqliteUpgradeNames(db, upgrade)) != SQLITE_OK)
            return rc;
    } else if (schema.layout != kNamesLayout && (rc = sqliteExec(db, "PRAGMA user_version = 1")) != SQLITE_OK) {
        return rc;
    }
    return txn.commit();
}

// Readies the store for use (a read-only one is only checked). When several
// processes meet a store that does not exist yet, switching its journal
// mode can answer "busy" at once, without the busy timeout, so the attempt
// is repeated until that timeout has passed. `older` tells of a read-only
// store in the oldest layer's ANSI names.
int sqlitePrepareSchema(sqlite3 *db, bool readOnly, const std::string &path, const SqliteUpgrade &upgrade, bool &older)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    std::chrono::microseconds pause(100);
    older = false;
    for (;;) {
        SqliteSchema schema;
        int rc = readOnly ? sqliteCheckSchema(db, schema) : sqliteTryPrepareSchema(db, path, upgrade);
        if (readOnly && rc == SQLITE_OK && schema.topRows && schema.layout == 0)
            rc = sqliteHoldsAnsiNames(db, older);
        // Without the top rows, nothing is below them: every key is missing.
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

// The file that `path` names in the end: itself, or where the symbolic
// links from it lead (a relative one read from the folder the link is in).
// Empty for a chain longer than the system follows.
std::string sqliteFollowLinks(std::string path)
{
    for (int hop = 0; hop <= 40; ++hop) { // Linux gives up after 40 links (ELOOP)
        char target[PATH_MAX];
        const ssize_t size = readlink(path.c_str(), target, sizeof target);
        if (size < 0)
            return path; // no link: the file itself, or nothing yet
        if (static_cast<size_t>(size) == sizeof target)
            return std::string();
        const std::string next(target, static_cast<size_t>(size));
        const size_t slash = path.rfind('/');
        path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    return std::string();
}

// Makes a missing store file, empty, for the user alone: SQLite would make
// it readable by everyone, and its log and shared-memory files take the
// store's modes. A store name that is a link to no file yet makes the file
// where the link leads (SQLite would make it there). An existing store
// keeps its own modes.
void sqliteMakeStoreFile(const std::string &path)
{
    const std::string file = sqliteFollowLinks(path);
    if (file.empty())
        return; // SQLite reports the loop
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        (void)fchmod(fd, 0600); // whatever the umask says: the owner must write it
        ::close(fd);
    }
}

// True when the log beside the store at `path` holds anything: commits
// that the main file alone may lack.
bool sqliteLogHasData(const std::string &path)
{
    struct stat info {};
    return stat((path + "-wal").c_str(), &info) == 0 && info.st_size > 0;
}

// Converts the older store `db` into a new database in memory, which then
// replaces it in `db`; the connection refuses changes.
int sqliteUpgradeInMemory(sqlite3 *&db, const SqliteUpgrade &upgrade)
{
    sqlite3 *memory = nullptr;
    int rc = sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        rc = sqliteCopyStore(db, memory);
    if (rc == SQLITE_OK)
        rc = sqliteExec(memory, "BEGIN");
    if (rc == SQLITE_OK)
        rc = sqliteUpgradeNames(memory, upgrade);
    if (rc == SQLITE_OK)
        rc = sqliteExec(memory, "COMMIT");
    if (rc == SQLITE_OK)
        rc = sqliteExec(memory, "PRAGMA query_only = 1");
    sqlite3_close_v2(rc == SQLITE_OK ? db : memory);
    if (rc == SQLITE_OK)
        db = memory;
    return rc;
}

// Opens the store at `path` into `db` (to be closed by the caller even on
// failure): read-write when the user may write it, else read-only. A
// read-only store in a folder the user cannot write, whose log is gone with
// the last writer, cannot share a log, so it is read from the file alone;
// while a log with commits is there that this user cannot read, the store
// is refused rather than read without them. A read-only store in the older
// layer's names is read converted, opened afresh each time (`snapshot`).
int sqliteOpenStore(const std::string &path, const SqliteUpgrade &upgrade, const char *vfs, sqlite3 *&db,
                    bool &readOnly, bool &snapshot)
{
    sqliteMakeStoreFile(path);
    snapshot = false;
    bool older = false;
    // No mutex of SQLite's own: the store's callers serialise their calls
    // already, and each call would otherwise lock it dozens of times.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs);
    readOnly = rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = sqlitePrepareSchema(db, readOnly, path, upgrade, older);
    }
    if (readOnly && ((rc & 0xFF) == SQLITE_READONLY || (rc & 0xFF) == SQLITE_CANTOPEN)) {
        sqlite3_close_v2(db);
        db = nullptr;
        if (sqliteLogHasData(path))
            return SQLITE_PERM; // the commits in the log are not this user's to read
        snapshot = true;
        rc = sqlite3_open_v2(sqliteSnapshotUri(path).c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlitePrepareSchema(db, true, path, upgrade, older);
    }
    if (rc == SQLITE_OK && older) {
        snapshot = true;
        rc = sqliteUpgradeInMemory(db, upgrade);
    }
    return rc;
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
    if (m_db && (m_owner != platProcessId() || m_snapshot)) {
        // A forked child's copy of its parent's connection, or a snapshot
        // that a writer may have outdated since the last call.
        close();
    }
    if (m_db)
        return SqliteRegStatus::Ok;

    sqlite3 *db = nullptr;
    bool readOnly = false, snapshot = false;
    const SqliteUpgrade upgrade{m_nameKey, m_upgrade, &m_renames};
    // Held while the connection is open, whichever file layer it ended on.
    const char *vfs = sqliteStoreVfsAcquire();
    int rc = vfs ? sqliteOpenStore(sqliteStorePath(folder), upgrade, vfs, db, readOnly, snapshot) : SQLITE_CANTOPEN;
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "name_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &m_nameKey,
                                        sqliteNameKeyFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Tried again on the next call: a store fixed meanwhile is picked up.
        sqlite3_close_v2(db);
        sqliteStoreVfsRelease();
        return sqliteStatusOf(rc);
    }
    m_db = db;
    m_stmts.attach(m_db);
    ++m_opens;
    m_readOnly = readOnly;
    m_snapshot = snapshot;
    m_owner = platProcessId();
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
    m_stmts.clear();
    sqlite3_close_v2(m_db);
    sqliteStoreVfsRelease();
    m_db = nullptr;
}

std::vector<SqliteRegRename> SqliteRegStore::takeRenames()
{
    std::vector<SqliteRegRename> renames;
    renames.swap(m_renames);
    return renames;
}

void SqliteStmtCache::attach(sqlite3 *db)
{
    clear();
    m_db = db;
}

void SqliteStmtCache::clear()
{
    for (auto &entry : m_stmts)
        sqlite3_finalize(entry.second);
    m_stmts.clear();
    m_db = nullptr;
}

int SqliteStmtCache::get(const char *sql, sqlite3_stmt *&stmt)
{
    for (const auto &entry : m_stmts) {
        if (entry.first == sql) {
            stmt = entry.second;
            return SQLITE_OK;
        }
    }
    stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc == SQLITE_OK)
        m_stmts.emplace_back(sql, stmt);
    return rc;
}
