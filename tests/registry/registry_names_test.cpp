// Registry names beyond ASCII in the store file: ANSI names sit there as
// UTF-8 (read here with SQLite directly), names the store got from
// elsewhere come back as ANSI, and a store written by the older layer (ASCII
// names, and ANSI bytes that are no UTF-8) keeps working. How the calls
// round-trip and fold such names is in tests/conformance/registry_test.cpp.
#include "common/registry.h"
#include "common/temp_root.h"

#include "common/process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>

#include <string>
#include <vector>

namespace {

using testcommon::subkeyNames;
using testcommon::TempRoot;
using testcommon::valueNames;

HKEY create(HKEY parent, const std::string &path, DWORD *disposition = nullptr)
{
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition))
        << path;
    return key;
}

LONG setText(HKEY key, const std::string &name, const std::string &text)
{
    return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// The REG_SZ text of value `name`, or "<error N>".
std::string textOf(HKEY key, const std::string &name)
{
    char buffer[256] = {};
    DWORD type = 0, size = sizeof buffer;
    const LONG error = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    return error == ERROR_SUCCESS ? std::string(buffer) : "<error " + std::to_string(error) + ">";
}

// Runs SQL statements on the store file with a connection of the test's own.
void execute(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    sqlite3_busy_timeout(db, 10000);
    char *message = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message)) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// The bytes of the names in `table` whose parent (or key) row has `name`
// below it, read with SQLite directly: `table` is "keys" or "vals".
std::vector<std::string> storedNames(const std::string &file, const char *table, const std::string &parentName)
{
    std::vector<std::string> names;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql = std::string("SELECT name FROM ") + table + " WHERE " +
                                (std::string(table) == "keys" ? "parent" : "key") +
                                " = (SELECT id FROM keys WHERE name = ?) ORDER BY id";
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, parentName.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, 0)),
                                   static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return names;
}

// An ANSI name and the UTF-8 bytes the store must hold for it.
struct NameCase {
    const char *ansi;
    const char *utf8;
};

const NameCase kNames[] = {
    {"Plain ASCII", "Plain ASCII"},
    {"Caf\xE9", "Caf\xC3\xA9"},
    {"\x80 Euro", "\xE2\x82\xAC Euro"},
    {"\x8A\x9A \x8C\x9C \x8E\x9E \x9F\xFF", "\xC5\xA0\xC5\xA1 \xC5\x92\xC5\x93 \xC5\xBD\xC5\xBE \xC5\xB8\xC3\xBF"},
    {"Stra\xDF"
     "e \xB5\xA9",
     "Stra\xC3\x9F"
     "e \xC2\xB5\xC2\xA9"},
};

TEST(RegistryNames, TheStoreHoldsAnsiNamesAsUtf8)
{
    TempRoot root;
    HKEY parent = create(HKEY_LOCAL_MACHINE, "High");
    std::vector<std::string> utf8;
    for (const NameCase &name : kNames) {
        SCOPED_TRACE(name.utf8);
        utf8.push_back(name.utf8);
        HKEY key = create(parent, name.ansi);
        ASSERT_EQ(ERROR_SUCCESS, setText(key, name.ansi, std::string("data of ") + name.ansi));
        RegCloseKey(key);
        EXPECT_EQ(std::vector<std::string>{name.utf8}, storedNames(root.store(), "vals", name.utf8));
    }
    EXPECT_EQ(utf8, storedNames(root.store(), "keys", "High"));
    RegCloseKey(parent);
}

// Names another tool put in the store as UTF-8: characters that
// Windows-1252 has are found by their ANSI spellings, in either case; the
// others come back as '?' and no ANSI name reaches them.
TEST(RegistryNames, NamesWrittenByAnotherToolComeBackAsAnsi)
{
    TempRoot root;
    RegCloseKey(create(HKEY_LOCAL_MACHINE, "Foreign"));
    execute(root.store(),
            "INSERT INTO keys(parent, name) SELECT id, v.name FROM keys,"
            " (SELECT '\xC5\xA0' AS name UNION ALL SELECT '\xC5\x9D' UNION ALL SELECT '\xE6\x97\xA5\xE6\x9C\xAC')"
            " AS v WHERE keys.name = 'Foreign';"
            "INSERT INTO vals(key, name, type, data) SELECT id, '\xC4\x88u', 1, X'6F6B00' FROM keys"
            " WHERE name = 'Foreign';");
    HKEY parent = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Foreign", 0, KEY_ALL_ACCESS, &parent));
    // In the order of their upper cases: U+015C, U+0160, U+65E5 U+672C.
    EXPECT_EQ((std::vector<std::string>{"?", "\x8A", "??"}), subkeyNames(parent));
    EXPECT_EQ(std::vector<std::string>{"?u"}, valueNames(parent));
    for (const char *spelling : {"\x8A", "\x9A"}) {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(parent, spelling, 0, KEY_READ, &key)) << spelling;
        RegCloseKey(key);
    }
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(parent, "?", 0, KEY_READ, &key));
    EXPECT_EQ("<error 2>", textOf(parent, "?u"));
    RegCloseKey(parent);
}

