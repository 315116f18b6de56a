// SQLite helpers of the registry store: one prepared statement, one
// transaction, and the store's status of an SQLite result code.
#ifndef PLAT_SQLITE_STATEMENT_H
#define PLAT_SQLITE_STATEMENT_H

#include "sqlite/registry_store.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

// The store's status of an SQLite result code (SQLITE_OK, ROW and DONE: Ok).
SqliteRegStatus sqliteStatusOf(int code);

// True for the codes by which another process holds the store for a moment.
inline bool sqliteIsBusy(int code)
{
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

// One prepared statement: its own, finalized at the end, or borrowed from a
// connection's cache, reset at the end and kept for the next call.
class SqliteStmt {
public:
    SqliteStmt(sqlite3 *db, const char *sql) { m_code = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    SqliteStmt(SqliteStmtCache &cache, const char *sql) : m_borrowed(true) { m_code = cache.get(sql, m_stmt); }
    ~SqliteStmt()
    {
        if (!m_borrowed) {
            sqlite3_finalize(m_stmt);
        } else if (m_stmt) {
            sqlite3_reset(m_stmt); // ends its read of the store at once
            sqlite3_clear_bindings(m_stmt);
        }
    }
    SqliteStmt(const SqliteStmt &) = delete;
    SqliteStmt &operator=(const SqliteStmt &) = delete;

    int code() const { return m_code; }
    sqlite3_stmt *get() const { return m_stmt; }

    void bind(int index, sqlite3_int64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bind(int index, std::string_view text)
    {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // Binds bytes as a blob; zero bytes still bind a blob, never NULL.
    void bindBlob(int index, const void *data, size_t size)
    {
        static const unsigned char none = 0;
        sqlite3_bind_blob64(m_stmt, index, size ? data : &none, size, SQLITE_TRANSIENT);
    }
    // Runs one step; SQLITE_ROW, SQLITE_DONE or an error code.
    int step()
    {
        if (m_code != SQLITE_OK && m_code != SQLITE_ROW)
            return m_code;
        m_code = sqlite3_step(m_stmt);
        return m_code;
    }
    // Runs a statement that returns no rows to its end; SQLite's code.
    int run() { return step() == SQLITE_DONE ? SQLITE_OK : m_code; }
    // The text of column `column` of the current row; "" for NULL.
    std::string text(int column) const
    {
        const unsigned char *text = sqlite3_column_text(m_stmt, column);
        return text ? std::string(reinterpret_cast<const char *>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_code = SQLITE_OK;
    bool m_borrowed = false;
};

// One transaction, rolled back unless committed. A writer's is IMMEDIATE:
// taken at once, so it never has to upgrade a read lock (which fails without
// waiting for the other process). Its statements come from the
// connection's cache: they are the same on every call.
class SqliteTxn {
public:
    explicit SqliteTxn(SqliteStmtCache &cache, bool writing = true) : m_cache(cache)
    {
        m_code = SqliteStmt(cache, writing ? "BEGIN IMMEDIATE" : "BEGIN").run();
    }
    ~SqliteTxn()
    {
        if (m_code == SQLITE_OK && !m_done)
            SqliteStmt(m_cache, "ROLLBACK").run();
    }
    SqliteTxn(const SqliteTxn &) = delete;
    SqliteTxn &operator=(const SqliteTxn &) = delete;

    int code() const { return m_code; }
    int commit()
    {
        const int rc = SqliteStmt(m_cache, "COMMIT").run();
        if (rc == SQLITE_OK)
            m_done = true;
        return rc;
    }

private:
    SqliteStmtCache &m_cache;
    int m_code;
    bool m_done = false;
};

#endif
