// The registry store's rows: finding, making and deleting keys, and reading,
// writing, deleting and listing values. Every call works on the store that
// open() readied.
//
// A name is found by an exact match first (ASCII letter case ignored, the
// column's collation, through its index); only when that finds nothing, and
// the name allows other matches, are the name keys of the parent's rows
// compared. An exact match is always a
// match under the name key too, and no two rows of a parent share a name
// key (names are made only after no match was found), so the fast answer is
// the right one.
#include "sqlite/registry_store.h"

#include "sqlite/statement.h"

namespace {

// The two lookups of a name among the rows of one parent (bound as ?1, the
// name as ?2): the exact one, and the one by name key.
struct SqliteLookup {
    const char *exact;
    const char *folded;
};

constexpr SqliteLookup kFindKey = {
    "SELECT id FROM keys WHERE parent = ?1 AND name = ?2",
    "SELECT id FROM keys WHERE parent = ?1 AND name_key(name) = ?2 ORDER BY id LIMIT 1"};
constexpr SqliteLookup kFindValue = {
    "SELECT id, name, type, data FROM vals WHERE key = ?1 AND name = ?2",
    "SELECT id, name, type, data FROM vals WHERE key = ?1 AND name_key(name) = ?2 ORDER BY id LIMIT 1"};

// Looks `name` up below `parent`; `read` takes the row found. SQLITE_ROW when
// found, SQLITE_DONE when not, an error else.
template <typename Read>
int sqliteLookUp(sqlite3 *db, const SqliteLookup &lookup, sqlite3_int64 parent, const SqliteRegName &name,
                 Read read)
{
    SqliteStmt exact(db, lookup.exact);
    exact.bind(1, parent);
    exact.bind(2, name.text);
    int rc = exact.step();
    if (rc == SQLITE_ROW)
        read(exact);
    if (rc != SQLITE_DONE || name.exactOnly)
        return rc;
    SqliteStmt folded(db, lookup.folded);
    folded.bind(1, parent);
    folded.bind(2, name.key);
    rc = folded.step();
    if (rc == SQLITE_ROW)
        read(folded);
    return rc;
}

// Finds the row of `name` below `parent` in `lookup`'s table into `id`.
int sqliteFindRow(sqlite3 *db, const SqliteLookup &lookup, sqlite3_int64 parent, const SqliteRegName &name,
                  sqlite3_int64 &id)
{
    return sqliteLookUp(db, lookup, parent, name,
                        [&](const SqliteStmt &row) { id = sqlite3_column_int64(row.get(), 0); });
}

// Ok when key row `id` exists, KeyDeleted when it is gone.
SqliteRegStatus sqliteKeyAlive(sqlite3 *db, sqlite3_int64 id)
{
    SqliteStmt select(db, "SELECT 1 FROM keys WHERE id = ?");
    select.bind(1, id);
    const int rc = select.step();
    if (rc == SQLITE_ROW)
        return SqliteRegStatus::Ok;
    return rc == SQLITE_DONE ? SqliteRegStatus::KeyDeleted : sqliteStatusOf(rc);
}

// Follows `names` from key `id` as far as they exist; `id` ends at the last
// key found, `found` counts them.
int sqliteFollow(sqlite3 *db, sqlite3_int64 &id, const std::vector<SqliteRegName> &names, size_t &found)
{
    for (found = 0; found < names.size(); ++found) {
        sqlite3_int64 child = 0;
        const int rc = sqliteFindRow(db, kFindKey, id, names[found], child);
        if (rc != SQLITE_ROW)
            return rc;
        id = child;
    }
    return SQLITE_ROW;
}

// The value of the current row of `row`, whose columns from `first` on are
// name, type, data.
void sqliteTakeValue(const SqliteStmt &row, int first, SqliteRegValue &value)
{
    value.name = row.text(first);
    value.type = static_cast<uint32_t>(sqlite3_column_int64(row.get(), first + 1));
    const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(row.get(), first + 2));
    value.data.assign(bytes, bytes + sqlite3_column_bytes(row.get(), first + 2));
}

// Starts a writer's transaction on key `id`, which must still exist.
SqliteRegStatus sqliteWriteStart(sqlite3 *db, const SqliteTxn &txn, sqlite3_int64 id)
{
    if (txn.code() != SQLITE_OK)
        return sqliteStatusOf(txn.code());
    return sqliteKeyAlive(db, id);
}

// Runs a statement that changes rows; Ok when it ran to its end.
SqliteRegStatus sqliteChange(SqliteStmt &statement)
{
    return statement.step() == SQLITE_DONE ? SqliteRegStatus::Ok : sqliteStatusOf(statement.code());
}

} // namespace

