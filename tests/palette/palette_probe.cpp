// A second program on the display for the palette tests: runs one command
// through the layer and prints its result on standard output.
//   palette_probe use <1|2>        SetSystemPaletteUse, after a line on stdin
//   palette_probe hold <1|2>       the same, then prints its window and stays
//                                  until its standard input ends or a line
//                                  comes: a program that lives on with the
//                                  static-colour use it chose
//   palette_probe getcolor <i>     GetSysColor, in hex
//   palette_probe setcolor <i> <c> SetSysColors of one element
//   palette_probe format           colour bits, pixel type and flags of format 1
//   palette_probe realize          realizes 30 new colours in the foreground;
//                                  prints its window and the count
#include <w32test.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND g_window = nullptr;

// A window of the probe's own and its device context.
HDC probeDC()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "paletteProbe";
    RegisterClassA(&wc);
    g_window = CreateWindowExA(0, "paletteProbe", "palette probe", WS_OVERLAPPEDWINDOW, 0, 0, 32, 32, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    return g_window ? GetDC(g_window) : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string command = argv[1];
    if ((command == "use" || command == "hold") && argc == 3) {
        HDC dc = probeDC();
        // Wait for the go, so that several probes ask at nearly the same time.
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 3;
        std::printf("%u\n", SetSystemPaletteUse(dc, static_cast<UINT>(std::atoi(argv[2]))));
        if (command == "use")
            return 0;
        std::printf("window=%lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(g_window)));
        std::fflush(stdout);
        // A line or the end of the input: either ends it, giving nothing back.
        if (std::fgets(line, sizeof line, stdin) == nullptr)
            return 0;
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
        std::printf("%d %d %lX\n", pfd.cColorBits, pfd.iPixelType, static_cast<unsigned long>(pfd.dwFlags));
        return 0;
    }
    if (command == "realize") {
        HDC dc = probeDC();
        struct {
            WORD version, count;
            PALETTEENTRY entries[30];
        } record = {0x300, 30, {}};
        for (int i = 0; i < 30; ++i)
            record.entries[i] = PALETTEENTRY{static_cast<BYTE>(i), 77, 77, PC_NOCOLLAPSE};
        HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE *>(&record));
        if (!dc || !palette || !SelectPalette(dc, palette, FALSE))
            return 4;
        std::printf("window=%lu count=%u\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(g_window)),
                    RealizePalette(dc));
        return 0;
    }
    return 2;
}
