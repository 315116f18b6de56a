// A second program on our layer, for the cross-process cases:
//   platform_peer post HWND MESSAGE WPARAM LPARAM   posts one message
//   platform_peer receive                           prints its window, then the
//                                                   first application message it gets
//   platform_peer box CAPTION TEXT                  shows a message box, prints the answer
//   platform_peer rects STYLE                       shows a window of that style, prints
//                                                   its handle, window and client rectangles,
//                                                   and ends on the first application message
//   platform_peer text HWND...                      for each window: whether EnumWindows
//                                                   lists it, and its GetWindowTextA in hex
#include <windows.h>

#include "common/queue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

LRESULT CALLBACK peerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

int receive()
{
    WNDCLASSA cls{};
    cls.lpfnWndProc = peerProc;
    cls.lpszClassName = "W32TestPeer";
    if (!RegisterClassA(&cls))
        return 1;
    HWND window = CreateWindowExA(0, "W32TestPeer", "Peer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!window)
        return 1;
    std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message >= WM_USER || msg.message == WM_SYSCOLORCHANGE) {
            std::printf("%lu %u %lu %ld\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(msg.hwnd)),
                        msg.message, static_cast<unsigned long>(msg.wParam), static_cast<long>(msg.lParam));
            return 0;
        }
        DispatchMessageA(&msg);
    }
    return 1;
}

// Shows a window of `style`, reports what this side says its rectangles are.
int rects(DWORD style)
{
    WNDCLASSA cls{};
    cls.lpfnWndProc = peerProc;
    cls.lpszClassName = "W32TestPeer";
    if (!RegisterClassA(&cls))
        return 1;
    HWND window =
        CreateWindowExA(0, "W32TestPeer", "Peer", style, 70, 60, 300, 200, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, SW_SHOWNORMAL);
    testcommon::dispatchQueued();
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    std::printf("%lu %ld %ld %ld %ld %ld %ld\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
                static_cast<long>(outer.left), static_cast<long>(outer.top), static_cast<long>(outer.right),
                static_cast<long>(outer.bottom), static_cast<long>(client.right), static_cast<long>(client.bottom));
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message >= WM_USER)
            return 0;
        DispatchMessageA(&msg);
    }
    return 1;
}

// The listing and titles of other processes' windows, as this process sees them.
int text(int count, char **ids)
{
    std::vector<HWND> listed;
    EnumWindows(
        [](HWND window, LPARAM param) {
            reinterpret_cast<std::vector<HWND> *>(param)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listed));
    for (int i = 0; i < count; ++i) {
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(ids[i], nullptr, 0)));
        char title[64] = {};
        int length = GetWindowTextA(window, title, sizeof title);
        std::printf("%d", std::find(listed.begin(), listed.end(), window) != listed.end() ? 1 : 0);
        for (int k = 0; k < length; ++k)
            std::printf(" %02x", static_cast<unsigned char>(title[k]));
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::strcmp(argv[1], "post") == 0) {
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(argv[2], nullptr, 0)));
        BOOL ok = PostMessageA(window, static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)),
                               static_cast<WPARAM>(std::strtoul(argv[4], nullptr, 0)),
                               static_cast<LPARAM>(std::strtol(argv[5], nullptr, 0)));
        return ok ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "receive") == 0)
        return receive();
    if (argc == 4 && std::strcmp(argv[1], "box") == 0) {
        std::printf("%d\n", MessageBoxA(nullptr, argv[3], argv[2], MB_OK));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "fail") == 0) {
        // A refused call of each channel, for the form of their traced results.
        HWND stale = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7654321));
        PostMessageA(stale, WM_USER, 0, 0);
        DestroyWindow(stale);
        DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x7654321)));
        DeleteFileA("C:\\no such folder\\no such file");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "rects") == 0)
        return rects(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0)));
    if (argc >= 3 && std::strcmp(argv[1], "text") == 0)
        return text(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: platform_peer post|receive|box|fail|rects|text ...\n");
    return 2;
}
