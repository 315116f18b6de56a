// regtool's reading of its command line, and value data to and from the
// text forms that `add` takes and `query` prints. Nothing here touches the
// registry.
#ifndef REGTOOL_PARSE_H
#define REGTOOL_PARSE_H

#include <windows.h>

#include <string>
#include <vector>

namespace regtool {

// A parsed command line.
struct Command {
    std::string verb; // "query", "add" or "delete"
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

// Parses argv (argv[0] the program) into `command`; false on a syntax error.
bool parseCommand(int argc, const char *const *argv, Command &command);

// The bytes that `add` stores for the command's type and data; false, with
// `problem` saying why, when the type is unknown or the data does not suit it.
bool encodeData(const Command &command, DWORD &type, std::vector<BYTE> &bytes, std::string &problem);

// The name of a value type, or its number in hex for a type without one.
std::string typeText(DWORD type);

// Value data as query prints it. The bytes are whatever the store holds:
// nothing is read past their end, whatever the type claims.
std::string dataText(DWORD type, const std::vector<BYTE> &data);

} // namespace regtool

#endif
