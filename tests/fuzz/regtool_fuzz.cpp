// Fuzz target: regtool's command line and value data. The input, split at
// its NUL bytes, is an argument vector; a parse either fails or gives a
// well-formed command, and the data of an `add` either encodes to exactly the
// bytes its type stores or is refused with a reason. Besides, the last
// argument is tried as the data of every type (the one before it as the
// REG_MULTI_SZ separator), each result checked against a model written from
// the documented forms and read back through the text that query prints; and
// the whole input, as stored bytes of the type its first four bytes name,
// is printed as query would.
#include "fuzz_support.h"

#include "parse.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using regtool::Command;

constexpr size_t kMaxArguments = 24;

// The value types that add knows by name, in any letter case.
struct TypeName {
    const char *name;
    DWORD type;
};
const TypeName kKnownTypes[] = {
    {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
};

// The type names every data text is tried with: known ones in other letter
// case, and unknown ones.
const char *const kTriedTypeNames[] = {
    "REG_SZ", "reg_expand_sz", "REG_MULTI_SZ", "REG_DWORD", "Reg_Qword", "REG_BINARY", "REG_NONE", "REG_LINK", "",
};

// A to Z equal a to z.
bool fuzzSameText(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The value of one hex digit, or -1.
int fuzzHexDigit(char c)
{
    const char *digits = "0123456789abcdef";
    const char *at = c ? std::strchr(digits, std::tolower(static_cast<unsigned char>(c))) : nullptr;
    return at ? static_cast<int>(at - digits) : -1;
}

// REG_MULTI_SZ items of `data`, cut at every `separator` from left to right.
// A separator at the very end ends the list; no data is no item at all.
std::vector<std::string> fuzzSplitItems(const std::string &data, const std::string &separator)
{
    std::vector<std::string> items;
    std::string item;
    size_t i = 0;
    while (i < data.size()) {
        if (data.compare(i, separator.size(), separator) == 0) {
            items.push_back(item);
            item.clear();
            i += separator.size();
        } else {
            item += data[i++];
        }
    }
    if (!item.empty() || (!data.empty() && items.empty()))
        items.push_back(item);
    return items;
}

// The bytes stored for `data` as a number of `size` bytes: decimal digits, or
// 0x and hex digits, within range. False when the text is no such number.
bool fuzzNumberBytes(const std::string &data, size_t size, std::string &bytes)
{
    const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
    const std::string digits = hex ? data.substr(2) : data;
    if (digits.empty())
        return false;
    for (char c : digits)
        if (hex ? fuzzHexDigit(c) < 0 : !(c >= '0' && c <= '9'))
            return false;
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || (size == 4 && value > 0xFFFFFFFFull))
        return false;
    bytes.clear();
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return true;
}

// What add must store for `type` and `data`; false when it must refuse.
bool fuzzExpectedBytes(DWORD type, const Command &command, std::string &bytes)
{
    const std::string &data = command.data;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        bytes = data + '\0';
        return true;
    case REG_MULTI_SZ:
        if (command.separator.empty())
            return false;
        bytes.clear();
        for (const std::string &item : fuzzSplitItems(data, command.separator)) {
            if (item.empty())
                return false;
            bytes += item + '\0';
        }
        bytes += '\0';
        return true;
    case REG_DWORD:
        return fuzzNumberBytes(command.hasData ? data : "0", 4, bytes);
    case REG_QWORD:
        return fuzzNumberBytes(command.hasData ? data : "0", 8, bytes);
    default:
        if (data.size() % 2)
            return false;
        bytes.clear();
        for (size_t i = 0; i < data.size(); i += 2) {
            if (fuzzHexDigit(data[i]) < 0 || fuzzHexDigit(data[i + 1]) < 0)
                return false;
            bytes += static_cast<char>(fuzzHexDigit(data[i]) * 16 + fuzzHexDigit(data[i + 1]));
        }
        return true;
    }
}