// A store as the older layer made it: the same tables, ASCII names, and
// names of ANSI bytes that are no UTF-8.
TEST(RegistryNames, StoreOfTheOlderLayerKeepsWorking)
{
    TempRoot root;
    execute(root.store(),
            "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
            " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
            "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
            " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));"
            "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'),"
            " (3, 0, 'HKEY_LOCAL_MACHINE'), (4, 0, 'HKEY_USERS'), (10, 3, 'Software'), (11, 10, 'Vendor'),"
            " (12, 11, 'beta'), (13, 11, CAST(X'436166E9' AS TEXT)), (14, 11, 'Alpha');"
            "INSERT INTO vals(key, name, type, data) VALUES(11, 'Version', 4, X'07000000'),"
            " (11, 'Name', 1, X'4F6C6400'), (11, CAST(X'52E973756DE9' AS TEXT), 1, X'6F6C6400');");
    HKEY vendor = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\vendor", 0, KEY_ALL_ACCESS, &vendor));
    DWORD version = 0, type = 0, size = sizeof version;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(vendor, "version", nullptr, &type, reinterpret_cast<BYTE *>(&version), &size));
    EXPECT_EQ(7u, version);
    EXPECT_EQ("Old", textOf(vendor, "NAME"));
    EXPECT_EQ((std::vector<std::string>{"Version", "Name", "R\xE9sum\xE9"}), valueNames(vendor));
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "Caf\xE9"}), subkeyNames(vendor));
    // The older names are found by any spelling, and not made twice.
    EXPECT_EQ("old", textOf(vendor, "r\xC9SUM\xC9"));
    DWORD disposition = 0;
    RegCloseKey(create(vendor, "CAF\xC9", &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    ASSERT_EQ(ERROR_SUCCESS, setText(vendor, "R\xC9SUM\xC9", "new"));
    EXPECT_EQ("new", textOf(vendor, "r\xE9sum\xE9"));
    // The older names were converted to UTF-8; new names beside them go in
    // as UTF-8 too.
    RegCloseKey(create(vendor, "Gr\xFC\xDF"));
    EXPECT_EQ((std::vector<std::string>{"beta", "Caf\xC3\xA9", "Alpha", "Gr\xC3\xBC\xC3\x9F"}),
              storedNames(root.store(), "keys", "Vendor"));
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "Caf\xE9", "Gr\xFC\xDF"}), subkeyNames(vendor));
    RegCloseKey(vendor);
}

// The tables of an unmarked store as both earlier releases made them, with
// the four roots and HKEY_LOCAL_MACHINE\Software\Vendor (row 11); the rest of
// the INSERT of keys follows.
#define UNMARKED_STORE_WITH_VENDOR                                                                       \
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"                   \
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"                                         \
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE," \
    " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));"                                    \
    "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER')," \
    " (3, 0, 'HKEY_LOCAL_MACHINE'), (4, 0, 'HKEY_USERS'), (10, 3, 'Software'), (11, 10, 'Vendor'),"