SqliteRegStatus SqliteRegStore::walk(int64_t start, const std::vector<SqliteRegName> &names, bool create,
                                     int64_t &id, size_t &found)
{
    SqliteTxn txn(m_db, create && !m_readOnly); // the walk and the inserts see one state of the store
    if (txn.code() != SQLITE_OK)
        return sqliteStatusOf(txn.code());
    SqliteRegStatus status = sqliteKeyAlive(m_db, start);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 at = start;
    const int rc = sqliteFollow(m_db, at, names, found);
    id = at;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return sqliteStatusOf(rc);
    if (found == names.size())
        return SqliteRegStatus::Ok;
    if (!create)
        return SqliteRegStatus::NotFound;
    for (size_t next = found; next < names.size(); ++next) {
        SqliteStmt insert(m_db, "INSERT INTO keys(parent, name) VALUES(?, ?)");
        insert.bind(1, at);
        insert.bind(2, names[next].text);
        if ((status = sqliteChange(insert)) != SqliteRegStatus::Ok)
            return status;
        at = sqlite3_last_insert_rowid(m_db);
    }
    id = at;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::deleteKey(int64_t start, const std::vector<SqliteRegName> &names)
{
    SqliteTxn txn(m_db);
    SqliteRegStatus status = sqliteWriteStart(m_db, txn, start);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 id = start;
    size_t found = 0;
    const int rc = sqliteFollow(m_db, id, names, found);
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SqliteRegStatus::NotFound : sqliteStatusOf(rc);
    if (id <= kSqliteRegTopKeys[3])
        return SqliteRegStatus::TopKey;
    SqliteStmt children(m_db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    children.bind(1, id);
    const int childRc = children.step();
    if (childRc == SQLITE_ROW)
        return SqliteRegStatus::HasChildren;
    if (childRc != SQLITE_DONE)
        return sqliteStatusOf(childRc);
    SqliteStmt values(m_db, "DELETE FROM vals WHERE key = ?");
    values.bind(1, id);
    SqliteStmt row(m_db, "DELETE FROM keys WHERE id = ?"); // AUTOINCREMENT: its id never comes back
    row.bind(1, id);
    if ((status = sqliteChange(values)) != SqliteRegStatus::Ok || (status = sqliteChange(row)) != SqliteRegStatus::Ok)
        return status;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::readValue(int64_t key, const SqliteRegName &name, SqliteRegValue &value)
{
    const int rc = sqliteLookUp(m_db, kFindValue, key, name,
                                [&](const SqliteStmt &row) { sqliteTakeValue(row, 1, value); });
    if (rc == SQLITE_DONE) {
        const SqliteRegStatus status = sqliteKeyAlive(m_db, key);
        return status == SqliteRegStatus::Ok ? SqliteRegStatus::NotFound : status;
    }
    return sqliteStatusOf(rc);
}

SqliteRegStatus SqliteRegStore::writeValue(int64_t key, const SqliteRegName &name, uint32_t type,
                                           const void *data, size_t size)
{
    SqliteTxn txn(m_db);
    SqliteRegStatus status = sqliteWriteStart(m_db, txn, key);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 id = 0;
    const int rc = sqliteFindRow(m_db, kFindValue, key, name, id);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return sqliteStatusOf(rc);
    const bool exists = rc == SQLITE_ROW;
    SqliteStmt write(m_db, exists ? "UPDATE vals SET type = ?1, data = ?2 WHERE id = ?3"
                                 : "INSERT INTO vals(type, data, key, name) VALUES(?1, ?2, ?3, ?4)");
    write.bind(1, static_cast<sqlite3_int64>(type));
    write.bindBlob(2, data, size);
    write.bind(3, exists ? id : key);
    if (!exists)
        write.bind(4, name.text);
    if ((status = sqliteChange(write)) != SqliteRegStatus::Ok)
        return status;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::deleteValue(int64_t key, const SqliteRegName &name)
{
    SqliteTxn txn(m_db);
    SqliteRegStatus status = sqliteWriteStart(m_db, txn, key);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 id = 0;
    const int rc = sqliteFindRow(m_db, kFindValue, key, name, id);
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SqliteRegStatus::NotFound : sqliteStatusOf(rc);
    SqliteStmt remove(m_db, "DELETE FROM vals WHERE id = ?");
    remove.bind(1, id);
    if ((status = sqliteChange(remove)) != SqliteRegStatus::Ok)
        return status;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::childAt(int64_t key, uint32_t index, std::string &name)
{
    SqliteRegStatus status = sqliteKeyAlive(m_db, key);
    if (status != SqliteRegStatus::Ok)
        return status;
    SqliteStmt select(m_db, "SELECT name FROM keys WHERE parent = ? ORDER BY name_key(name), id LIMIT 1 OFFSET ?");
    select.bind(1, key);
    select.bind(2, static_cast<sqlite3_int64>(index));
    const int rc = select.step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SqliteRegStatus::NotFound : sqliteStatusOf(rc);
    name = select.text(0);
    return SqliteRegStatus::Ok;
}

SqliteRegStatus SqliteRegStore::valueAt(int64_t key, uint32_t index, SqliteRegValue &value)
{
    SqliteRegStatus status = sqliteKeyAlive(m_db, key);
    if (status != SqliteRegStatus::Ok)
        return status;
    SqliteStmt select(m_db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    select.bind(1, key);
    select.bind(2, static_cast<sqlite3_int64>(index));
    const int rc = select.step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SqliteRegStatus::NotFound : sqliteStatusOf(rc);
    sqliteTakeValue(select, 0, value);
    return SqliteRegStatus::Ok;
}

// Every commit already reached stable storage (synchronous=FULL); this also
// folds the write-ahead log into the main file and syncs it.
SqliteRegStatus SqliteRegStore::flush(int64_t key)
{
    const SqliteRegStatus status = sqliteKeyAlive(m_db, key);
    if (status != SqliteRegStatus::Ok || m_readOnly)
        return status;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    // Busy: another process still reads an older state, so part of the log
    // stays; it is synced already, the data is safe all the same.
    return rc == SQLITE_BUSY ? SqliteRegStatus::Ok : sqliteStatusOf(rc);
}
