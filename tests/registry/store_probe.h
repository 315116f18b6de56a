// Looks at a registry store from outside the layer: SQLite's own check of the
// file and the descriptors this process holds on it.
#ifndef TESTS_REGISTRY_STORE_PROBE_H
#define TESTS_REGISTRY_STORE_PROBE_H

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace storeprobe {

// SQLite's integrity check of the store file ("ok" when sound), followed by
// the rows that point at keys that do not exist, if any.
inline std::string integrityOf(const std::string &file)
{
    sqlite3 *db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        stmt = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT (SELECT count(*) FROM vals WHERE key NOT IN (SELECT id FROM keys)) +"
                               " (SELECT count(*) FROM keys WHERE parent <> 0 AND parent NOT IN (SELECT id FROM keys))",
                               -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) != 0)
            result += ", orphans: " + std::to_string(sqlite3_column_int(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// How many descriptors this process holds on `file` or on the files beside
// it named after it (its log and shared memory).
inline int descriptorsOn(const std::string &file)
{
    int count = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.compare(0, file.size(), file) == 0)
            ++count;
    }
    return count;
}

// The names of the file layers (VFS) SQLite knows in this process, the
// default one first.
inline std::vector<std::string> fileLayers()
{
    std::vector<std::string> names;
    for (sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr); vfs; vfs = vfs->pNext)
        names.push_back(vfs->zName);
    return names;
}

} // namespace storeprobe

#endif
