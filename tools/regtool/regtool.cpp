// regtool: the registry from the command line, in the manner of reg.exe.
//
//   regtool query  KEY [/v NAME | /ve] [/s]
//   regtool add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   regtool delete KEY [/v NAME | /ve | /va] [/f]
//
// KEY is ROOT\path with ROOT one of HKLM, HKCU, HKCR, HKU or their long names.
// Types: REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ (items split at the
// separator, "\0" by default; no item may be empty, one separator may end
// the list), REG_DWORD and REG_QWORD (decimal digits, or 0x and hex digits,
// within the type's range; 0 without /d), REG_BINARY and REG_NONE (hex
// digits). Without /f, overwriting a value or deleting asks for
// confirmation on standard input. Exit code 0 on success, 1 on failure. The
// store is the layer's: see W32_ROOT in the README.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct RootName {
    const char *shortName;
    const char *longName;
    HKEY key;
};

const RootName kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", HKEY_USERS},
};

struct TypeName {
    const char *name;
    DWORD type;
};

const TypeName kTypes[] = {
    {"REG_NONE", REG_NONE},         {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY},     {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
};

const char kNotFound[] = "The system was unable to find the specified registry key or value.";

// Levels a key tree has at most below its root key on Win32. A store that
// shows more is damaged (its keys may even form a loop), and a walk down it
// stops there.
constexpr size_t kMaxKeyDepth = 512;

// Win32's longest key name, in characters without the terminator.
constexpr size_t kMaxKeyNameLength = 255;

// A parsed command line.
struct Command {
    std::string verb;
    HKEY root = nullptr;
    std::string rootName; // long form, for output
    std::string path;     // below the root, no trailing "\"
    bool hasValue = false;
    std::string valueName;
    bool allValues = false; // /va
    bool recurse = false;   // /s of query
    std::string typeName = "REG_SZ";
    std::string separator = "\\0";
    bool hasData = false; // /d given
    std::string data;
    bool force = false;
};

// Prints an error in reg.exe's manner and answers the failure exit code.
int fail(const std::string &message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

// The text Win32 gives for the codes this tool meets.
std::string describe(LONG code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return kNotFound;
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_BAD_PATHNAME:
        return "The specified path is invalid.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_BADDB:
        return "The configuration registry database is corrupt.";
    case ERROR_CANTOPEN:
        return "The configuration registry key could not be opened.";
    case ERROR_CANTREAD:
        return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE:
        return "The configuration registry key could not be written.";
    default:
        return "Registry error " + std::to_string(code) + ".";
    }
}

bool sameText(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Splits "ROOT\path" into root and path.
bool parseKey(const std::string &text, Command &command)
{
    const size_t slash = text.find('\\');
    const std::string root = text.substr(0, slash);
    for (const RootName &name : kRoots) {
        if (sameText(root, name.shortName) || sameText(root, name.longName)) {
            command.root = name.key;
            command.rootName = name.longName;
        }
    }
    if (!command.root)
        return false;
    command.path = slash == std::string::npos ? "" : text.substr(slash + 1);
    while (!command.path.empty() && command.path.back() == '\\')
        command.path.pop_back();
    return true;
}

// True for "/name" or "-name", letter case ignored.
bool isOption(const std::string &arg, const char *name)
{
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && sameText(arg.substr(1), name);
}

// Parses argv into `command`; false on a syntax error.
bool parseCommand(int argc, char **argv, Command &command)
{
    if (argc < 3)
        return false;
    command.verb = argv[1];
    for (char &c : command.verb)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (command.verb != "query" && command.verb != "add" && command.verb != "delete")
        return false;
    if (!parseKey(argv[2], command))
        return false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasNext = i + 1 < argc;
        if (isOption(arg, "v") && hasNext && !command.hasValue) {
            command.hasValue = true;
            command.valueName = argv[++i];
        } else if (isOption(arg, "ve") && !command.hasValue) {
            command.hasValue = true;
            command.valueName.clear();
        } else if (isOption(arg, "va") && command.verb == "delete") {
            command.allValues = true;
        } else if (isOption(arg, "t") && hasNext && command.verb == "add") {
            command.typeName = argv[++i];
        } else if (isOption(arg, "s") && command.verb == "query") {
            command.recurse = true;
        } else if (isOption(arg, "s") && hasNext && command.verb == "add") {
            command.separator = argv[++i];
        } else if (isOption(arg, "d") && hasNext && command.verb == "add") {
            command.hasData = true;
            command.data = argv[++i];
        } else if (isOption(arg, "f") && command.verb != "query") {
            command.force = true;
        } else {
            return false;
        }
    }
    return !(command.allValues && command.hasValue);
}

// Asks a yes/no question on standard input; anything but yes is no.
bool confirm(const std::string &question)
{
    std::printf("%s (Yes/No)? ", question.c_str());
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

std::string typeText(DWORD type)
{
    for (const TypeName &name : kTypes)
        if (name.type == type)
            return name.name;
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIx32, type);
    return text;
}

std::string hexText(const std::vector<BYTE> &data)
{
    std::string text;
    char pair[3];
    for (BYTE byte : data) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// Value data as query prints it. The bytes are whatever the store holds:
// nothing is read past their end, whatever the type claims.
std::string dataText(DWORD type, const std::vector<BYTE> &data)
{
    if (data.empty())
        return "";
    const char *chars = reinterpret_cast<const char *>(data.data());
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return std::string(chars, strnlen(chars, data.size()));
    case REG_MULTI_SZ: {
        std::string text;
        size_t at = 0;
        while (at < data.size() && data[at] != 0) {
            const size_t length = strnlen(chars + at, data.size() - at);
            if (!text.empty())
                text += "\\0";
            text.append(chars + at, length);
            at += length + 1;
        }
        return text;
    }
    case REG_DWORD:
        if (data.size() == 4) {
            const DWORD value = data[0] | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) | (DWORD(data[3]) << 24);
            char text[16];
            std::snprintf(text, sizeof text, "0x%" PRIx32, value);
            return text;
        }
        break;
    case REG_QWORD:
        if (data.size() == 8) {
            uint64_t value = 0;
            for (int i = 7; i >= 0; --i)
                value = (value << 8) | data[static_cast<size_t>(i)];
            char text[24];
            std::snprintf(text, sizeof text, "0x%" PRIx64, value);
            return text;
        }
        break;
    default:
        break;
    }
    return hexText(data);
}

