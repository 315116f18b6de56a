// textprobe: sends the ANSI bytes where Windows-1252 and Latin-1 differ
// (0x80 to 0x9F, the five that Windows-1252 leaves undefined among them)
// through the Win32 calls that take names and texts, and prints what comes
// back. The same program runs on our layer and, cross-built, under Wine;
// the tests look where a Win32 program cannot (its files on the host's
// disk, its titles on the X server, the layer's trace of its calls), since
// what the calls answer is the conformance suite's. Lines are
// "KIND BYTE ANSWER...", bytes and texts in hex.
//
//   textprobe table C:\FOLDER
//       per byte B: "title B GETWINDOWTEXT WM_GETTEXT" (a window created
//       titled "A" B "B"), "wtitle B GETWINDOWTEXT" (the same title made
//       through CreateWindowExW), "key B ENUMERATED" (a key named B's hex
//       digits, then "A" B "B", under HKEY_LOCAL_MACHINE\Software\textprobe),
//       "value B NAME DATA" (a value named "V" and the key's name), "file B
//       LISTED" (a file named as the key, ".txt", made in FOLDER); and per pair of
//       letters that differ in case only, "keycase L U FOUND" and
//       "filecase L U FOUND" (1: the other case names the same key or file).
//       A failed call prints "KIND B error N" with its last error.
//   textprobe window TEXT-HEX
//       shows a top-level window with that title, prints "ready" and runs
//       until it is killed
//   textprobe box TEXT-HEX
//       shows a message box with that caption and text, until it is killed
#include <windows.h>

#include "high_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kKeyPath[] = "Software\\textprobe";

std::string hexOf(const char *bytes, size_t length)
{
    std::string out;
    char digits[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
        out += digits;
    }
    return out.empty() ? "-" : out;
}

std::string fromHex(const char *hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        char digits[3] = {hex[i], hex[i + 1], 0};
        out += static_cast<char>(std::strtoul(digits, nullptr, 16));
    }
    return out;
}

void printError(const char *kind, unsigned byte)
{
    std::printf("%s %02X error %lu\n", kind, byte, static_cast<unsigned long>(GetLastError()));
}

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerClass()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = probeProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "textprobe";
    RegisterClassA(&windowClass);
}

void probeTitles(unsigned char byte)
{
    char text[64] = {};
    HWND window = CreateWindowExA(0, "textprobe", textSample(byte).c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window)
        return printError("title", byte);
    int length = GetWindowTextA(window, text, sizeof text);
    char sent[64] = {};
    LRESULT sentLength = SendMessageA(window, WM_GETTEXT, sizeof sent, reinterpret_cast<LPARAM>(sent));
    std::printf("title %02X %s %s\n", byte, hexOf(text, static_cast<size_t>(length)).c_str(),
                hexOf(sent, static_cast<size_t>(sentLength)).c_str());
    DestroyWindow(window);

    // WCHAR is char16_t on our layer and wchar_t on Windows: no literal fits both.
    const WCHAR wideClass[] = {'t', 'e', 'x', 't', 'p', 'r', 'o', 'b', 'e', 0};
    const WCHAR wide[] = {'A', static_cast<WCHAR>(kHighByteCodePoints[byte - 0x80]), 'B', 0};
    window = CreateWindowExW(0, wideClass, wide, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (!window)
        return printError("wtitle", byte);
    length = GetWindowTextA(window, text, sizeof text);
    std::printf("wtitle %02X %s\n", byte, hexOf(text, static_cast<size_t>(length)).c_str());
    DestroyWindow(window);
}

// `name` in hex when enumerating the subkeys or values of `parent` gives it
// back byte for byte, else "missing".
std::string enumerated(HKEY parent, bool values, const std::string &wanted)
{
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD size = sizeof name;
        LONG result = values ? RegEnumValueA(parent, index, name, &size, nullptr, nullptr, nullptr, nullptr)
                             : RegEnumKeyExA(parent, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            return "missing";
        if (std::string(name, size) == wanted)
            return hexOf(name, size);
    }
}

void probeRegistry(HKEY root, unsigned char byte)
{
    HKEY key = nullptr;
    std::string name = textSampleName(byte);
    if (RegCreateKeyExA(root, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return printError("key", byte);
    RegCloseKey(key);
    std::printf("key %02X %s\n", byte, enumerated(root, false, name).c_str());

    std::string valueName = "V" + name;
    std::string data = std::string("D") + static_cast<char>(byte);
    if (RegSetValueExA(root, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
        return printError("value", byte);
    char read[64] = {};
    DWORD size = sizeof read;
    DWORD type = 0;
    LONG result = RegQueryValueExA(root, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(read), &size);
    std::printf("value %02X %s %s\n", byte, enumerated(root, true, valueName).c_str(),
                result == ERROR_SUCCESS ? hexOf(read, size).c_str() : "missing");
}

void probeFile(const std::string &folder, unsigned char byte)
{
    std::string path = folder + "\\" + textSampleName(byte) + ".txt";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return printError("file", byte);
    CloseHandle(file);
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return printError("file", byte);
    FindClose(search);
    std::printf("file %02X %s\n", byte, hexOf(found.cFileName, std::strlen(found.cFileName)).c_str());
}

void probeCases(HKEY root, const std::string &folder)
{
    for (const auto &pair : kCasePairs) {
        HKEY key = nullptr;
        std::string lower = textSample(pair[0]), upper = textSample(pair[1]);
        // Made in lower case, looked for in upper case.
        RegCreateKeyExA(root, lower.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
        key = nullptr;
        bool keyFound = RegOpenKeyExA(root, upper.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (keyFound)
            RegCloseKey(key);
        std::printf("keycase %02X %02X %d\n", pair[0], pair[1], keyFound ? 1 : 0);

        std::string path = folder + "\\c" + lower + ".txt";
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        std::string other = folder + "\\c" + upper + ".txt";
        bool fileFound = GetFileAttributesA(other.c_str()) != INVALID_FILE_ATTRIBUTES;
        std::printf("filecase %02X %02X %d\n", pair[0], pair[1], fileFound ? 1 : 0);
    }
}

int runTable(const std::string &folder)
{
    registerClass();
    HKEY root = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) !=
        ERROR_SUCCESS) {
        std::printf("root error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    CreateDirectoryA(folder.c_str(), nullptr);
    for (unsigned byte = 0x80; byte < 0xA0; ++byte) {
        probeTitles(static_cast<unsigned char>(byte));
        probeRegistry(root, static_cast<unsigned char>(byte));
        probeFile(folder, static_cast<unsigned char>(byte));
    }
    probeCases(root, folder);
    RegCloseKey(root);
    return 0;
}

int runWindow(const std::string &title)
{
    registerClass();
    HWND window = CreateWindowExA(0, "textprobe", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window)
        return 1;
    ShowWindow(window, SW_SHOW);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "table") == 0)
        return runTable(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "window") == 0)
        return runWindow(fromHex(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "box") == 0) {
        std::string text = fromHex(argv[2]);
        MessageBoxA(nullptr, text.c_str(), text.c_str(), MB_OK);
        return 0;
    }
    std::fprintf(stderr, "usage: textprobe table C:\\FOLDER | window HEX | box HEX\n");
    return 2;
}
