// winprobe.exe: looks at a Win32 system from inside, for tests that drive
// Win32 programs from outside (under Wine). Every answer is one line on
// standard output; texts are escaped (\n, \t, \\, \xHH for other bytes).
//
//   winprobe box MILLISECONDS
//       waits at most that long for a visible message box (a top-level dialog)
//       and prints "caption TEXT", "text TEXT", "owner N" (0: none), "icon
//       NAME" (hand, question, exclamation, asterisk; none when the box shows
//       no icon; other for an icon that is none of the system's), and
//       "button X Y": the screen position of the middle of its OK button, for
//       the test to press as a user would; "none" when none came
//   winprobe window TITLE SECONDS [hidden]
//       shows a top-level window titled TITLE (or makes it without showing
//       it), prints "window N" and keeps it until it is closed or SECONDS
//       have passed
//   winprobe reg ITEM...
//       ITEM "key:PATH" prints "key PATH 1" or "key PATH 0" (HKEY_LOCAL_MACHINE);
//       ITEM "value:PATH|NAME" prints "value PATH|NAME TYPE HEXBYTES", or
//       "value PATH|NAME none" when the key or the value is missing
//   winprobe set PATH|NAME TEXT [unterminated]
//       writes TEXT as the REG_SZ value NAME of the key PATH under
//       HKEY_LOCAL_MACHINE (made when missing), with its terminator or
//       without it, as RegSetValueExA stores what it is given; prints "set 1"
//       or "set 0"
//   winprobe short PATH
//       prints "short TEXT" (GetShortPathNameA's answer) or "short-failed"
//   winprobe where TITLE
//       prints "client X Y WIDTH HEIGHT": the screen rectangle of the client
//       area of the top-level window titled TITLE, or "none"
//   winprobe fileversion PATH
//       prints "fixed FILEVERSION PRODUCTVERSION" (a.b.c.d each) and
//       "string NAME VALUE" for the file's FileDescription, InternalName,
//       OriginalFilename and ProductName, as Windows reads its version
//       resource; "none" when it has none
//   winprobe system
//       prints "sysdir TEXT" and "version N" (GetVersion's word in hex)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A text on one line: line breaks, tabs, backslashes and other bytes escaped.
std::string probeEscape(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A window's text (a top-level window's title).
std::string probeWindowText(HWND window)
{
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The name of a window's class.
std::string probeClassName(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Finds a visible top-level dialog (the message box's window class).
BOOL CALLBACK probeFindDialog(HWND window, LPARAM found)
{
    if (IsWindowVisible(window) && probeClassName(window) == "#32770") {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

struct BoxParts {
    std::string text; // the longest static text: the message
    HWND okButton = nullptr;
    HWND icon = nullptr; // the icon control, when it shows an icon
};

// Collects the message text and the OK button among the box's children.
BOOL CALLBACK probeBoxPart(HWND child, LPARAM partsAddress)
{
    BoxParts &parts = *reinterpret_cast<BoxParts *>(partsAddress);
    std::string name = probeClassName(child);
    std::string text = probeWindowText(child);
    bool isIcon = (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    if (name == "Static" && !isIcon && text.size() > parts.text.size())
        parts.text = text;
    // A box without an icon keeps its icon control hidden or empty.
    if (name == "Static" && isIcon && IsWindowVisible(child))
        if (SendMessageA(child, STM_GETICON, 0, 0))
            parts.icon = child;
    if (name == "Button" && GetDlgCtrlID(child) == IDOK)
        parts.okButton = child;
    return TRUE;
}

// The pixels of a rectangle of a device context, rows from the top.
std::vector<COLORREF> probePixels(HDC dc, int width, int height)
{
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    return pixels;
}

// The name of the system icon a box shows (`control`: its icon control, null
// when the box shows none). The icon's handle belongs to the box's process,
// so the icon is told by what the user sees: the control's pixels on the
// screen against each system icon (LoadIconA) drawn on the same background,
// the closest of them when nearly every pixel agrees.
const char *probeIconName(HWND control)
{
    if (!control)
        return "none";
    RECT rect;
    GetWindowRect(control, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return "none";
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    std::vector<COLORREF> shown = probePixels(memory, width, height);
    COLORREF background = shown.front(); // the corner: the box's face
    const struct {
        LPCSTR id;
        const char *name;
    } kIcons[] = {
        {IDI_HAND, "hand"}, {IDI_QUESTION, "question"}, {IDI_EXCLAMATION, "exclamation"}, {IDI_ASTERISK, "asterisk"}};
    const char *best = "other";
    size_t bestMatches = 0;
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, width, height};
    for (const auto &known : kIcons) {
        FillRect(memory, &all, brush);
        DrawIconEx(memory, (width - GetSystemMetrics(SM_CXICON)) / 2, (height - GetSystemMetrics(SM_CYICON)) / 2,
                   LoadIconA(nullptr, known.id), 0, 0, 0, nullptr, DI_NORMAL);
        std::vector<COLORREF> drawn = probePixels(memory, width, height);
        size_t matches = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            matches += drawn[i] == shown[i];
        if (matches > bestMatches) {
            bestMatches = matches;
            best = known.name;
        }
    }
    DeleteObject(brush);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bestMatches * 10 >= shown.size() * 9 ? best : "other";
}

// Waits for a message box and prints what a user sees of it and where its
// OK button is.
int probeBox(DWORD milliseconds)
{
    HWND box = nullptr;
    DWORD start = GetTickCount();
    while (!box) {
        EnumWindows(probeFindDialog, reinterpret_cast<LPARAM>(&box));
        if (box)
            break;
        if (GetTickCount() - start > milliseconds) {
            std::printf("none\n");
            return 1;
        }
        Sleep(50);
    }
    // The box is visible before its last child is laid out: let it settle.
    Sleep(200);
    BoxParts parts;
    EnumChildWindows(box, probeBoxPart, reinterpret_cast<LPARAM>(&parts));
    std::printf("caption %s\n", probeEscape(probeWindowText(box)).c_str());
    std::printf("text %s\n", probeEscape(parts.text).c_str());
    std::printf("owner %lu\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetWindow(box, GW_OWNER))));
    std::printf("icon %s\n", probeIconName(parts.icon));
    if (parts.okButton) {
        RECT rect;
        GetWindowRect(parts.okButton, &rect);
        std::printf("button %ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    return 0;
}

// The shown window's procedure: the program ends with its window.
LRESULT CALLBACK probeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Shows a titled top-level window, as another program on the desktop would.
int probeShowWindow(const char *title, UINT seconds, bool hidden)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = probeWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "WinProbeWindow";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "WinProbeWindow", title, WS_OVERLAPPEDWINDOW, 40, 40, 240, 120, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (!window)
        return 1;
    if (!hidden)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    std::printf("window %lu\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
    std::fflush(stdout);
    // A guard: the window never outlives its test by much.
    SetTimer(window, 1, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) {
            DestroyWindow(window);
            continue;
        }
        DispatchMessageA(&msg);
    }
    return 0;
}

// Prints whether a key under HKEY_LOCAL_MACHINE opens.
void probeKey(const std::string &path)
{
    HKEY key = nullptr;
    bool open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
    if (open)
        RegCloseKey(key);
    std::printf("key %s %d\n", probeEscape(path).c_str(), open ? 1 : 0);
}

// Prints a value's type and bytes exactly as stored.
void probeValue(const std::string &item)
{
    size_t bar = item.find('|');
    std::string path = item.substr(0, bar);
    std::string name = bar == std::string::npos ? std::string() : item.substr(bar + 1);
    std::printf("value %s ", probeEscape(item).c_str());
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        std::printf("none\n");
        return;
    }
    DWORD type = 0, size = 0;
    std::string data;
    LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data.resize(size);
        status = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&data[0]), &size);
        data.resize(size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        std::printf("none\n");
        return;
    }
    std::printf("%lu ", static_cast<unsigned long>(type));
    for (unsigned char c : data)
        std::printf("%02X", c);
    std::printf("\n");
}

// Writes a text value with RegSetValueExA, terminated or not.
int probeSetValue(const std::string &item, const std::string &text, bool terminated)
{
    size_t bar = item.find('|');
    std::string path = item.substr(0, bar);
    std::string name = bar == std::string::npos ? std::string() : item.substr(bar + 1);
    HKEY key = nullptr;
    bool ok = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
              ERROR_SUCCESS;
    if (ok) {
        ok = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                            static_cast<DWORD>(text.size() + (terminated ? 1 : 0))) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    std::printf("set %d\n", ok ? 1 : 0);
    return ok ? 0 : 1;
}

// Prints the file's version resource as the system's version API reads it.
int probeFileVersion(const char *path)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::string data(size, '\0');
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoA(path, 0, size, &data[0]) ||
        !VerQueryValueA(&data[0], "\\", reinterpret_cast<void **>(&fixed), &length) || !fixed) {
        std::printf("none\n");
        return 1;
    }
    std::printf("fixed %u.%u.%u.%u %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                unsigned{LOWORD(fixed->dwFileVersionLS)}, unsigned{HIWORD(fixed->dwProductVersionMS)},
                unsigned{LOWORD(fixed->dwProductVersionMS)}, unsigned{HIWORD(fixed->dwProductVersionLS)},
                unsigned{LOWORD(fixed->dwProductVersionLS)});
    WORD *translation = nullptr;
    if (!VerQueryValueA(&data[0], "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length) ||
        length < 4)
        return 1;
    for (const char *name : {"FileDescription", "InternalName", "OriginalFilename", "ProductName"}) {
        char query[128];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
        char *value = nullptr;
        if (VerQueryValueA(&data[0], query, reinterpret_cast<void **>(&value), &length) && value)
            std::printf("string %s %s\n", name, probeEscape(value).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "box" && argc == 3)
        return probeBox(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    if (command == "window" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "hidden") == 0)))
        return probeShowWindow(argv[2], static_cast<UINT>(std::strtoul(argv[3], nullptr, 10)), argc == 5);
    if (command == "reg") {
        for (int i = 2; i < argc; ++i) {
            std::string item = argv[i];
            if (item.compare(0, 4, "key:") == 0)
                probeKey(item.substr(4));
            else if (item.compare(0, 6, "value:") == 0)
                probeValue(item.substr(6));
        }
        return 0;
    }
    if (command == "set" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "unterminated") == 0)))
        return probeSetValue(argv[2], argv[3], argc == 4);
    if (command == "short" && argc == 3) {
        char buffer[2048];
        DWORD length = GetShortPathNameA(argv[2], buffer, sizeof buffer);
        if (length == 0 || length >= sizeof buffer)
            std::printf("short-failed\n");
        else
            std::printf("short %s\n", probeEscape(buffer).c_str());
        return 0;
    }
    if (command == "where" && argc == 3) {
        HWND window = FindWindowA(nullptr, argv[2]);
        RECT client{};
        POINT origin{0, 0};
        if (!window || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) {
            std::printf("none\n");
            return 1;
        }
        std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
        return 0;
    }
    if (command == "fileversion" && argc == 3)
        return probeFileVersion(argv[2]);
    if (command == "system") {
        char folder[MAX_PATH] = {};
        GetSystemDirectoryA(folder, sizeof folder);
        std::printf("sysdir %s\n", probeEscape(folder).c_str());
        std::printf("version %08lX\n", static_cast<unsigned long>(GetVersion()));
        return 0;
    }
    std::fprintf(stderr, "usage: winprobe box MS | window TITLE SECONDS [hidden] | reg ITEM... | set PATH|NAME TEXT "
                         "[unterminated] | short PATH | where TITLE | fileversion PATH | system\n");
    return 2;
}
