// insthost: stands in for the product's installer. Loads a library by file
// name with LoadLibraryA, finds an export with GetProcAddress and calls it with
// five arguments, the way the installer calls its support library, then prints
// the result as a number. One source for both builds: on Linux the library is
// a shared object loaded through our layer, on Windows a DLL.
//
//   insthost [options] LIBRARY EXPORT
//     --window          create and show a window of our own (class
//                       "InstallerHost", title "Kestrune Setup") and pass its
//                       handle as argument 1; its handle is printed first as
//                       "window N"
//     --arg1 N          argument 1 as a number (a window handle)
//     --arg2 N, --arg3 N, --arg5 N
//                       the arguments the exports ignore (default 0)
//     --arg4 TEXT       argument 4: the address of TEXT (a target folder)
//     --arg4-number N   argument 4 as a number
//     --byte            the export answers a one-byte boolean: print only the
//                       low byte of the result, as the installer reads it
//     --announce        print "calling EXPORT" just before the call (tests
//                       tell from it whether the call was made)
//
// The result is the last line of standard output. Exit codes: 0 the call was
// made, 2 bad usage, 3 the library did not load (or the window could not be
// made), 4 no such export.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The shape of every export the installer calls: five 32-bit arguments pushed
// right to left, removed by the callee (stdcall), one result.
using Export = LONG_PTR(WINAPI *)(LPARAM, LPARAM, LPARAM, LPARAM, LPARAM);

struct HostOptions {
    const char *library = nullptr;
    const char *exportName = nullptr;
    bool window = false;
    bool byteResult = false;
    bool announce = false;
    LPARAM args[5] = {0, 0, 0, 0, 0};
    std::string arg4Text;
    bool arg4IsText = false;
};

// The command line's form, on standard error.
void hostUsage()
{
    std::fprintf(stderr, "usage: insthost [--window] [--arg1 N] [--arg2 N] [--arg3 N]\n"
                         "                [--arg4 TEXT | --arg4-number N] [--arg5 N] [--byte] [--announce]\n"
                         "                LIBRARY EXPORT\n");
}

// A whole number in decimal or 0x-hexadecimal; false for anything else.
bool hostParseNumber(const char *text, LPARAM &value)
{
    char *end = nullptr;
    errno = 0;
    unsigned long long number = std::strtoull(text, &end, 0);
    if (!*text || *end || errno != 0)
        return false;
    value = static_cast<LPARAM>(number);
    return true;
}

// Reads the command line into `options`; false on anything it does not know.
bool hostParseOptions(int argc, char **argv, HostOptions &options)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "--window") {
            options.window = true;
        } else if (option == "--byte") {
            options.byteResult = true;
        } else if (option == "--announce") {
            options.announce = true;
        } else if (option == "--arg4" && hasValue) {
            options.arg4Text = argv[++i];
            options.arg4IsText = true;
        } else if (option == "--arg4-number" && hasValue) {
            options.arg4IsText = false;
            if (!hostParseNumber(argv[++i], options.args[3]))
                return false;
        } else if (option.size() == 6 && option.compare(0, 5, "--arg") == 0 && hasValue && option[5] >= '1' &&
                   option[5] <= '5' && option[5] != '4') {
            if (!hostParseNumber(argv[++i], options.args[option[5] - '1']))
                return false;
        } else if (option.compare(0, 2, "--") == 0) {
            return false;
        } else if (positional == 0) {
            options.library = argv[i];
            ++positional;
        } else if (positional == 1) {
            options.exportName = argv[i];
            ++positional;
        } else {
            return false;
        }
    }
    return positional == 2;
}

// The installer window's procedure: nothing of its own.
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Hands the messages waiting for our window to it (showing it sends some).
void hostPumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The installer's own window, shown as an installer shows its wizard.
HWND hostCreateWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "InstallerHost";
    if (!RegisterClassA(&windowClass))
        return nullptr;
    HWND window = CreateWindowExA(0, "InstallerHost", "Kestrune Setup", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 480, 360, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window) {
        ShowWindow(window, SW_SHOWNORMAL);
        hostPumpMessages(); // paints it, too
    }
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    HostOptions options;
    if (!hostParseOptions(argc, argv, options)) {
        hostUsage();
        return 2;
    }

    HMODULE library = LoadLibraryA(options.library);
    if (!library) {
        std::fprintf(stderr, "insthost: cannot load %s: error %lu\n", options.library,
                     static_cast<unsigned long>(GetLastError()));
        return 3;
    }
    auto entry = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(library, options.exportName)));
    if (!entry) {
        std::fprintf(stderr, "insthost: %s has no export %s\n", options.library, options.exportName);
        FreeLibrary(library);
        return 4;
    }

    HWND window = nullptr;
    if (options.window) {
        window = hostCreateWindow();
        if (!window) {
            std::fprintf(stderr, "insthost: cannot create the installer's window\n");
            FreeLibrary(library);
            return 3;
        }
        options.args[0] = reinterpret_cast<LPARAM>(window);
        std::printf("window %lu\n", static_cast<unsigned long>(options.args[0]));
        std::fflush(stdout);
    }
    if (options.arg4IsText)
        options.args[3] = reinterpret_cast<LPARAM>(options.arg4Text.c_str());

    if (options.announce) {
        std::printf("calling %s\n", options.exportName);
        std::fflush(stdout);
    }
    LONG_PTR result = entry(options.args[0], options.args[1], options.args[2], options.args[3], options.args[4]);
    if (options.byteResult)
        std::printf("%u\n", static_cast<unsigned>(result & 0xFF));
    else
        std::printf("%ld\n", static_cast<long>(static_cast<LONG>(result)));
    std::fflush(stdout);

    if (window) {
        DestroyWindow(window);
        hostPumpMessages();
    }
    FreeLibrary(library);
    return 0;
}
