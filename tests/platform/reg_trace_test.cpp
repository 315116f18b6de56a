// The +reg trace channel, read from the standard error of a real install
// step (InstVospen through the installer host): every key and value the step
// made, as the store holds them afterwards (read with SQLite directly), is
// shown by a traced call, with the data of strings and numbers; nothing is
// printed with the channel off.
#include <windows.h>
#include <w32test.h>

#include "common/temp_root.h"
#include "trace_run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using traceprobe::ProgramRun;
using traceprobe::TracedCall;

const std::string kTarget = "C:\\Program Files\\Kestrune";
const std::string kEarlier = "C:\\Kestrune 1";

// ASCII lower case: the key under which a key or value name of the store and
// of a trace line meet.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A value as the store holds it.
struct StoredValue {
    DWORD type = 0;
    std::string data;
    bool operator!=(const StoredValue &other) const { return type != other.type || data != other.data; }
};

// What the store holds: every key by its full name, every value by its
// key's full name and its own name, all lower-case.
struct StoreContent {
    std::set<std::string> keys;
    std::map<std::pair<std::string, std::string>, StoredValue> values;
};

StoreContent readStore(const std::string &file)
{
    StoreContent content;
    sqlite3 *db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    const char *tree = "WITH RECURSIVE tree(id, path) AS (SELECT id, name FROM keys WHERE parent = 0"
                       " UNION ALL SELECT keys.id, tree.path || '\\' || keys.name FROM keys"
                       " JOIN tree ON keys.parent = tree.id) ";
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, (std::string(tree) + "SELECT path FROM tree").c_str(), -1, &stmt, nullptr));
    while (sqlite3_step(stmt) == SQLITE_ROW)
        content.keys.insert(lower(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                            (std::string(tree) + "SELECT path, vals.name, type, data FROM vals"
                                                                 " JOIN tree ON vals.key = tree.id")
                                                .c_str(),
                                            -1, &stmt, nullptr));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        StoredValue value;
        value.type = static_cast<DWORD>(sqlite3_column_int64(stmt, 2));
        value.data.assign(static_cast<const char *>(sqlite3_column_blob(stmt, 3)),
                          static_cast<size_t>(sqlite3_column_bytes(stmt, 3)));
        content.values[{lower(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                        lower(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)))}] = value;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return content;
}

// The fields of a trace line's arguments: split at ", " outside quotes,
// quoted texts unescaped (the quotes kept around them).
std::vector<std::string> fieldsOf(const std::string &arguments)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == '"') {
            size_t end = i + 1;
            while (end < arguments.size() && arguments[end] != '"')
                end += arguments[end] == '\\' ? 2 : 1;
            fields.back() += "\"" + traceprobe::quotedTexts(arguments.substr(i, end - i + 1)).at(0) + "\"";
            i = end;
        } else if (arguments.compare(i, 2, ", ") == 0) {
            fields.emplace_back();
            ++i;
        } else {
            fields.back() += arguments[i];
        }
    }
    return fields;
}

// One successful RegSetValueExA of the trace: "KEY, NAME, TYPE, SIZE[, DATA]"
// with KEY a root's name or `0x<handle> "<full name>"`.
struct TracedWrite {
    std::string key, name, type, shown;
};

TracedWrite tracedWrite(const TracedCall &call)
{
    const std::vector<std::string> fields = fieldsOf(call.arguments);
    TracedWrite write;
    if (fields.size() < 4)
        return write;
    const std::string &key = fields[0];
    const size_t quote = key.find('"');
    write.key = quote == std::string::npos ? key : key.substr(quote + 1, key.size() - quote - 2);
    write.name = fields[1].size() >= 2 ? fields[1].substr(1, fields[1].size() - 2) : fields[1];
    write.type = fields[2];
    for (size_t i = 4; i < fields.size(); ++i)
        write.shown += (i > 4 ? ", " : "") + fields[i];
    return write;
}

// The data of a stored value as a trace line shows it, for strings and
// numbers; empty for other types.
std::string shownData(const StoredValue &value)
{
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
        return "\"" + value.data.substr(0, value.data.find('\0')) + "\"";
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = 0;
        std::memcpy(&number, value.data.data(), 4);
        char text[40];
        std::snprintf(text, sizeof text, "%lu (0x%lx)", static_cast<unsigned long>(number),
                      static_cast<unsigned long>(number));
        return text;
    }
    return "";
}