// A store of the older layer, which kept the program's ANSI bytes: names
// that are no UTF-8 (which tell it from a store of UTF-8 names), one name
// whose bytes are also UTF-8 ("Caf\xC3\xA9", four ANSI characters), and
// siblings that differ in letter case beyond ASCII alone, which its ASCII
// collation let in as two rows. Each key tells its row in value "Row".
const char kOlderStore[] = UNMARKED_STORE_WITH_VENDOR
    " (12, 11, CAST(X'436166E9' AS TEXT)), (13, 11, CAST(X'434146C9' AS TEXT)),"
    " (14, 11, CAST(X'436166C3A9' AS TEXT)), (15, 11, 'beta');"
    "INSERT INTO vals(key, name, type, data) VALUES(12, 'Row', 1, X'313200'), (13, 'Row', 1, X'313300'),"
    " (14, 'Row', 1, X'313400'), (15, 'Row', 1, X'313500'),"
    " (11, CAST(X'52E973756DE9' AS TEXT), 1, X'666972737400'), (11, CAST(X'52C953554DC9' AS TEXT), 1, "
    "X'7365636F6E6400');";

// What the registry calls show of a store made by UNMARKED_STORE_WITH_VENDOR:
// the subkeys and values of Vendor as listed, the data each name of
// `valuesToRead` reaches, and the row that each name of `keysToOpen` (listed
// or not) reaches.
std::string vendorReport(std::initializer_list<const char *> valuesToRead,
                         std::initializer_list<const char *> keysToOpen)
{
    std::ostringstream out;
    HKEY vendor = nullptr;
    out << "open " << RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &vendor) << "\n";
    out << "keys";
    for (const std::string &name : subkeyNames(vendor))
        out << " [" << name << "]";
    out << "\nvalues";
    for (const std::string &name : valueNames(vendor))
        out << " [" << name << "]=" << textOf(vendor, name);
    out << "\n";
    for (const char *name : valuesToRead)
        out << "[" << name << "]=" << textOf(vendor, name) << "\n";
    for (const char *name : keysToOpen) {
        HKEY key = nullptr;
        const LONG error = RegOpenKeyExA(vendor, name, 0, KEY_READ, &key);
        out << "[" << name << "] " << (error == ERROR_SUCCESS ? textOf(key, "Row") : std::to_string(error)) << "\n";
        RegCloseKey(key);
    }
    RegCloseKey(vendor);
    return out.str();
}

// What the registry calls show of kOlderStore.
std::string olderStoreReport()
{
    return vendorReport({}, {"Caf\xE9", "CAF\xC9", "caf\xC9", "CAF\xC9 (2)", "Caf\xC3\xA9", "CAF\xC3\xA9", "beta"});
}

// Every name opens exactly one key, each key is listed once under a name
// that opens it, and nothing is merged or dropped: the later of two names
// that became one is kept as "NAME (2)".
const char kOlderStoreExpected[] =
    "open 0\n"
    "keys [beta] [Caf\xC3\xA9] [Caf\xE9] [CAF\xC9 (2)]\n"
    "values [R\xE9sum\xE9]=first [R\xC9SUM\xC9 (2)]=second\n"
    "[Caf\xE9] 12\n[CAF\xC9] 12\n[caf\xC9] 12\n[CAF\xC9 (2)] 13\n[Caf\xC3\xA9] 14\n[CAF\xC3\xA9] 14\n[beta] 15\n";

// PRAGMA user_version of a store file, read with SQLite directly.
int layoutOf(const std::string &file)
{
    sqlite3 *db = nullptr;
    int version = -1;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return version;
}

// Opened for writing, an older store is converted once, after a backup of
// it as it was is put beside it.
TEST(RegistryNames, OlderStoreIsConvertedOnceWithABackup)
{
    TempRoot root;
    execute(root.store(), kOlderStore);
    EXPECT_EQ(kOlderStoreExpected, olderStoreReport());
    EXPECT_EQ(1, layoutOf(root.store()));
    // The backup is the older store, bytes as they were.
    const std::string backup = root.store() + ".bak";
    EXPECT_EQ(0, layoutOf(backup));
    EXPECT_EQ((std::vector<std::string>{"Caf\xE9", "CAF\xC9", "Caf\xC3\xA9", "beta"}),
              storedNames(backup, "keys", "Vendor"));
    // Opened again (by another process, say): nothing is converted twice.
    w32testSetRoot(nullptr);
    w32testSetRoot(root.path().c_str());
    EXPECT_EQ(kOlderStoreExpected, olderStoreReport());
    HKEY vendor = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_ALL_ACCESS, &vendor));
    ASSERT_EQ(ERROR_SUCCESS, setText(vendor, "Later", "x"));
    RegCloseKey(vendor);
    EXPECT_FALSE(std::filesystem::exists(backup + "2"));
    EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9", "CAF\xC3\x89 (2)", "Caf\xC3\x83\xC2\xA9", "beta"}),
              storedNames(root.store(), "keys", "Vendor"));
}

