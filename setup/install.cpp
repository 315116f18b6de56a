// Install step: run by the installer once Kestrune's files are in the target
// folder. Removes the network driver's stale INF files (NT), moves the data
// of an earlier installation over, copies the driver files into the Windows
// folders and writes the product's registry entries.
//
// Paths are composed in fixed buffers. A path that would not fit is never
// cut: the operation that needed it is skipped. A folder whose short form
// could not be had leaves its buffer empty, and nothing is done there. The
// earlier folder is cleared and called safe to delete only once every data
// file in it has reached the target.
#include "install.h"

#include "checks.h"
#include "registry_key.h"
#include "vospen.h"

#include <cstring>
#include <initializer_list>
#include <string>

char windowsFolder[kPathBufferSize];
char targetShortPath[kPathBufferSize];
char previousShortPath[kPathBufferSize];
char sourcePath[kPathBufferSize];
char destinationPath[kPathBufferSize];
char scanBuffer[kPathBufferSize];

const char kInstallErrorMessage[] = "A system error occurred installing the Kestrune Firewall";

namespace {

const char kProductKey[] = "Software\\Brelix\\Kestrune";
const char kRunServicesKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kAppPathKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kestrune.exe";

// The product's data files, in the order they are moved.
const char *const kDataFiles[] = {
    "MappedPorts.dat",
    "Users.dat",
    "Applications.dat",
    "CacheExceptions.dat",
    "DNSCache.dat",
    "ClientNameList.dat",
    "FakeNameList.dat",
    "NameList.pxy",
    "RouteList.pxy",
    "BlackList.dat",
    "WhiteList.dat",
    "BannerBlocker.dat",
    "SmartFilterExceptions.dat",
    "AntiVirusExceptions.dat",
};

// What the earlier installation leaves that only made sense there.
const char *const kObsoleteFiles[] = {
    "DO NOT DELETE THIS FOLDER",
    "RUN KRUninstall TO REMOVE KESTRUNE.bat",
    "KRUninstall.exe",
};

const char kNoteName[] = "This folder is safe to delete.txt";
const char kNoteText[] = "This folder is safe to delete.\r\n"; // 32 bytes

// One call removes at most this many stale INF files.
constexpr int kMaxInfPasses = 25;

// Buffer for the target's short form in the registry entries.
constexpr DWORD kShortFormSize = 1000;

// Joins `parts` into `buffer` (kPathBufferSize bytes). A part that begins with
// "\" after a text ending in "\" loses it (a drive root). False, with an empty
// buffer, when the result would not fit: a cut path must never be used.
bool ComposePath(char *buffer, std::initializer_list<const char *> parts)
{
    size_t length = 0;
    for (const char *part : parts) {
        if (part[0] == '\\' && length > 0 && buffer[length - 1] == '\\')
            ++part;
        size_t partLength = std::strlen(part);
        if (length + partLength >= kPathBufferSize) {
            buffer[0] = '\0';
            return false;
        }
        std::memcpy(buffer + length, part, partLength);
        length += partLength;
        buffer[length] = '\0';
    }
    return true;
}

// A to Z equal a to z; other characters as they are.
char FoldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares two texts, letter case ignored.
bool SameTextIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    return *a == *b;
}

// Puts the short form of `folder` into `buffer` (kPathBufferSize bytes),
// without trailing separators, so that two spellings of one folder compare
// equal. False, with an empty buffer, when there is none or it does not fit.
bool StoreShortPath(const char *folder, char *buffer)
{
    DWORD length = GetShortPathNameA(folder, buffer, kPathBufferSize);
    if (length == 0 || length >= kPathBufferSize) {
        buffer[0] = '\0';
        return false;
    }
    buffer[length] = '\0';
    // A drive root keeps its separator: "C:\" and "\".
    while (length > 1 && buffer[length - 1] == '\\' && !(length == 3 && buffer[1] == ':')) {
        buffer[--length] = '\0';
    }
    return true;
}

// The target's short form for a registry entry, formed afresh: the folder as
// passed when the short form cannot be had.
std::string TargetShortForm(const char *targetFolder)
{
    char shortForm[kShortFormSize];
    DWORD length = GetShortPathNameA(targetFolder, shortForm, kShortFormSize);
    if (length == 0 || length >= kShortFormSize)
        return targetFolder;
    return std::string(shortForm, length);
}