// Reads value `name` of `key`, growing the buffer as the registry asks.
LONG readValue(HKEY key, const char *name, DWORD &type, std::vector<BYTE> &data)
{
    DWORD size = 0;
    LONG error = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    while (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
        data.resize(size);
        error = RegQueryValueExA(key, name, nullptr, &type, data.empty() ? nullptr : data.data(), &size);
        if (error == ERROR_SUCCESS) {
            data.resize(size);
            return error;
        }
    }
    return error;
}

void printValue(const std::string &name, DWORD type, const std::vector<BYTE> &data)
{
    std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(), typeText(type).c_str(),
                dataText(type, data).c_str());
}

// Names of the subkeys of `key`, in the registry's order, into `names`.
LONG subkeyNames(HKEY key, std::vector<std::string> &names)
{
    names.clear();
    char name[kMaxKeyNameLength + 1];
    for (DWORD index = 0;; ++index) {
        DWORD size = sizeof name;
        const LONG error = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (error != ERROR_SUCCESS)
            return error;
        names.emplace_back(name, size);
    }
}

// Prints a key's full name and its values, as query shows a key.
LONG printValues(HKEY key, const std::string &fullName)
{
    std::printf("%s\n", fullName.c_str());
    std::vector<char> name(16384);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD type = 0, dataSize = 0;
        LONG error = RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type, nullptr, &dataSize);
        if (error == ERROR_NO_MORE_ITEMS)
            break;
        if (error != ERROR_SUCCESS)
            return error;
        std::vector<BYTE> data;
        error = readValue(key, name.data(), type, data);
        if (error == ERROR_SUCCESS)
            printValue(name.data(), type, data);
        else if (error != ERROR_FILE_NOT_FOUND) // gone since it was listed
            return error;
    }
    std::printf("\n");
    return ERROR_SUCCESS;
}

