// A second program on our layer, for the cross-process cases:
//   platform_peer post HWND MESSAGE WPARAM LPARAM   posts one message
//   platform_peer receive                           prints its window, then the
//                                                   first application message it gets
//   platform_peer box CAPTION TEXT                  shows a message box, prints the answer
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    HWND window = CreateWindowExA(0, "W32TestPeer", "Peer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message >= WM_USER || msg.message == WM_SYSCOLORCHANGE) {
            std::printf("%lu %u %lu %ld\n",
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(msg.hwnd)),
                        msg.message, static_cast<unsigned long>(msg.wParam),
                        static_cast<long>(msg.lParam));
            return 0;
        }
        DispatchMessageA(&msg);
    }
    return 1;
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
    std::fprintf(stderr, "usage: platform_peer post|receive|box ...\n");
    return 2;
}