TEST(RegTrace, AnInstallStepShowsEveryKeyAndValueItMakes)
{
    testcommon::TempRoot root;
    traceprobe::prepareInstallStep(root.path(), kTarget, kEarlier);
    if (HasFatalFailure())
        return;
    const StoreContent before = readStore(root.store());
    ProgramRun run = traceprobe::runInstallStep(root.path(), kTarget, "+reg,+file");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), "1");
    const StoreContent after = readStore(root.store());

    // The keys made and the values written, as the trace shows them.
    std::vector<std::string> createdKeys;
    std::map<std::pair<std::string, std::string>, TracedWrite> written; // the last write of each
    const std::vector<TracedCall> calls = traceprobe::tracedCalls(run.err, "reg");
    ASSERT_FALSE(calls.empty());
    for (const TracedCall &call : calls) {
        EXPECT_FALSE(call.result.empty()) << call.name << "(" << call.arguments << ")";
        const std::string created = ", created";
        if (call.name == "RegCreateKeyExA" && call.result.size() > created.size() &&
            call.result.compare(call.result.size() - created.size(), created.size(), created) == 0)
            createdKeys.push_back(lower(call.resultTexts.at(0)));
        if (call.name == "RegSetValueExA" && call.result == "0") {
            TracedWrite write = tracedWrite(call);
            written[{lower(write.key), lower(write.name)}] = write;
        }
    }

    // Every new key was made by a traced call: itself, or a key below it
    // made with the levels above.
    std::set<std::string> newKeys;
    for (const std::string &key : after.keys)
        if (!before.keys.count(key))
            newKeys.insert(key);
    for (const std::string &key : newKeys) {
        const bool shown = std::any_of(createdKeys.begin(), createdKeys.end(), [&](const std::string &path) {
            return path == key || path.rfind(key + "\\", 0) == 0;
        });
        EXPECT_TRUE(shown) << key;
    }
    // Every new or changed value was written by a traced call that shows its
    // type and, for strings and numbers, the data the store holds.
    std::set<std::pair<std::string, std::string>> changedValues;
    for (const auto &[name, value] : after.values) {
        if (before.values.count(name) && !(before.values.at(name) != value))
            continue;
        changedValues.insert(name);
        SCOPED_TRACE(name.first + " : " + name.second);
        auto it = written.find(name);
        ASSERT_NE(it, written.end());
        EXPECT_EQ(shownData(value), it->second.shown);
    }

    // What the step is known to make is among them.
    const std::string hklm = "hkey_local_machine\\software\\";
    const struct {
        std::string key, value, type;
    } known[] = {
        {hklm + "brelix\\kestrune", "run as a service", "REG_BINARY"},
        {hklm + "microsoft\\windows\\currentversion\\run", "kestrunerun", "REG_SZ"},
        {hklm + "microsoft\\windows\\currentversion\\app paths\\kestrune.exe", "path", "REG_SZ"},
        {hklm + "microsoft\\windows\\currentversion\\app paths\\kestrune.exe", "", "REG_SZ"},
    };
    for (const auto &change : known) {
        SCOPED_TRACE(change.key + " : " + change.value);
        EXPECT_EQ(changedValues.count({change.key, change.value}), 1u);
        auto it = written.find({change.key, change.value});
        ASSERT_NE(it, written.end());
        EXPECT_EQ(it->second.type, change.type);
    }
    EXPECT_EQ(newKeys.count(hklm + "microsoft\\windows\\currentversion\\app paths\\kestrune.exe"), 1u);
}

TEST(RegTrace, NothingIsPrintedWithTheChannelOff)
{
    testcommon::TempRoot root;
    traceprobe::prepareInstallStep(root.path(), kTarget, kEarlier);
    if (HasFatalFailure())
        return;
    ProgramRun run = traceprobe::runInstallStep(root.path(), kTarget, "all,-reg");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_FALSE(traceprobe::tracedCalls(run.err, "file").empty()); // the other channels still print
    EXPECT_TRUE(traceprobe::tracedCalls(run.err, "reg").empty());
}

} // namespace