// Reads the start of a file as text into `buffer`: at most `maxChars`
// characters, a carriage return and line feed read as one line feed, and a NUL
// after them. False when the file cannot be opened.
bool ReadTextStart(const char *path, char *buffer, DWORD maxChars)
{
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // A character takes at most two bytes; one byte more tells a line end
    // from a carriage return that ends what was read.
    char raw[2 * kPathBufferSize];
    const DWORD wanted = 2 * maxChars + 1;
    DWORD total = 0, got = 0;
    while (total < wanted && ReadFile(file, raw + total, wanted - total, &got, nullptr) && got > 0)
        total += got;
    CloseHandle(file);
    DWORD count = 0;
    for (DWORD i = 0; i < total && count < maxChars; ++i) {
        if (raw[i] == '\r' && i + 1 < total && raw[i + 1] == '\n')
            ++i;
        buffer[count++] = raw[i];
    }
    buffer[count] = '\0';
    return true;
}

// Turns the path of an INF file into that of its precompiled file: the
// extension's first letter "i" or "I" becomes "p". False when the name has no
// such extension.
bool MakePrecompiledPath(char *path)
{
    char *name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    char *dot = std::strrchr(name, '.');
    if (!dot || (dot[1] != 'i' && dot[1] != 'I'))
        return false;
    dot[1] = 'p';
    return true;
}

