// Fuzz target: the install step's INF scan, through the real file layer on a
// temporary drive C. The input lays out the Windows INF folder (any names,
// any contents, folders too); after the scan, what went is checked against a
// model of which files are stale, written from the rule itself: "oem*.inf"
// files whose first 2047 characters (CR LF read as one, up to a NUL) name
// "Deterministic", with their precompiled ".pnf" files, at most 25 of them,
// and the two fixed driver INF files. Nothing else may go, and nothing
// outside the INF folder.
//
// Input: records separated by the byte 0x1E. A record is a name, a line feed
// and the content. A name ending in "/" makes a folder. Names the host cannot
// hold (empty, ".", "..", with "/" or NUL, over 255 bytes) and repeats are
// skipped; at most 40 records count.
#include "fuzz_support.h"

#include "install.h"

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kRecordEnd = '\x1e';
constexpr size_t kMaxRecords = 40;
constexpr size_t kMaxNameLength = 255; // the host's longest name
constexpr size_t kScanChars = 2047;
constexpr size_t kMaxStaleRemoved = 25;
const char kInfFolder[] = "C:\\WINDOWS\\inf\\";

// One entry of the INF folder as the input laid it out.
struct Entry {
    std::string name;
    std::string content;
    bool folder = false;
    std::string shortName; // the layer's short name, empty when it gives none
    bool gone = false;     // missing after the scan
};

// The host folders of the run, made once per process.
struct Drive {
    fs::path inf;                 // the INF folder
    std::vector<fs::path> others; // stale-looking files elsewhere, never to go
};

// A to Z equal a to z, as Win32 compares file names.
char fuzzUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares two file names, letter case ignored.
bool fuzzSameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fuzzUpper(a[i]) != fuzzUpper(b[i]))
            return false;
    return true;
}

// True for a name that "oem*.inf" takes.
bool fuzzIsOemInf(const std::string &name)
{
    return name.size() >= 7 && fuzzSameName(name.substr(0, 3), "OEM") &&
           fuzzSameName(name.substr(name.size() - 4), ".INF");
}

// True for a host name that Win32 can name: no separator, no control or
// wildcard character, no trailing dot or space. Others must stay unseen.
bool fuzzIsWin32Name(const std::string &name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || std::string("\\/<>:\"|?*").find(c) != std::string::npos)
            return false;
    return true;
}

// True for a name that the scan must reach: ASCII characters only, and a
// path within MAX_PATH.
bool fuzzIsReachable(const std::string &name)
{
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 128)
            return false;
    return std::strlen(kInfFolder) + name.size() < MAX_PATH;
}

// The text the scan reads from a file's start: at most 2047 characters, a
// carriage return and line feed read as one, ended by the first NUL.
std::string fuzzScanText(const std::string &content)
{
    std::string text;
    for (size_t i = 0; i < content.size() && text.size() < kScanChars; ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            ++i;
        text += content[i];
    }
    return text.substr(0, text.find('\0'));
}

// True for a file the scan must take as stale.
bool fuzzIsStale(const Entry &entry)
{
    return !entry.folder && fuzzIsOemInf(entry.name) &&
           fuzzScanText(entry.content).find("Deterministic") != std::string::npos;
}

// The name of a stale file's precompiled file: the extension's first letter
// "i" or "I" becomes "p". Empty when there is none.
std::string fuzzPrecompiledName(const std::string &name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size() || (name[dot + 1] != 'i' && name[dot + 1] != 'I'))
        return {};
    std::string precompiled = name;
    precompiled[dot + 1] = 'p';
    return precompiled;
}

// True when `entry` answers to the Win32 name `name`.
bool fuzzAnswersTo(const Entry &entry, const std::string &name)
{
    return fuzzSameName(entry.name, name) || (!entry.shortName.empty() && fuzzSameName(entry.shortName, name));
}

// Writes a host file whole.
void fuzzWriteFile(const fs::path &path, const std::string &content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    FUZZ_CHECK_MSG(file.good(), path.string());
}

// Makes drive C (the layer's own tree) and the stale-looking files outside
// the INF folder, once per process.
const Drive &fuzzDrive()
{
    static const Drive drive = [] {
        const fs::path root = fuzzRoot().path();
        // The layer makes drive C with its Windows tree on first use.
        GetFileAttributesA("C:\\WINDOWS\\inf");
        Drive made;
        made.inf = root / "drive_c" / "WINDOWS" / "inf";
        FUZZ_CHECK_MSG(fs::is_directory(made.inf), made.inf.string());
        fs::create_directories(root / "drive_c" / "Other");
        made.others = {root / "drive_c" / "WINDOWS" / "oem0.inf", root / "drive_c" / "Other" / "victim.inf",
                       root / "drive_c" / "WINDOWS" / "oem0.pnf", root / "drive_c" / "WINDOWS" / "dne2000.inf"};
        for (const fs::path &path : made.others)
            fuzzWriteFile(path, "Deterministic");
        return made;
    }();
    return drive;
}