// One level of a walk down a key tree.
struct WalkLevel {
    HKEY key;                          // open key (the caller's own at the top)
    std::vector<std::string> children; // its subkeys, in the registry's order
    size_t next;                       // the child to visit next
    size_t nameLength;                 // length of its full name
};

// Walks the tree below `top` depth first, without recursion: one full-name
// text, cut back and extended on the way, and one list of children per
// level, so memory grows with the depth alone. `enter` runs for each key below `top` as it is reached (its full
// name in `fullName`), `leave` for each one once everything below it is
// done, with its parent. The first failure ends the walk; a tree deeper than
// Win32 allows ends it with ERROR_BADDB, so a damaged store whose keys form
// a loop ends too. `topDepth` is the level of `top` below its root key.
LONG walkTree(HKEY top, std::string &fullName, size_t topDepth, REGSAM access,
              const std::function<LONG(HKEY key, const std::string &fullName)> &enter,
              const std::function<LONG(HKEY parent, const std::string &child)> &leave)
{
    std::vector<WalkLevel> levels;
    LONG error = ERROR_SUCCESS;
    levels.push_back({top, {}, 0, fullName.size()});
    if ((error = subkeyNames(top, levels.back().children)) != ERROR_SUCCESS)
        return error;
    while (!levels.empty() && error == ERROR_SUCCESS) {
        WalkLevel &level = levels.back();
        if (level.next == level.children.size()) {
            if (levels.size() > 1) {
                RegCloseKey(level.key);
                levels.pop_back();
                WalkLevel &parent = levels.back();
                error = leave(parent.key, parent.children[parent.next - 1]);
            } else {
                levels.pop_back();
            }
            continue;
        }
        const std::string &child = level.children[level.next++];
        fullName.resize(level.nameLength);
        fullName += "\\" + child;
        if (topDepth + levels.size() > kMaxKeyDepth) {
            error = ERROR_BADDB;
            break;
        }
        HKEY key = nullptr;
        error = RegOpenKeyExA(level.key, child.c_str(), 0, access, &key);
        if (error == ERROR_FILE_NOT_FOUND) {
            error = ERROR_SUCCESS; // gone since it was listed
            continue;
        }
        if (error != ERROR_SUCCESS)
            break;
        levels.push_back({key, {}, 0, fullName.size()});
        if ((error = enter(key, fullName)) == ERROR_SUCCESS)
            error = subkeyNames(key, levels.back().children);
    }
    for (size_t i = 1; i < levels.size(); ++i)
        RegCloseKey(levels[i].key);
    return error;
}

// The number of levels of `path` below its root key.
size_t depthOf(const std::string &path)
{
    size_t depth = 0;
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('\\', at), path.size());
        depth += end > at;
        at = end + 1;
    }
    return depth;
}

// Prints the values of `key` and then its subkeys: their names, or with
// `recurse` their contents and everything below them.
LONG printKey(HKEY key, std::string fullName, size_t depth, bool recurse)
{
    LONG error = printValues(key, fullName);
    if (error != ERROR_SUCCESS)
        return error;
    if (recurse)
        return walkTree(key, fullName, depth, KEY_READ, printValues,
                        [](HKEY, const std::string &) { return ERROR_SUCCESS; });
    std::vector<std::string> children;
    if ((error = subkeyNames(key, children)) != ERROR_SUCCESS)
        return error;
    for (const std::string &child : children)
        std::printf("%s\\%s\n", fullName.c_str(), child.c_str());
    return ERROR_SUCCESS;
}

