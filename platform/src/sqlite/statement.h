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
    SqliteStmt(sqlite3 *db, const char *sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    SqliteStmt(SqliteStmtCache &cache, const char *sql) : borrowed_(true) { code_ = cache.get(sql, stmt_); }
    ~SqliteStmt()
    {
        if (!borrowed_) {
            sqlite3_finalize(stmt_);
        } else if (stmt_) {
            sqlite3_reset(stmt_); // ends its read of the store at once
            sqlite3_clear_bindings(stmt_);
        }
    }
    SqliteStmt(const SqliteStmt &) = delete;
    SqliteStmt &operator=(const SqliteStmt &) = delete;

    int code() const { return code_; }
    sqlite3_stmt *get() const { return stmt_; }

    void bind(int index, sqlite3_int64 value) { sqlite3_bind_int64(stmt_, index, value); }
    void bind(int index, std::string_view text)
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
        if (code_ != SQLITE_OK && code_ != SQLITE_ROW)
            return code_;
        code_ = sqlite3_step(stmt_);
        return code_;
    }
    // Runs a statement that returns no rows to its end; SQLite's code.
    int run() { return step() == SQLITE_DONE ? SQLITE_OK : code_; }
    // The text of column `column` of the current row; "" for NULL.
    std::string text(int column) const
    {
        const unsigned char *text = sqlite3_column_text(stmt_, column);
        return text ? std::string(reinterpret_cast<const char *>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
    int code_ = SQLITE_OK;
    bool borrowed_ = false;
};

// One transaction, rolled back unless committed. A writer's is IMMEDIATE:
// taken at once, so it never has to upgrade a read lock (which fails without
// waiting for the other process). Its statements come from the
// connection's cache: they are the same on every call.
class SqliteTxn {
public:
    explicit SqliteTxn(SqliteStmtCache &cache, bool writing = true) : cache_(cache)
    {
        code_ = SqliteStmt(cache, writing ? "BEGIN IMMEDIATE" : "BEGIN").run();
    }
    ~SqliteTxn()
    {
        if (code_ == SQLITE_OK && !done_)
            SqliteStmt(cache_, "ROLLBACK").run();
    }
    SqliteTxn(const SqliteTxn &) = delete;
    SqliteTxn &operator=(const SqliteTxn &) = delete;

    int code() const { return code_; }
    int commit()
    {
        const int rc = SqliteStmt(cache_, "COMMIT").run();
        if (rc == SQLITE_OK)
            done_ = true;
        return rc;
    }

private:
    SqliteStmtCache &cache_;
    int code_;
    bool done_ = false;
};

#endif
