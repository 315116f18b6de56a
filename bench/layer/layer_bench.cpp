// The cost of single Win32 calls: registry, files, windows and messages.
// Written on windows.h and the standard library alone, so that the same
// source runs on our layer and, cross-built, as a Win32 program under Wine;
// bench/layer/run.sh runs both in turn and prints their ratio.
//
//   layer_bench table [batches] [entries]
//       one line per call: its name, a tab, the median ns per call over
//       `batches` batches (default 7); enumerations and listings run over
//       `entries` entries (default 1000).
//   layer_bench scaling [batches] [entries...]
//       for each size given (default 1000 20000): the ns per entry of value
//       and key enumeration, of a folder listing, and of making a file in a
//       folder that already holds that many files.
//   layer_bench host <folder> [batches] [entries...]
//       the reference for the last: making a file of 4 KiB with the C
//       library alone (fopen "wx", that is open(O_CREAT|O_EXCL)) in host
//       folder <folder> holding that many files, ns per file; what the
//       file system's own cost grows by.
//
// Every batch works in a key or a folder of its own, made before its clock
// starts: a key below HKEY_CURRENT_USER\Software, a folder at the root of
// drive C. Keys are removed at the end; files are deleted, folders are left
// (the API set has no call that removes one), for the caller to clear away.
// A call that fails ends the program with exit code 1: a figure is printed
// only for calls that did what was asked.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ends the program on a call that failed, naming it and its last error.
void benchFail(const std::string &what)
{
    std::fprintf(stderr, "layer_bench: %s failed (error %lu)\n", what.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    std::exit(1);
}

// Ends the program on a registry call that did not answer ERROR_SUCCESS.
void benchCheckReg(LONG result, const std::string &what)
{
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        benchFail(what);
    }
}

// Eight random letters, so that no run meets what an earlier one left.
std::string benchRandomTag()
{
    std::random_device device;
    std::mt19937 generator(device() ^ static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string tag;
    for (int i = 0; i < 8; ++i)
        tag += static_cast<char>(letter(generator));
    return tag;
}

// `prefix` followed by `index` in five digits: names that sort as they count.
std::string benchName(const char *prefix, int index)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%05d", prefix, index);
    return name;
}

// Accumulates the time of the timed parts of a batch only.
class Stopwatch {
public:
    void start() { m_begun = Clock::now(); }
    void stop() { m_total += Clock::now() - m_begun; }
    // Nanoseconds per call over `calls` calls.
    double perCall(long calls) const
    {
        return std::chrono::duration<double, std::nano>(m_total).count() / static_cast<double>(calls);
    }

private:
    Clock::time_point m_begun;
    Clock::duration m_total{};
};

double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// --- Registry -------------------------------------------------------------

const char kBenchKeyParent[] = "Software\\LayerBench";

// A key of the run below HKEY_CURRENT_USER\Software\LayerBench, deleted
// with the subkeys it names when it goes.
class BenchKey {
public:
    explicit BenchKey(const std::string &name) : m_path(std::string(kBenchKeyParent) + "\\" + name)
    {
        benchCheckReg(
            RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
            "RegCreateKeyExA " + m_path);
    }
    ~BenchKey()
    {
        for (const std::string &child : m_children)
            RegDeleteKeyA(m_key, child.c_str());
        RegCloseKey(m_key);
        RegDeleteKeyA(HKEY_CURRENT_USER, m_path.c_str());
    }
    BenchKey(const BenchKey &) = delete;
    BenchKey &operator=(const BenchKey &) = delete;

    HKEY key() const { return m_key; }
    // Records a subkey to delete with this key.
    void own(const std::string &child) { m_children.push_back(child); }

private:
    std::string m_path;
    HKEY m_key = nullptr;
    std::vector<std::string> m_children;
};

// The text each value of the benchmark holds, terminator included.
std::string benchValueText(int index)
{
    return "value text " + std::to_string(index);
}

