// A second program on the display for the palette tests: runs one command
// through the layer and prints its result on standard output.
//   palette_probe use <1|2>        SetSystemPaletteUse, after a line on stdin
//   palette_probe getcolor <i>     GetSysColor, in hex
//   palette_probe setcolor <i> <c> SetSysColors of one element
//   palette_probe format           colour bits, pixel type and flags of format 1
#include <w32test.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A window of the probe's own and its device context.
HDC probeDC()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "paletteProbe";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "paletteProbe", "palette probe", WS_OVERLAPPEDWINDOW, 0, 0, 32,
                                  32, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return window ? GetDC(window) : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string command = argv[1];
    if (command == "use" && argc == 3) {
        HDC dc = probeDC();
        // Wait for the go, so that several probes ask at nearly the same time.
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 3;
        std::printf("%u\n", SetSystemPaletteUse(dc, static_cast<UINT>(std::atoi(argv[2]))));
        return 0;
    }
    if (command == "getcolor" && argc == 3) {
        std::printf("%08X\n", static_cast<unsigned>(GetSysColor(std::atoi(argv[2]))));
        return 0;
    }
    if (command == "setcolor" && argc == 4) {
        INT element = std::atoi(argv[2]);
        COLORREF color = static_cast<COLORREF>(std::strtoul(argv[3], nullptr, 16));
        std::printf("%d\n", SetSysColors(1, &element, &color));
        return 0;
    }
    if (command == "format") {
        HDC dc = probeDC();
        PIXELFORMATDESCRIPTOR pfd = {};
        if (!dc || DescribePixelFormat(dc, 1, sizeof pfd, &pfd) <= 0)
            return 4;
        std::printf("%d %d %lX\n", pfd.cColorBits, pfd.iPixelType,
                    static_cast<unsigned long>(pfd.dwFlags));
        return 0;
    }
    return 2;
}
