// regtool: the registry from the command line, in the manner of reg.exe.
//
//   regtool query  KEY [/v NAME | /ve] [/s]
//   regtool add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   regtool delete KEY [/v NAME | /ve | /va] [/f]
//
// KEY is ROOT\path with ROOT one of HKLM, HKCU, HKCR, HKU or their long names.
// Types: REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ (items split at the
// separator, "\0" by default), REG_DWORD and REG_QWORD (decimal or 0x hex),
// REG_BINARY and REG_NONE (hex digits). Without /f, overwriting a value or
// deleting asks for confirmation on standard input. Exit code 0 on success,
// 1 on failure. The store is the layer's: see W32_ROOT in the README.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Value data as query prints it.
std::string dataText(DWORD type, const std::vector<BYTE> &data)
{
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

// Names of the subkeys of `key`, in the registry's order.
std::vector<std::string> subkeyNames(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

// Prints the values of `key` and then its subkeys (their contents too with
// `recurse`).
void printKey(HKEY key, const std::string &fullName, bool recurse)
{
    std::printf("%s\n", fullName.c_str());
    std::vector<char> name(16384);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD type = 0, dataSize = 0;
        if (RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data;
        if (readValue(key, name.data(), type, data) == ERROR_SUCCESS)
            printValue(name.data(), type, data);
    }
    std::printf("\n");
    for (const std::string &child : subkeyNames(key)) {
        const std::string childName = fullName + "\\" + child;
        if (!recurse) {
            std::printf("%s\n", childName.c_str());
            continue;
        }
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            printKey(sub, childName, true);
            RegCloseKey(sub);
        }
    }
}

int runQuery(const Command &command)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(command.root, command.path.c_str(), 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS)
        return fail(describe(error));
    const std::string fullName = command.path.empty() ? command.rootName : command.rootName + "\\" + command.path;
    int result = 0;
    std::printf("\n");
    if (command.hasValue) {
        DWORD type = 0;
        std::vector<BYTE> data;
        error = readValue(key, command.valueName.c_str(), type, data);
        if (error == ERROR_SUCCESS) {
            std::printf("%s\n", fullName.c_str());
            printValue(command.valueName, type, data);
            std::printf("\n");
        } else {
            result = fail(describe(error));
        }
    } else {
        printKey(key, fullName, command.recurse);
    }
    RegCloseKey(key);
    return result;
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

// Parses a decimal or 0x number that fits in `bits` bits.
bool parseNumber(const std::string &text, int bits, uint64_t &value)
{
    if (text.empty() || text[0] == '-')
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    if (errno || *end)
        return false;
    return bits == 64 || value <= 0xFFFFFFFFull;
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
        size_t at = 0;
        while (at <= data.size() && !data.empty()) {
            const size_t next = data.find(command.separator, at);
            const std::string item = data.substr(at, next == std::string::npos ? std::string::npos : next - at);
            bytes.insert(bytes.end(), item.begin(), item.end());
            bytes.push_back(0);
            if (next == std::string::npos)
                break;
            at = next + command.separator.size();
        }
        bytes.push_back(0);
        return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
        const int size = type == REG_DWORD ? 4 : 8;
        if (!parseNumber(data.empty() ? "0" : data, size * 8, number)) {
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

// Deletes the subkey `name` of `parent` with everything below it.
LONG deleteTree(HKEY parent, const std::string &name)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (error != ERROR_SUCCESS)
        return error;
    for (const std::string &child : subkeyNames(key)) {
        if ((error = deleteTree(key, child)) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? RegDeleteKeyA(parent, name.c_str()) : error;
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
                 "KEY is ROOT\\path, ROOT one of HKLM, HKCU, HKCR, HKU.\n");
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