void benchSetValue(HKEY key, int index)
{
    const std::string name = benchName("value", index);
    const std::string text = benchValueText(index);
    benchCheckReg(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1)),
                  "RegSetValueExA " + name);
}

// Makes subkey `index` of `parent` (recorded for deletion).
void benchMakeSubkey(BenchKey &parent, int index)
{
    const std::string name = benchName("key", index);
    HKEY child = nullptr;
    benchCheckReg(RegCreateKeyExA(parent.key(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
                  "RegCreateKeyExA " + name);
    RegCloseKey(child);
    parent.own(name);
}

// Keys the batches share: one holding `entries` values, one holding
// `entries` subkeys. Made before any clock starts.
struct RegistryFixture {
    RegistryFixture(const std::string &tag, int entries)
        : entries(entries), values("values-" + tag), keys("keys-" + tag)
    {
        for (int i = 0; i < entries; ++i) {
            benchSetValue(values.key(), i);
            benchMakeSubkey(keys, i);
        }
    }
    int entries;
    BenchKey values;
    BenchKey keys;
};

// Creates `calls` new keys in an empty key, each closed at once.
double timeRegCreateKey(const std::string &tag, int batch, int calls)
{
    BenchKey parent("create-" + tag + "-" + std::to_string(batch));
    std::vector<std::string> names;
    for (int i = 0; i < calls; ++i)
        names.push_back(benchName("key", i));
    Stopwatch watch;
    watch.start();
    for (const std::string &name : names) {
        HKEY child = nullptr;
        if (RegCreateKeyExA(parent.key(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr) !=
            ERROR_SUCCESS)
            benchFail("RegCreateKeyExA " + name);
        RegCloseKey(child);
    }
    watch.stop();
    for (const std::string &name : names)
        parent.own(name);
    return watch.perCall(calls);
}

// Sets `calls` new values in an empty key.
double timeRegSetValue(const std::string &tag, int batch, int calls)
{
    BenchKey key("set-" + tag + "-" + std::to_string(batch));
    std::vector<std::string> names, texts;
    for (int i = 0; i < calls; ++i) {
        names.push_back(benchName("value", i));
        texts.push_back(benchValueText(i));
    }
    Stopwatch watch;
    watch.start();
    for (int i = 0; i < calls; ++i) {
        const std::string &text = texts[i];
        if (RegSetValueExA(key.key(), names[i].c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS)
            benchFail("RegSetValueExA " + names[i]);
    }
    watch.stop();
    return watch.perCall(calls);
}

// Reads every value of the fixture by name (hit), or as many names it does
// not hold (miss).
double timeRegQueryValue(RegistryFixture &fixture, bool hit)
{
    std::vector<std::string> names;
    for (int i = 0; i < fixture.entries; ++i)
        names.push_back(benchName(hit ? "value" : "missing", i));
    char data[64];
    Stopwatch watch;
    watch.start();
    for (const std::string &name : names) {
        DWORD type = 0, size = sizeof data;
        LONG result =
            RegQueryValueExA(fixture.values.key(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
        if (result != (hit ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND))
            benchFail("RegQueryValueExA " + name);
    }
    watch.stop();
    return watch.perCall(fixture.entries);
}

// Enumerates every value of `key` with its data; ns per value.
double timeRegEnumValues(HKEY key, int entries)
{
    char name[64], data[64];
    int seen = 0;
    Stopwatch watch;
    watch.start();
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = sizeof name, type = 0, size = sizeof data;
        LONG result =
            RegEnumValueA(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            benchCheckReg(result, "RegEnumValueA");
        ++seen;
    }
    watch.stop();
    if (seen != entries) {
        std::fprintf(stderr, "layer_bench: RegEnumValueA gave %d values, not %d\n", seen, entries);
        std::exit(1);
    }
    return watch.perCall(entries);
}

// Enumerates every subkey of `key`; ns per key.
double timeRegEnumKeys(HKEY key, int entries)
{
    char name[64];
    int seen = 0;
    Stopwatch watch;
    watch.start();
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = sizeof name;
        LONG result = RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            benchCheckReg(result, "RegEnumKeyExA");
        ++seen;
    }
    watch.stop();
    if (seen != entries) {
        std::fprintf(stderr, "layer_bench: RegEnumKeyExA gave %d keys, not %d\n", seen, entries);
        std::exit(1);
    }
    return watch.perCall(entries);
}

// Opens and closes every subkey of the fixture.
double timeRegOpenClose(RegistryFixture &fixture)
{
    std::vector<std::string> names;
    for (int i = 0; i < fixture.entries; ++i)
        names.push_back(benchName("key", i));
    Stopwatch watch;
    watch.start();
    for (const std::string &name : names) {
        HKEY child = nullptr;
        if (RegOpenKeyExA(fixture.keys.key(), name.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS)
            benchFail("RegOpenKeyExA " + name);
        RegCloseKey(child);
    }
    watch.stop();
    return watch.perCall(fixture.entries);
}

// Deletes `calls` empty keys, made before the clock starts.
double timeRegDeleteKey(const std::string &tag, int batch, int calls)
{
    BenchKey parent("delete-" + tag + "-" + std::to_string(batch));
    for (int i = 0; i < calls; ++i)
        benchMakeSubkey(parent, i);
    std::vector<std::string> names;
    for (int i = 0; i < calls; ++i)
        names.push_back(benchName("key", i));
    Stopwatch watch;
    watch.start();
    for (const std::string &name : names)
        if (RegDeleteKeyA(parent.key(), name.c_str()) != ERROR_SUCCESS)
            benchFail("RegDeleteKeyA " + name);
    watch.stop();
    return watch.perCall(calls);
}

// --- Files ----------------------------------------------------------------

constexpr DWORD kSmallFile = 4096;
constexpr DWORD kCopiedFile = 65536;

// A new folder below the run's folder on drive C, its files deleted when it
// goes (the folder itself stays).
class BenchFolder {
public:
    BenchFolder(const std::string &runFolder, const std::string &name) : m_path(runFolder + "\\" + name)
    {
        if (!CreateDirectoryA(m_path.c_str(), nullptr))
            benchFail("CreateDirectoryA " + m_path);
    }
    ~BenchFolder()
    {
        for (const std::string &file : m_files)
            DeleteFileA(file.c_str());
    }
    BenchFolder(const BenchFolder &) = delete;
    BenchFolder &operator=(const BenchFolder &) = delete;

    // The path of file `index` in it.
    std::string file(int index) const { return m_path + "\\" + benchName("file", index) + ".dat"; }
    // Records a file to delete with the folder.
    void own(const std::string &file) { m_files.push_back(file); }
    // Stops deleting the files recorded so far (they were deleted already).
    void disown() { m_files.clear(); }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// Makes `path` anew holding `bytes`; false on any failure.
bool benchWriteFile(const std::string &path, const std::vector<char> &bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// Fills `folder` with files first..first+count-1 of 4 KiB each.
void benchFillFolder(BenchFolder &folder, int first, int count)
{
    const std::vector<char> bytes(kSmallFile, 'x');
    for (int i = first; i < first + count; ++i) {
        const std::string path = folder.file(i);
        if (!benchWriteFile(path, bytes))
            benchFail("making " + path);
        folder.own(path);
    }
}

// A folder the batches share, holding `entries` files of 4 KiB.
struct FileFixture {
    FileFixture(const std::string &runFolder, int entries) : entries(entries), folder(runFolder, "listing")
    {
        benchFillFolder(folder, 0, entries);
    }
    int entries;
    BenchFolder folder;
};

// Makes `calls` new files of 4 KiB each in `folder`, numbered from `first`.
double timeCreateFiles(BenchFolder &folder, int first, int calls)
{
    const std::vector<char> bytes(kSmallFile, 'x');
    std::vector<std::string> paths;
    for (int i = first; i < first + calls; ++i)
        paths.push_back(folder.file(i));
    Stopwatch watch;
    watch.start();
    for (const std::string &path : paths)
        if (!benchWriteFile(path, bytes))
            benchFail("CreateFileA + WriteFile " + path);
    watch.stop();
    for (const std::string &path : paths)
        folder.own(path);
    return watch.perCall(calls);
}

// Opens and reads whole every file of the fixture.
double timeOpenRead(FileFixture &fixture)
{
    std::vector<std::string> paths;
    for (int i = 0; i < fixture.entries; ++i)
        paths.push_back(fixture.folder.file(i));
    std::vector<char> buffer(kSmallFile);
    Stopwatch watch;
    watch.start();
    for (const std::string &path : paths) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            benchFail("CreateFileA " + path);
        DWORD read = 0;
        const BOOL ok = ReadFile(file, buffer.data(), kSmallFile, &read, nullptr);
        CloseHandle(file);
        if (!ok || read != kSmallFile)
            benchFail("ReadFile " + path);
    }
    watch.stop();
    return watch.perCall(fixture.entries);
}

// Lists `folder` whole; ns per entry (its own files, not . and ..).
double timeListing(const std::string &folder, int entries)
{
    const std::string pattern = folder + "\\*";
    WIN32_FIND_DATAA data;
    int seen = 0;
    Stopwatch watch;
    watch.start();
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        benchFail("FindFirstFileA " + pattern);
    do
        seen += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (FindNextFileA(find, &data));
    FindClose(find);
    watch.stop();
    if (seen != entries) {
        std::fprintf(stderr, "layer_bench: listing %s gave %d files, not %d\n", folder.c_str(), seen, entries);
        std::exit(1);
    }
    return watch.perCall(entries);
}

// Copies a 64 KiB file to `calls` new names.
double timeCopy(const std::string &runFolder, int batch, int calls)
{
    BenchFolder folder(runFolder, "copy" + std::to_string(batch));
    const std::string source = folder.path() + "\\source.dat";
    if (!benchWriteFile(source, std::vector<char>(kCopiedFile, 'c')))
        benchFail("making " + source);
    folder.own(source);
    std::vector<std::string> targets;
    for (int i = 0; i < calls; ++i)
        targets.push_back(folder.file(i));
    Stopwatch watch;
    watch.start();
    for (const std::string &target : targets)
        if (!CopyFileA(source.c_str(), target.c_str(), TRUE))
            benchFail("CopyFileA " + target);
    watch.stop();
    for (const std::string &target : targets)
        folder.own(target);
    return watch.perCall(calls);
}

// Deletes `calls` files of 4 KiB, made before the clock starts.
double timeDelete(const std::string &runFolder, int batch, int calls)
{
    BenchFolder folder(runFolder, "delete" + std::to_string(batch));
    benchFillFolder(folder, 0, calls);
    std::vector<std::string> paths;
    for (int i = 0; i < calls; ++i)
        paths.push_back(folder.file(i));
    Stopwatch watch;
    watch.start();
    for (const std::string &path : paths)
        if (!DeleteFileA(path.c_str()))
            benchFail("DeleteFileA " + path);
    watch.stop();
    folder.disown();
    return watch.perCall(calls);
}

// Reads the attributes of every file of the fixture.
double timeAttributes(FileFixture &fixture)
{
    std::vector<std::string> paths;
    for (int i = 0; i < fixture.entries; ++i)
        paths.push_back(fixture.folder.file(i));
    Stopwatch watch;
    watch.start();
    for (const std::string &path : paths)
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            benchFail("GetFileAttributesA " + path);
    watch.stop();
    return watch.perCall(fixture.entries);
}

// --- Windows and messages -------------------------------------------------

const char kBenchClass[] = "LayerBenchWindow";
constexpr UINT kBenchPosted = WM_USER + 1;
constexpr UINT kBenchSent = WM_USER + 2;
constexpr LRESULT kBenchAnswer = 0x5eed;

LRESULT CALLBACK benchWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kBenchSent)
        return kBenchAnswer + static_cast<LRESULT>(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

void benchRegisterClass()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = benchWindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kBenchClass;
    if (!RegisterClassA(&windowClass))
        benchFail("RegisterClassA");
}

// A top-level window, not shown, as a program makes before it shows one.
HWND benchCreateWindow(const char *title)
{
    HWND window = CreateWindowExA(0, kBenchClass, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window)
        benchFail("CreateWindowExA");
    return window;
}

// Removes whatever the batch left in the thread's queue.
void benchEmptyQueue()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

// Creates and destroys `calls` windows.
double timeCreateDestroyWindow(int calls)
{
    Stopwatch watch;
    watch.start();
    for (int i = 0; i < calls; ++i) {
        HWND window = benchCreateWindow("layer bench");
        if (!DestroyWindow(window))
            benchFail("DestroyWindow");
    }
    watch.stop();
    benchEmptyQueue();
    return watch.perCall(calls);
}

// Posts a message to a window and takes it off the queue again, `calls` times.
double timePostPeek(HWND window, int calls)
{
    benchEmptyQueue();
    Stopwatch watch;
    watch.start();
    for (int i = 0; i < calls; ++i) {
        if (!PostMessageA(window, kBenchPosted, static_cast<WPARAM>(i), 0))
            benchFail("PostMessageA");
        MSG message;
        if (!PeekMessageA(&message, window, 0, 0, PM_REMOVE) || message.message != kBenchPosted ||
            message.wParam != static_cast<WPARAM>(i))
            benchFail("PeekMessageA");
    }
    watch.stop();
    return watch.perCall(calls);
}

// Sends a message to a window of this thread, `calls` times.
double timeSend(HWND window, int calls)
{
    Stopwatch watch;
    watch.start();
    for (int i = 0; i < calls; ++i)
        if (SendMessageA(window, kBenchSent, static_cast<WPARAM>(i), 0) != kBenchAnswer + i)
            benchFail("SendMessageA");
    watch.stop();
    return watch.perCall(calls);
}

// Sets a window's title by WM_SETTEXT and reads it back, `calls` times,
// between two titles so that each set changes it.
double timeSetGetText(HWND window, int calls)
{
    const char *titles[2] = {"layer bench title one", "layer bench title two"};
    char read[64];
    Stopwatch watch;
    watch.start();
    for (int i = 0; i < calls; ++i) {
        const char *title = titles[i % 2];
        if (!SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title)))
            benchFail("WM_SETTEXT");
        if (GetWindowTextA(window, read, sizeof read) != static_cast<int>(std::strlen(title)) ||
            std::strcmp(read, title) != 0)
            benchFail("GetWindowTextA");
    }
    watch.stop();
    return watch.perCall(calls);
}

// --- Runs -----------------------------------------------------------------

// Runs `batch` `batches` times and prints the median ns per call.
void benchRow(const char *name, int batches, const std::function<double(int)> &batch)
{
    std::vector<double> costs;
    for (int i = 0; i < batches; ++i)
        costs.push_back(batch(i));
    std::printf("%s\t%.0f\n", name, benchMedian(costs));
    std::fflush(stdout);
}

// A folder of the run at the root of drive C.
std::string benchRunFolder(const std::string &tag)
{
    const std::string folder = "C:\\layer-bench-" + tag;
    if (!CreateDirectoryA(folder.c_str(), nullptr))
        benchFail("CreateDirectoryA " + folder);
    return folder;
}

void benchMakeKeyParent()
{
    HKEY parent = nullptr;
    benchCheckReg(
        RegCreateKeyExA(HKEY_CURRENT_USER, kBenchKeyParent, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
        "RegCreateKeyExA LayerBench");
    RegCloseKey(parent);
}

// Every call once, as the table of the comparison.
void benchTable(int batches, int entries)
{
    const std::string tag = benchRandomTag();
    constexpr int kCalls = 200; // calls per batch where each one leaves something behind
    benchMakeKeyParent();
    {
        RegistryFixture registry(tag, entries);
        benchRow("RegCreateKeyExA+RegCloseKey (new key)", batches,
                 [&](int b) { return timeRegCreateKey(tag, b, kCalls); });
        benchRow("RegSetValueExA (new value)", batches, [&](int b) { return timeRegSetValue(tag, b, kCalls); });
        benchRow("RegQueryValueExA (hit)", batches, [&](int) { return timeRegQueryValue(registry, true); });
        benchRow("RegQueryValueExA (miss)", batches, [&](int) { return timeRegQueryValue(registry, false); });
        benchRow("RegEnumValueA (per value)", batches,
                 [&](int) { return timeRegEnumValues(registry.values.key(), entries); });
        benchRow("RegEnumKeyExA (per key)", batches,
                 [&](int) { return timeRegEnumKeys(registry.keys.key(), entries); });
        benchRow("RegOpenKeyExA+RegCloseKey", batches, [&](int) { return timeRegOpenClose(registry); });
        benchRow("RegDeleteKeyA", batches, [&](int b) { return timeRegDeleteKey(tag, b, kCalls); });
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kBenchKeyParent);

    const std::string runFolder = benchRunFolder(tag);
    {
        FileFixture files(runFolder, entries);
        benchRow("CreateFileA+WriteFile 4 KiB (new file)", batches, [&](int b) {
            BenchFolder folder(runFolder, "create" + std::to_string(b));
            return timeCreateFiles(folder, 0, kCalls);
        });
        benchRow("CreateFileA+ReadFile 4 KiB", batches, [&](int) { return timeOpenRead(files); });
        benchRow("FindFirstFileA/FindNextFileA (per entry)", batches,
                 [&](int) { return timeListing(files.folder.path(), entries); });
        benchRow("CopyFileA 64 KiB (new target)", batches, [&](int b) { return timeCopy(runFolder, b, kCalls / 4); });
        benchRow("DeleteFileA", batches, [&](int b) { return timeDelete(runFolder, b, kCalls); });
        benchRow("GetFileAttributesA", batches, [&](int) { return timeAttributes(files); });
    }

    benchRegisterClass();
    benchRow("CreateWindowExA+DestroyWindow", batches, [&](int) { return timeCreateDestroyWindow(kCalls / 2); });
    HWND window = benchCreateWindow("layer bench");
    benchRow("PostMessageA+PeekMessageA", batches, [&](int) { return timePostPeek(window, entries); });
    benchRow("SendMessageA", batches, [&](int) { return timeSend(window, entries); });
    benchRow("WM_SETTEXT+GetWindowTextA", batches, [&](int) { return timeSetGetText(window, entries); });
    DestroyWindow(window);
    benchEmptyQueue();
}

// The calls whose cost could grow with the size of their key or folder,
// at each size.
void benchScaling(int batches, const std::vector<int> &sizes)
{
    const std::string tag = benchRandomTag();
    constexpr int kNewFiles = 100;
    benchMakeKeyParent();
    const std::string runFolder = benchRunFolder(tag);
    for (int entries : sizes) {
        const std::string sized = tag + "-" + std::to_string(entries);
        char label[96];
        {
            RegistryFixture registry(sized, entries);
            std::snprintf(label, sizeof label, "RegEnumValueA (per value)\t%d", entries);
            benchRow(label, batches, [&](int) { return timeRegEnumValues(registry.values.key(), entries); });
            std::snprintf(label, sizeof label, "RegEnumKeyExA (per key)\t%d", entries);
            benchRow(label, batches, [&](int) { return timeRegEnumKeys(registry.keys.key(), entries); });
        }
        BenchFolder folder(runFolder, "full" + std::to_string(entries));
        benchFillFolder(folder, 0, entries);
        std::snprintf(label, sizeof label, "FindFirstFileA/FindNextFileA (per entry)\t%d", entries);
        benchRow(label, batches, [&](int) { return timeListing(folder.path(), entries); });
        // Each batch adds its files and deletes them again, so that every
        // batch meets a folder of `entries` files.
        std::snprintf(label, sizeof label, "CreateFileA+WriteFile 4 KiB (in a full folder)\t%d", entries);
        benchRow(label, batches, [&](int) {
            const double cost = timeCreateFiles(folder, entries, kNewFiles);
            for (int i = entries; i < entries + kNewFiles; ++i)
                if (!DeleteFileA(folder.file(i).c_str()))
                    benchFail("DeleteFileA " + folder.file(i));
            return cost;
        });
        // The batches' files are gone already; only the fixture's remain.
        folder.disown();
        for (int i = 0; i < entries; ++i)
            folder.own(folder.file(i));
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kBenchKeyParent);
}

// Makes host file `path` anew holding `bytes`, with the C library alone;
// false on any failure.
bool benchWriteHostFile(const std::string &path, const std::vector<char> &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wx");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The reference of file creation in a full folder: the same files made in
// host folder `root` without the layer, at each size.
void benchHostScaling(const std::string &root, int batches, const std::vector<int> &sizes)
{
    constexpr int kNewFiles = 100;
    const std::vector<char> bytes(kSmallFile, 'x');
    for (int entries : sizes) {
        const std::string folder = root + "/host" + std::to_string(entries) + "-" + benchRandomTag();
        std::filesystem::create_directories(folder);
        auto file = [&](int index) { return folder + "/" + benchName("file", index) + ".dat"; };
        for (int i = 0; i < entries; ++i)
            if (!benchWriteHostFile(file(i), bytes))
                benchFail("making " + file(i));
        char label[96];
        std::snprintf(label, sizeof label, "host fopen(\"wx\")+fwrite 4 KiB (in a full folder)\t%d", entries);
        benchRow(label, batches, [&](int) {
            std::vector<std::string> paths;
            for (int i = entries; i < entries + kNewFiles; ++i)
                paths.push_back(file(i));
            Stopwatch watch;
            watch.start();
            for (const std::string &path : paths)
                if (!benchWriteHostFile(path, bytes))
                    benchFail("making " + path);
            watch.stop();
            for (const std::string &path : paths)
                std::remove(path.c_str());
            return watch.perCall(kNewFiles);
        });
        std::filesystem::remove_all(folder);
    }
}

// A positive number from the command line, or `fallback` when absent.
int benchNumber(int argc, char **argv, int index, int fallback)
{
    if (index >= argc)
        return fallback;
    const int value = std::atoi(argv[index]);
    if (value <= 0) {
        std::fprintf(stderr, "layer_bench: '%s' is not a positive number\n", argv[index]);
        std::exit(2);
    }
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "table";
    // The sizes given from argument `first` on, else the defaults.
    auto sizesFrom = [&](int first) {
        std::vector<int> sizes;
        for (int i = first; i < argc; ++i)
            sizes.push_back(benchNumber(argc, argv, i, 0));
        return sizes.empty() ? std::vector<int>{1000, 20000} : sizes;
    };
    if (mode == "table") {
        benchTable(benchNumber(argc, argv, 2, 7), benchNumber(argc, argv, 3, 1000));
    } else if (mode == "scaling") {
        benchScaling(benchNumber(argc, argv, 2, 7), sizesFrom(3));
    } else if (mode == "host" && argc > 2) {
        benchHostScaling(argv[2], benchNumber(argc, argv, 3, 7), sizesFrom(4));
    } else {
        std::fprintf(stderr, "usage: layer_bench table [batches] [entries]\n"
                             "       layer_bench scaling [batches] [entries...]\n"
                             "       layer_bench host <folder> [batches] [entries...]\n");
        return 2;
    }
    return 0;
}