int runQuery(const Command &command)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(command.root, command.path.c_str(), 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS)
        return fail(describe(error));
    const std::string fullName = command.path.empty() ? command.rootName : command.rootName + "\\" + command.path;
    std::printf("\n");
    if (command.hasValue) {
        DWORD type = 0;
        std::vector<BYTE> data;
        error = readValue(key, command.valueName.c_str(), type, data);
        if (error == ERROR_SUCCESS) {
            std::printf("%s\n", fullName.c_str());
            printValue(command.valueName, type, data);
            std::printf("\n");
        }
    } else {
        error = printKey(key, fullName, depthOf(command.path), command.recurse);
    }
    RegCloseKey(key);
    std::fflush(stdout);
    return error == ERROR_SUCCESS ? 0 : fail(describe(error));
}

// Parses hex digits into bytes; false on an odd count or a non-digit.
bool parseHex(const std::string &text, std::vector<BYTE> &bytes)
{
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char *end = nullptr;
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        bytes.push_back(static_cast<BYTE>(std::strtoul(pair, &end, 16)));
    }
    return true;
}

// Parses a number that fits in `bits` bits: decimal digits alone, or "0x"
// and hex digits alone. Signs, blanks and any other prefix are refused, and
// leading zeros change nothing (012 is twelve).
bool parseNumber(const std::string &text, int bits, uint64_t &value)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const uint64_t base = hex ? 16 : 10;
    const uint64_t limit = bits == 64 ? UINT64_MAX : 0xFFFFFFFFull;
    if (text.empty())
        return false;
    value = 0;
    for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const char c = text[i];
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        if (value > (limit - digit) / base)
            return false;
        value = value * base + digit;
    }
    return true;
}