// Reads the records of an input; repeats and names the host cannot hold
// are left out.
std::vector<Entry> fuzzReadEntries(const uint8_t *data, size_t size)
{
    std::vector<Entry> entries;
    FuzzReader reader(data, size);
    while (!reader.empty() && entries.size() < kMaxRecords) {
        std::string record = reader.until(kRecordEnd);
        const size_t lineEnd = record.find('\n');
        Entry entry;
        entry.name = record.substr(0, lineEnd);
        entry.content = lineEnd == std::string::npos ? std::string() : record.substr(lineEnd + 1);
        if (!entry.name.empty() && entry.name.back() == '/') {
            entry.folder = true;
            entry.name.pop_back();
        }
        if (entry.name.empty() || entry.name == "." || entry.name == ".." || entry.name.size() > kMaxNameLength ||
            entry.name.find('/') != std::string::npos || entry.name.find('\0') != std::string::npos)
            continue;
        bool repeated = false;
        for (const Entry &earlier : entries)
            repeated = repeated || earlier.name == entry.name;
        if (!repeated)
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Drive &drive = fuzzDrive();
    std::vector<Entry> entries = fuzzReadEntries(data, size);

    // The INF folder holds exactly the input's entries.
    std::error_code ignored;
    for (const fs::directory_entry &old : fs::directory_iterator(drive.inf))
        fs::remove_all(old.path(), ignored);
    for (Entry &entry : entries) {
        if (entry.folder)
            FUZZ_CHECK_MSG(fs::create_directory(drive.inf / entry.name), entry.name);
        else
            fuzzWriteFile(drive.inf / entry.name, entry.content);
    }
    // A name with a "\" would be another path: only whole names are asked.
    for (Entry &entry : entries) {
        if (!fuzzIsWin32Name(entry.name))
            continue;
        char shortPath[kPathBufferSize];
        const std::string path = kInfFolder + entry.name;
        const DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
        if (length > 0 && length < sizeof shortPath) {
            const std::string shortText(shortPath, length);
            entry.shortName = shortText.substr(shortText.rfind('\\') + 1);
        }
    }

    char systemFolder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(systemFolder, sizeof systemFolder);
    FUZZ_CHECK(length > 0 && length < sizeof systemFolder);
    WindowsFolderFromSystemFolder(systemFolder, windowsFolder);
    FUZZ_CHECK(std::string(windowsFolder) == "C:\\WINDOWS");
    RemoveStaleInfFiles();

    for (Entry &entry : entries)
        entry.gone = !fs::exists(fs::symlink_status(drive.inf / entry.name, ignored));
    for (const fs::path &other : drive.others)
        FUZZ_CHECK_MSG(fs::exists(other), "removed outside the INF folder: " + other.string());

    // What went had to go; at most 25 stale files go per call.
    size_t staleGone = 0, staleListable = 0, staleReachable = 0;
    for (const Entry &entry : entries) {
        const bool stale = fuzzIsStale(entry) && fuzzIsWin32Name(entry.name);
        staleListable += stale;
        staleReachable += stale && fuzzIsReachable(entry.name);
        if (!entry.gone)
            continue;
        FUZZ_CHECK_MSG(!entry.folder, "folder removed: " + entry.name);
        FUZZ_CHECK_MSG(fuzzIsWin32Name(entry.name), "a name Win32 cannot see was acted on: " + entry.name);
        bool allowed = stale || fuzzAnswersTo(entry, "dne2000.inf") || fuzzAnswersTo(entry, "dne2000m.inf");
        for (const Entry &other : entries) {
            const std::string precompiled = fuzzPrecompiledName(other.name);
            if (!allowed && other.gone && fuzzIsStale(other) && !precompiled.empty())
                allowed = fuzzAnswersTo(entry, precompiled);
        }
        FUZZ_CHECK_MSG(allowed, "removed although not stale: " + entry.name);
        staleGone += stale;
    }
    FUZZ_CHECK(staleGone <= kMaxStaleRemoved);

    // What had to go went: the fixed files, every stale file when the passes
    // are enough for all of them, and the precompiled file of each stale one
    // that went.
    for (const Entry &entry : entries) {
        if (!entry.folder && (entry.name == "dne2000.inf" || entry.name == "dne2000m.inf"))
            FUZZ_CHECK_MSG(entry.gone, "fixed INF file left: " + entry.name);
        const std::string precompiled = fuzzPrecompiledName(entry.name);
        if (entry.gone && fuzzIsStale(entry) && !precompiled.empty())
            for (const Entry &other : entries)
                if (!other.folder && other.name == precompiled)
                    FUZZ_CHECK_MSG(other.gone, "precompiled file left: " + other.name);
        if (staleListable <= kMaxStaleRemoved && fuzzIsStale(entry) && fuzzIsWin32Name(entry.name) &&
            fuzzIsReachable(entry.name))
            FUZZ_CHECK_MSG(entry.gone, "stale INF file left: " + entry.name);
    }
    if (staleReachable >= kMaxStaleRemoved)
        FUZZ_CHECK(staleGone == kMaxStaleRemoved);
    return 0;
}
