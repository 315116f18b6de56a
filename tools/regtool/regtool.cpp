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
//
// The registry calls take and give ANSI (Windows-1252) text, while the
// command line and the terminal speak UTF-8: arguments are converted on the
// way in, names and text data on the way out. An argument with characters
// that Windows-1252 lacks (or that is no UTF-8) is refused, exit code 1.
#include "parse.h"

#include "text.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using regtool::Command;
using regtool::dataText;
using regtool::typeText;

const char kNotFound[] = "The system was unable to find the specified registry key or value.";

// Levels a key tree has at most below its root key on Win32. A store that
// shows more is damaged (its keys may even form a loop), and a walk down it
// stops there.
constexpr size_t kMaxKeyDepth = 512;

// Win32's longest key name, in characters without the terminator.
constexpr size_t kMaxKeyNameLength = 255;

// An ANSI text as the terminal shows it.
std::string shown(const std::string &ansi)
{
    return pureAnsiToUtf8(ansi);
}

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

// Asks a yes/no question on standard input; anything but yes is no.
bool confirm(const std::string &question)
{
    std::printf("%s (Yes/No)? ", shown(question).c_str());
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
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
    std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : shown(name).c_str(), typeText(type).c_str(),
                shown(dataText(type, data)).c_str());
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
    std::printf("%s\n", shown(fullName).c_str());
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
        std::printf("%s\n", shown(fullName + "\\" + child).c_str());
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
            std::printf("%s\n", shown(fullName).c_str());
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

int runAdd(const Command &command)
{
    DWORD type = REG_SZ;
    std::vector<BYTE> bytes;
    std::string problem;
    if (command.hasValue && !regtool::encodeData(command, type, bytes, problem))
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
        question =
            "Delete the registry value " + (command.valueName.empty() ? std::string("(Default)") : command.valueName);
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
    std::fprintf(stderr, "usage: regtool query  KEY [/v NAME | /ve] [/s]\n"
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
    // The arguments as the registry calls take them. One that Windows-1252
    // cannot hold is refused before anything is done: turned into '?' it
    // would name another key or value, or change the data.
    std::vector<std::string> ansi;
    for (int i = 0; i < argc; ++i) {
        ansi.push_back(pureUtf8ToAnsi(argv[i]));
        if (pureAnsiToUtf8(ansi.back()) != argv[i])
            return fail(std::string("The argument \"") + argv[i] +
                        "\" has characters that the registry's code page (Windows-1252) cannot hold.");
    }
    std::vector<const char *> args;
    for (const std::string &arg : ansi)
        args.push_back(arg.c_str());
    Command command;
    if (!regtool::parseCommand(argc, args.data(), command)) {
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