// Checks encodeData for the command against the model, and the stored bytes
// against the text query prints for them.
void fuzzCheckEncoding(const Command &command)
{
    bool known = false;
    DWORD expectedType = REG_NONE;
    for (const TypeName &name : kKnownTypes) {
        if (fuzzSameText(command.typeName, name.name)) {
            known = true;
            expectedType = name.type;
        }
    }

    DWORD type = 0xFFFFFFFF;
    std::vector<BYTE> bytes;
    std::string problem;
    const bool encoded = regtool::encodeData(command, type, bytes, problem);
    std::string expected;
    const bool valid = known && fuzzExpectedBytes(expectedType, command, expected);
    FUZZ_CHECK_MSG(encoded == valid, "type " + command.typeName + ", data " + command.data + ", separator " +
                                         command.separator + ", problem " + problem);
    if (!encoded) {
        FUZZ_CHECK(!problem.empty());
        return;
    }
    FUZZ_CHECK(problem.empty());
    FUZZ_CHECK(type == expectedType);
    FUZZ_CHECK_MSG(std::string(bytes.begin(), bytes.end()) == expected, "data " + command.data);

    // Back through the text query prints.
    const std::string text = regtool::dataText(type, bytes);
    std::string upper = command.data;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        FUZZ_CHECK(text == command.data);
        break;
    case REG_MULTI_SZ:
        if (command.separator == "\\0") {
            const std::string &data = command.data;
            const bool endsInSeparator = data.size() >= 2 && data.compare(data.size() - 2, 2, "\\0") == 0;
            FUZZ_CHECK_MSG(text == (endsInSeparator ? data.substr(0, data.size() - 2) : data), text);
        }
        break;
    case REG_DWORD:
    case REG_QWORD: {
        unsigned long long value = 0;
        for (size_t i = bytes.size(); i-- > 0;)
            value = value << 8 | bytes[i];
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%llx", value);
        FUZZ_CHECK_MSG(text == hex, text);
        break;
    }
    default:
        FUZZ_CHECK_MSG(text == upper, text);
        break;
    }
}

// Checks a parsed command line against the arguments it came from.
void fuzzCheckCommand(const std::vector<std::string> &arguments, const Command &command)
{
    std::string verb = arguments[1];
    for (char &c : verb)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_CHECK(command.verb == verb);
    FUZZ_CHECK(verb == "query" || verb == "add" || verb == "delete");

    const std::string &key = arguments[2];
    const std::string root = key.substr(0, key.find('\\'));
    static const struct {
        const char *shortName;
        const char *longName;
        HKEY key;
    } kRoots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                  {"HKU", "HKEY_USERS", HKEY_USERS}};
    bool rootFound = false;
    for (const auto &name : kRoots) {
        if (fuzzSameText(root, name.shortName) || fuzzSameText(root, name.longName)) {
            rootFound = true;
            FUZZ_CHECK(command.root == name.key);
            FUZZ_CHECK(command.rootName == name.longName);
        }
    }
    FUZZ_CHECK_MSG(rootFound, key);
    std::string path = key.size() > root.size() ? key.substr(root.size() + 1) : std::string();
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    FUZZ_CHECK_MSG(command.path == path, command.path);

    FUZZ_CHECK(!(command.allValues && command.hasValue));
    FUZZ_CHECK(!command.recurse || verb == "query");
    FUZZ_CHECK(!command.allValues || verb == "delete");
    FUZZ_CHECK(!command.force || verb != "query");
    if (verb != "add")
        FUZZ_CHECK(!command.hasData && command.typeName == "REG_SZ" && command.separator == "\\0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The argument vector: the program, then the input's NUL-separated parts.
    std::vector<std::string> arguments{"regtool"};
    FuzzReader reader(data, size);
    while (!reader.empty() && arguments.size() < kMaxArguments)
        arguments.push_back(reader.until('\0'));
    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    Command command;
    if (regtool::parseCommand(static_cast<int>(arguments.size()), argv.data(), command)) {
        fuzzCheckCommand(arguments, command);
        if (command.verb == "add" && command.hasValue)
            fuzzCheckEncoding(command);
    }

    // The last argument as the data of every type.
    Command dataOnly;
    dataOnly.hasData = true;
    dataOnly.data = arguments.back();
    if (arguments.size() > 2)
        dataOnly.separator = arguments[arguments.size() - 2];
    for (const char *typeName : kTriedTypeNames) {
        dataOnly.typeName = typeName;
        fuzzCheckEncoding(dataOnly);
    }

    // The input as stored bytes: printed without reading past their end.
    FuzzReader stored(data, size);
    const DWORD type = stored.word() % 16;
    const std::string rest = stored.rest();
    const std::string text = regtool::dataText(type, std::vector<BYTE>(rest.begin(), rest.end()));
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        FUZZ_CHECK(text == rest.substr(0, rest.find('\0')));
    const std::string typeName = regtool::typeText(stored.word());
    FUZZ_CHECK(typeName.compare(0, 4, "REG_") == 0 || typeName.compare(0, 2, "0x") == 0);
    return 0;
}