// The report that `report` makes in a child which may only read the store
// of `root` (as root, the child takes the ids of an unprivileged user). The
// store and its folder are writable again afterwards.
std::string reportAsReader(TempRoot &root, std::string (*report)())
{
    EXPECT_EQ(0, chmod(root.store().c_str(), 0444));
    EXPECT_EQ(0, chmod(root.path().c_str(), 0555));
    int out[2];
    if (pipe(out) != 0)
        return "<no pipe>";
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return "<no child>";
    }
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(3);
        const std::string text = report();
        _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 2);
    }
    close(out[1]);
    const std::string text = testcommon::drain(out[0]);
    int status = 0;
    EXPECT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    chmod(root.path().c_str(), 0700);
    chmod(root.store().c_str(), 0600);
    return text;
}

// Twice: a read-only store is read afresh on each call.
std::string olderStoreReportTwice()
{
    return olderStoreReport() + olderStoreReport();
}

// A user who may only read an older store reads it by the same rules, and
// changes nothing: no conversion, no backup.
TEST(RegistryNames, OlderStoreReadOnlyIsReadByTheSameRules)
{
    TempRoot root;
    execute(root.store(), kOlderStore);
    EXPECT_EQ(std::string(kOlderStoreExpected) + kOlderStoreExpected, reportAsReader(root, olderStoreReportTwice));
    EXPECT_EQ(0, layoutOf(root.store()));
    EXPECT_FALSE(std::filesystem::exists(root.store() + ".bak"));
}

// A store of the release that kept names as UTF-8 but left the store
// unmarked: every name is UTF-8 ("Caf\xC3\xA9" is "Caf\xE9"), so none is
// read as ANSI bytes.
const char kUtf8Store[] = UNMARKED_STORE_WITH_VENDOR
    " (12, 11, CAST(X'436166C3A9' AS TEXT)), (13, 11, 'beta');"
    "INSERT INTO vals(key, name, type, data) VALUES(12, 'Row', 1, X'313200'), (13, 'Row', 1, X'313300'),"
    " (11, CAST(X'5072C3A96E6F6D' AS TEXT), 1, X'5A6F6500'), (11, 'Name', 1, X'4F6C6400');";

// What the registry calls show of kUtf8Store.
std::string utf8StoreReport()
{
    return vendorReport({"pr\xC9NOM"}, {"Caf\xE9", "CAF\xC9", "BETA"});
}

// The names are the ones the UTF-8 bytes spell, found by any spelling.
const char kUtf8StoreExpected[] = "open 0\n"
                                  "keys [beta] [Caf\xE9]\n"
                                  "values [Pr\xE9nom]=Zoe [Name]=Old\n"
                                  "[pr\xC9NOM]=Zoe\n"
                                  "[Caf\xE9] 12\n[CAF\xC9] 12\n[BETA] 13\n";

// An unmarked store whose names are all UTF-8 keeps them as they are,
// whether a writer opens it (which marks it) or a reader.
TEST(RegistryNames, UnmarkedStoreOfUtf8NamesKeepsThem)
{
    struct Case {
        const char *what;
        bool readOnly;
        int layoutAfter;
    } cases[] = {
        {"opened for writing", false, 1},
        {"only read", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        execute(root.store(), kUtf8Store);
        const std::string report = c.readOnly ? reportAsReader(root, utf8StoreReport) : utf8StoreReport();
        EXPECT_EQ(kUtf8StoreExpected, report);
        EXPECT_EQ(c.layoutAfter, layoutOf(root.store()));
        EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9", "beta"}), storedNames(root.store(), "keys", "Vendor"));
        EXPECT_EQ((std::vector<std::string>{"Pr\xC3\xA9nom", "Name"}), storedNames(root.store(), "vals", "Vendor"));
        if (c.readOnly)
            continue;
        // Marked, it is never looked at again: opened anew, the same.
        w32testSetRoot(nullptr);
        w32testSetRoot(root.path().c_str());
        EXPECT_EQ(kUtf8StoreExpected, utf8StoreReport());
        EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9", "beta"}), storedNames(root.store(), "keys", "Vendor"));
    }
}

} // namespace
