// regtool's command line, and value data to and from the text forms that
// `add` takes and `query` prints.
#include "parse.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace regtool {

namespace {

// Each root is accepted under either of its names, letter case ignored; parseKey stores longName
// as rootName whichever form was typed.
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

// encodeData looks names up here with letter case ignored, and typeText prints them back; a type
// missing from the table prints as a number.
const TypeName kTypes[] = {
    {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
};

// Compares two texts, letter case ignored.
bool sameText(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Splits "ROOT\path" into root and path.
bool parseKey(const std::string &text, Command &command)
{
    // The root is the text before the first backslash, or the whole text when there is none:
    // "hkcu\Software\" gives HKEY_CURRENT_USER with path "Software", and "HKLM" alone gives an
    // empty path.
    const size_t slash = text.find('\\');
    const std::string root = text.substr(0, slash);
    for (const RootName &name : kRoots) {
        if (sameText(root, name.shortName) || sameText(root, name.longName)) {
            command.root = name.key;
            command.rootName = name.longName;
        }
    }
    // A refusal depends on command.root being null on entry, because an unknown root matches no
    // entry and leaves it untouched.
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
    // "/ve" and "-VE" both match "ve"; a lone "/" or "-" never matches, since the size must exceed
    // one.
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && sameText(arg.substr(1), name);
}

// Bytes as pairs of upper-case hex digits.
std::string hexText(const std::vector<BYTE> &data)
{
    std::string text;
    char pair[3];
    for (BYTE byte : data) {
        // pair holds two digits and their terminator, so {0x0A, 0xFF} gives "0AFF".
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// Parses hex digits into bytes; false on an odd count or a non-digit.
bool parseHex(const std::string &text, std::vector<BYTE> &bytes)
{
    if (text.size() % 2)
        return false;
    // Bytes are appended as each pair is read, so after a refusal bytes keeps the pairs already
    // read; empty text adds nothing and succeeds.
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char *end = nullptr;
        // Both characters are checked before strtoul, which would otherwise accept a sign or a
        // blank.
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
    // "0x" alone is not hex, because at least one digit must follow it; it is read as decimal and
    // fails at 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const uint64_t base = hex ? 16 : 10;
    // Any width other than 64 is held to 32 bits.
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
        // The overflow test runs before the multiply. For 32 bits, "4294967296" reaches value
        // 429496729 with digit 6; (4294967295 - 6) / 10 is 429496728, so it is refused. Digit 5
        // gives 429496729, which passes and yields 4294967295.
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
    // With separator "|", "a|b|" gives items "a" and "b": after "b", at reaches the end and the
    // loop stops. "a||b" and "|a" each give an empty item. Empty data gives no items, so only the
    // list terminator is stored.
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
    // For example, "a|b" is stored as a, 0, b, 0, 0.
    bytes.push_back(0);
    return true;
}

} // namespace

bool parseCommand(int argc, const char *const *argv, Command &command)
{
    if (argc < 3)
        return false;
    // The verb is lower-cased, so "QUERY" is accepted as query.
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
        // /v and /ve both set hasValue, so a second use of either is refused instead of replacing
        // the first.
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
    // /va deletes every value, so it cannot be combined with one named by /v or /ve.
    return !(command.allValues && command.hasValue);
}

bool encodeData(const Command &command, DWORD &type, std::vector<BYTE> &bytes, std::string &problem)
{
    bool known = false;
    for (const TypeName &name : kTypes) {
        // type is written only on a match; for an unknown name it keeps whatever the caller passed
        // in.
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
    // REG_NONE and REG_BINARY have no case here and reach default, which reads hex text; with no
    // /d they store no bytes.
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
        // Without /d the number is zero. Bytes go least significant first, so DWORD 0x1234 is
        // stored as 34 12 00 00.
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

std::string typeText(DWORD type)
{
    for (const TypeName &name : kTypes)
        if (name.type == type)
            return name.name;
    char text[32];
    // An unknown type prints as lower-case hex without padding, for example 0x20.
    std::snprintf(text, sizeof text, "0x%" PRIx32, type);
    return text;
}

std::string dataText(DWORD type, const std::vector<BYTE> &data)
{
    if (data.empty())
        return "";
    const char *chars = reinterpret_cast<const char *>(data.data());
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // The text stops at the first zero or at the end of the data, whether or not a terminator
        // is stored.
        return std::string(chars, strnlen(chars, data.size()));
    case REG_MULTI_SZ: {
        std::string text;
        size_t at = 0;
        // The loop ends at an empty item, which is the list terminator, or at the end of the data.
        // Items are joined by the two characters backslash and zero, so a, 0, b, 0, 0 prints as
        // "a\0b".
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
        // Data of the wrong size for a DWORD or QWORD falls through to the hex form.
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
            // The value is assembled from the highest byte down, so the stored bytes are read
            // least significant first.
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

} // namespace regtool