// One pass of the INF clean-up: lists the pattern and deletes the first file
// that names "Deterministic" near its start, with its precompiled file. True
// when such a file was found, deleted or not.
bool RemoveOneStaleInfFile(const char *pattern, const char *prefix)
{
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(pattern, &found);
    if (listing == INVALID_HANDLE_VALUE)
        return false;
    do {
        char path[kPathBufferSize];
        if (!ComposePath(path, {prefix, found.cFileName}))
            continue;
        if (!ReadTextStart(path, scanBuffer, kPathBufferSize - 1))
            continue;
        if (std::strstr(scanBuffer, "Deterministic")) {
            FindClose(listing);
            DeleteFileA(path);
            if (MakePrecompiledPath(path))
                DeleteFileA(path);
            return true;
        }
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    return false;
}

// Creates the note in the earlier folder that tells the user it may go.
void WriteSafeToDeleteNote()
{
    if (!previousShortPath[0] || !ComposePath(destinationPath, {previousShortPath, "\\", kNoteName}))
        return;
    HANDLE note =
        CreateFileA(destinationPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(note, kNoteText, sizeof kNoteText - 1, &written, nullptr);
    CloseHandle(note);
}

} // namespace

void WindowsFolderFromSystemFolder(const char *systemFolder, char *result)
{
    static const char kSystem[] = "\\SYSTEM";
    const size_t patternLength = sizeof kSystem - 1;
    const size_t textLength = std::strlen(systemFolder);
    size_t length = textLength;
    // Letter case ignored: 9x answers "...\SYSTEM", NT "...\system32". A
    // match at the very start does not count.
    for (size_t i = 0; i + patternLength <= textLength; ++i) {
        size_t k = 0;
        while (k < patternLength && FoldCase(systemFolder[i + k]) == kSystem[k])
            ++k;
        if (k == patternLength) {
            if (i > 0)
                length = i;
            break;
        }
    }
    if (length >= kPathBufferSize) {
        result[0] = '\0';
        return;
    }
    std::memcpy(result, systemFolder, length);
    result[length] = '\0';
}

void CopyToWindowsFolder(const char *name, const char *subfolder)
{
    if (!targetShortPath[0] || !windowsFolder[0])
        return;
    if (!ComposePath(sourcePath, {targetShortPath, "\\", name}) ||
        !ComposePath(destinationPath, {windowsFolder, subfolder, "\\", name}))
        return;
    CopyFileA(sourcePath, destinationPath, FALSE);
}

bool CopyFromPreviousFolder(const char *name)
{
    // A file whose path cannot be formed may be there all the same.
    if (!previousShortPath[0] || !targetShortPath[0])
        return false;
    if (!ComposePath(sourcePath, {previousShortPath, "\\", name}) ||
        !ComposePath(destinationPath, {targetShortPath, "\\", name}))
        return false;
    if (CopyFileA(sourcePath, destinationPath, FALSE))
        return true;
    // Only a file that is not there at all is safe to have missed.
    if (GetFileAttributesA(sourcePath) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void DeleteFromPreviousFolder(const char *name)
{
    if (!previousShortPath[0] || !ComposePath(sourcePath, {previousShortPath, "\\", name}))
        return;
    DeleteFileA(sourcePath);
}

void RemoveStaleInfFiles()
{
    if (!windowsFolder[0])
        return;
    char path[kPathBufferSize];
    for (const char *fixed : {"\\inf\\dne2000.inf", "\\inf\\dne2000m.inf"})
        if (ComposePath(path, {windowsFolder, fixed}))
            DeleteFileA(path);

    char pattern[kPathBufferSize];
    char prefix[kPathBufferSize];
    if (!ComposePath(pattern, {windowsFolder, "\\inf\\oem*.inf"}) || !ComposePath(prefix, {windowsFolder, "\\inf\\"}))
        return;
    // A stale file that cannot be deleted is found again by every pass: the
    // bound ends the clean-up all the same.
    for (int pass = 0; pass < kMaxInfPasses; ++pass)
        if (!RemoveOneStaleInfFile(pattern, prefix))
            return;
}

void MigrateData(const char *pathValue)
{
    // The folder is the text before the last "\" that is not the first
    // character: the folder of a file, the parent of a folder.
    std::string value = pathValue ? pathValue : "";
    size_t cut = value.rfind('\\');
    std::string folder = (cut != std::string::npos && cut > 0) ? value.substr(0, cut) : "";

    // Without both folders the data has nowhere to go: neither copy nor
    // delete, and no note that would invite deleting the only copy.
    if (!StoreShortPath(folder.c_str(), previousShortPath) || !targetShortPath[0])
        return;
    if (SameTextIgnoringCase(previousShortPath, targetShortPath))
        return; // the earlier installation is the target itself

    // Every data file is copied that can be; but while one that is there did
    // not reach the target, the earlier folder holds the only copy of it: it
    // is neither cleared nor marked safe to delete.
    bool allReached = true;
    for (const char *name : kDataFiles)
        allReached = CopyFromPreviousFolder(name) && allReached;
    if (!allReached)
        return;
    for (const char *name : kObsoleteFiles)
        DeleteFromPreviousFolder(name);
    WriteSafeToDeleteNote();
}

VOSPEN_EXPORT bool WINAPI InstVospen(HWND installer, LPARAM, LPARAM, LPCSTR targetFolder, LPARAM)
{
    // The platform for the INF clean-up and the driver files: 9x when unknown.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    const bool nt = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;

    // A size that does not fit is the size needed, not a folder: a failure.
    char systemFolder[2000];
    UINT length = GetSystemDirectoryA(systemFolder, sizeof systemFolder);
    if (length == 0 || length >= sizeof systemFolder || !targetFolder) {
        MessageBoxA(installer, kInstallErrorMessage, "Install Error", MB_OK);
        return true;
    }

    WindowsFolderFromSystemFolder(systemFolder, windowsFolder);
    if (nt)
        RemoveStaleInfFiles();

    StoreShortPath(targetFolder, targetShortPath);

    std::string pathValue;
    bool havePath = false;
    {
        RegistryKey product(kProductKey, 0, HKEY_LOCAL_MACHINE);
        if (product.key)
            havePath = product.ReadString("Path", pathValue);
    }
    if (havePath)
        MigrateData(pathValue.c_str());

    if (nt) {
        CopyToWindowsFolder("dne.sys", "\\system32\\drivers");
    } else {
        for (const char *name : {"dnemac.vxd", "dnepro.vxd", "dnes.dll"})
            CopyToWindowsFolder(name, "\\system");
        for (const char *name : {"dnemac.inf", "dnepro.inf"})
            CopyToWindowsFolder(name, "\\inf");
    }

    {
        RegistryKey product(kProductKey, 0, HKEY_LOCAL_MACHINE); // never created here
        if (product.key)
            product.WriteBinary("Run As A Service", 0);
    }
    if (!IsWindowsNT()) {
        RegistryKey runServices(kRunServicesKey, 0, HKEY_LOCAL_MACHINE);
        if (runServices.key)
            runServices.DeleteValue("Kestrune");
    }
    {
        RegistryKey run(kRunKey, RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
        if (run.key) {
            std::string command = TargetShortForm(targetFolder) + "\\Kestrune.exe /InstallWizard";
            run.WriteString("KestruneRun", command.c_str());
        }
    }
    {
        RegistryKey appPath(kAppPathKey, RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE);
        if (appPath.key) {
            std::string folder = TargetShortForm(targetFolder);
            appPath.WriteString("Path", folder.c_str());
            folder += "\\Kestrune.exe";
            appPath.WriteString("", folder.c_str());
        }
    }
    return true;
}
