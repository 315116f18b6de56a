// Window titles through the layer's one text model: ANSI (Windows-1252) in
// the A calls, UTF-8 on the X server. Every byte where Windows-1252 differs
// from Latin-1, the undefined ones included, must stand on the server as
// its Unicode character and come back the same to another process. (That
// WM_GETTEXT and GetWindowTextA give each back is in
// tests/conformance/window_test.cpp.)
#include "support.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

using namespace plattest;

namespace {

// The UTF-8 of each byte 0x80..0x9F as Windows-1252 reads it; the five it
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// control of the same value.
const char *const kUtf8[32] = {
    "\xE2\x82\xAC", "\xC2\x81",     "\xE2\x80\x9A", "\xC6\x92",     "\xE2\x80\x9E", "\xE2\x80\xA6", "\xE2\x80\xA0",
    "\xE2\x80\xA1", "\xCB\x86",     "\xE2\x80\xB0", "\xC5\xA0",     "\xE2\x80\xB9", "\xC5\x92",     "\xC2\x8D",
    "\xC5\xBD",     "\xC2\x8F",     "\xC2\x90",     "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D",
    "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94", "\xCB\x9C",     "\xE2\x84\xA2", "\xC5\xA1",     "\xE2\x80\xBA",
    "\xC5\x93",     "\xC2\x9D",     "\xC5\xBE",     "\xC5\xB8",
};

// A title of one case: "A", the byte, "B".
std::string titleWith(unsigned char byte)
{
    return std::string("A") + static_cast<char>(byte) + "B";
}

// How the peer prints a title it read: listed flag, then the bytes in hex.
std::string peerLine(const std::string &title)
{
    std::string line = "1";
    for (unsigned char c : title) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", c);
        line += hex;
    }
    return line;
}

// The _NET_WM_NAME of a window, read by a client of its own.
std::string netWmName(Display *display, HWND window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, static_cast<Window>(reinterpret_cast<uintptr_t>(window)),
                           XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data)
        value.assign(reinterpret_cast<char *>(data), count);
    if (data)
        XFree(data);
    return value;
}

class WindowTextTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowTextTest, HighAnsiBytesSurviveEveryPath)
{
    bool throughSetText = GetParam();
    std::vector<HWND> windows;
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        std::string title = titleWith(static_cast<unsigned char>(byte));
        HWND window = create(100, 50, 200, 100, throughSetText ? "Before" : title.c_str());
        ASSERT_NE(window, nullptr);
        if (throughSetText) {
            ASSERT_TRUE(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str())));
        }
        windows.push_back(window);
    }
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    std::vector<std::string> args{"text"};
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        HWND window = windows[static_cast<size_t>(byte - 0x80)];
        SCOPED_TRACE(byte);
        EXPECT_EQ(netWmName(other, window), std::string("A") + kUtf8[byte - 0x80] + "B");
        args.push_back(std::to_string(reinterpret_cast<uintptr_t>(window)));
    }
    XCloseDisplay(other);

    // Another process lists the windows and reads the same titles.
    Peer peer(args);
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(peer.line(), peerLine(titleWith(static_cast<unsigned char>(byte))));
    }
    EXPECT_EQ(peer.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowTextTest, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "SetText" : "Creation"); });

} // namespace