// Splits REG_MULTI_SZ data at `separator` into its stored form: each item
// with its terminator, then the list's. An empty item cannot be stored (it
// would end the list there), so one is refused; a separator at the very end
// only ends the list.
bool encodeMultiString(const std::string &data, const std::string &separator, std::vector<BYTE> &bytes)
{
    std::vector<std::string> items;
    for (size_t at = 0; at < data.size();) {
        const size_t next = data.find(separator, at);
        items.push_back(data.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            break;
        at = next + separator.size();
    }
    for (const std::string &item : items) {
        if (item.empty())
            return false;
        bytes.insert(bytes.end(), item.begin(), item.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return true;
}

// The bytes that `add` stores for the command's type and data.
bool encodeData(const Command &command, DWORD &type, std::vector<BYTE> &bytes, std::string &problem)
{
    bool known = false;
    for (const TypeName &name : kTypes) {
        if (sameText(command.typeName, name.name)) {
            type = name.type;
            known = true;
        }
    }
    if (!known) {
        problem = "Invalid type " + command.typeName + ".";
        return false;
    }
    const std::string &data = command.data;
    uint64_t number = 0;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        bytes.assign(data.begin(), data.end());
        bytes.push_back(0);
        return true;
    case REG_MULTI_SZ: {
        if (command.separator.empty()) {
            problem = "The separator is empty.";
            return false;
        }
        if (!encodeMultiString(data, command.separator, bytes)) {
            problem = "Invalid data " + data + ": an item of REG_MULTI_SZ cannot be empty.";
            return false;
        }
        return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
        const int size = type == REG_DWORD ? 4 : 8;
        if (!parseNumber(command.hasData ? data : "0", size * 8, number)) {
            problem = "Invalid number " + data + ".";
            return false;
        }
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<BYTE>(number >> (8 * i)));
        return true;
    }
    default:
        if (!parseHex(data, bytes)) {
            problem = "Invalid hexadecimal data " + data + ".";
            return false;
        }
        return true;
    }
}

int runAdd(const Command &command)
{
    DWORD type = REG_SZ;
    std::vector<BYTE> bytes;
    std::string problem;
    if (command.hasValue && !encodeData(command, type, bytes, problem))
        return fail(problem);
    if (command.path.empty() && !command.hasValue)
        return fail("Invalid key name.");
    HKEY key = nullptr;
    char noClass[] = "";
    LONG error = RegCreateKeyExA(command.root, command.path.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return fail(describe(error));
    if (command.hasValue) {
        const char *name = command.valueName.c_str();
        const bool exists = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        if (exists && !command.force &&
            !confirm("Value " + (command.valueName.empty() ? std::string("(Default)") : command.valueName) +
                     " exists, overwrite")) {
            RegCloseKey(key);
            return fail("The operation was cancelled.");
        }
        error = RegSetValueExA(key, name, 0, type, bytes.empty() ? nullptr : bytes.data(),
                               static_cast<DWORD>(bytes.size()));
    }
    if (error == ERROR_SUCCESS)
        error = RegFlushKey(key);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        return fail(describe(error));
    std::printf("The operation completed successfully.\n");
    return 0;
}

// Deletes the key `path` of `root` with everything below it. The whole tree
// is walked once before anything goes, so a damaged one (too deep, or with
// keys in a loop) is refused whole.
LONG deleteTree(HKEY root, const std::string &path)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (error != ERROR_SUCCESS)
        return error;
    const auto nothing = [](HKEY, const std::string &) { return ERROR_SUCCESS; };
    const auto remove = [](HKEY parent, const std::string &child) { return RegDeleteKeyA(parent, child.c_str()); };
    std::string name;
    error = walkTree(key, name, depthOf(path), KEY_ALL_ACCESS, nothing, nothing);
    if (error == ERROR_SUCCESS)
        error = walkTree(key, name, depthOf(path), KEY_ALL_ACCESS, nothing, remove);
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? RegDeleteKeyA(root, path.c_str()) : error;
}

// Deletes every value of `key`.
LONG deleteAllValues(HKEY key)
{
    std::vector<char> name(16384);
    for (;;) {
        DWORD size = static_cast<DWORD>(name.size());
        LONG error = RegEnumValueA(key, 0, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (error == ERROR_SUCCESS)
            error = RegDeleteValueA(key, name.data());
        if (error != ERROR_SUCCESS)
            return error;
    }
}

int runDelete(const Command &command)
{
    const bool wholeKey = !command.hasValue && !command.allValues;
    if (wholeKey && command.path.empty())
        return fail("A root key cannot be deleted.");
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(command.root, command.path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (error != ERROR_SUCCESS)
        return fail(describe(error));
    std::string question;
    if (wholeKey)
        question = "Permanently delete the registry key " + command.rootName + "\\" + command.path;
    else if (command.allValues)
        question = "Delete all values under the registry key " + command.rootName + "\\" + command.path;
    else
        question = "Delete the registry value " +
                   (command.valueName.empty() ? std::string("(Default)") : command.valueName);
    if (!command.force && !confirm(question)) {
        RegCloseKey(key);
        return fail("The operation was cancelled.");
    }
    if (wholeKey)
        error = deleteTree(command.root, command.path);
    else if (command.allValues)
        error = deleteAllValues(key);
    else
        error = RegDeleteValueA(key, command.valueName.c_str());
    if (error == ERROR_SUCCESS)
        error = RegFlushKey(wholeKey ? command.root : key);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        return fail(describe(error));
    std::printf("The operation completed successfully.\n");
    return 0;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: regtool query  KEY [/v NAME | /ve] [/s]\n"
                 "       regtool add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
                 "       regtool delete KEY [/v NAME | /ve | /va] [/f]\n"
                 "KEY is ROOT\\path, ROOT one of HKLM, HKCU, HKCR, HKU.\n"
                 "REG_DWORD and REG_QWORD data: decimal digits, or 0x and hex digits (0 without /d).\n"
                 "REG_MULTI_SZ data: items split at the separator (/s, default \\0), none of them empty;\n"
                 "one separator may end the list.\n");
}

} // namespace

int main(int argc, char **argv)
{
    Command command;
    if (!parseCommand(argc, argv, command)) {
        fail("Invalid syntax.");
        usage();
        return 1;
    }
    if (command.verb == "query")
        return runQuery(command);
    if (command.verb == "add")
        return runAdd(command);
    return runDelete(command);
}
