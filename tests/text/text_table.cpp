// The outside looks at what the probe made, and what they must find.
#include "text_table.h"

#include "textprobe/high_bytes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace texttable {
namespace {

// Each byte becomes two uppercase hex digits with no separator, so "A\x80" gives "4180". Looping
// over unsigned char matters: a signed 0x80 would print as a negative value's hex and be cut short
// by the four-byte buffer.
std::string hexLine(const std::string &bytes)
{
    std::string out;
    char digits[4];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        out += digits;
    }
    return out;
}

// The _NET_WM_NAME of an X window, empty when it has none.
std::string netWmName(Display *display, Window window)
{
    // Asks for up to 4096 32-bit units of UTF8_STRING data. Text is copied only when the call
    // succeeds with 8-bit data, so a missing or differently typed property yields an empty string.
    Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char *>(data), count);
    // The returned data is freed whether or not it was used.
    if (data)
        XFree(data);
    return text;
}

// The root's children and their children: clients, framed or not.
std::vector<Window> topLevelCandidates(Display *display)
{
    // Goes two levels down because a reparenting window manager places the client inside a frame.
    // A failed root query gives an empty list. A failed child query keeps the child but skips its
    // children.
    std::vector<Window> out;
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count))
        return out;
    for (unsigned i = 0; i < count; ++i) {
        out.push_back(children[i]);
        Window *inner = nullptr;
        unsigned innerCount = 0;
        if (XQueryTree(display, children[i], &rootReturn, &parent, &inner, &innerCount)) {
            out.insert(out.end(), inner, inner + innerCount);
            if (inner)
                XFree(inner);
        }
    }
    if (children)
        XFree(children);
    return out;
}

} // namespace

// Bytes 0x80 to 0x9F are looked up in kHighByteCodePoints at index c - 0x80. Every other byte is
// taken as the same code point. Encoding uses one, two or three bytes by size, so 0xE9 gives 0xC3
// (0xC0|3) then 0xA9 (0x80|0x29), and 0x800 gives E0 A0 80.
std::string utf8Of(const std::string &ansi)
{
    std::string out;
    for (unsigned char c : ansi) {
        unsigned code = c >= 0x80 && c < 0xA0 ? kHighByteCodePoints[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// 11 prefix bytes, the 32 bytes 0x80 to 0x9F, then "B": 44 bytes.
std::string allBytesText()
{
    std::string text = "textprobe A";
    for (unsigned byte = 0x80; byte < 0xA0; ++byte)
        text += static_cast<char>(byte);
    return text + "B";
}

std::string hexOf(const std::string &bytes)
{
    return hexLine(bytes);
}

// One name per byte, plus one "c"-prefixed name per case pair, each converted after ".txt" is
// added. Sorting matches diskNames, so directory order never affects the comparison.
std::vector<std::string> expectedDiskNames()
{
    std::vector<std::string> names;
    for (unsigned byte = 0x80; byte < 0xA0; ++byte)
        names.push_back(utf8Of(textSampleName(static_cast<unsigned char>(byte)) + ".txt"));
    for (const auto &pair : kCasePairs)
        names.push_back(utf8Of("c" + textSample(pair[0]) + ".txt"));
    std::sort(names.begin(), names.end());
    return names;
}

// The error_code overload turns a missing or unreadable folder into an empty list instead of an
// exception, so the test fails with a readable difference.
std::vector<std::string> diskNames(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Opens its own display connection, which unique_ptr closes on every return. Scans poll every 100
// ms. The deadline is checked only after a full scan, so even zero seconds scans once. `seen` is
// reset per scan, so it holds only the last scan's non-empty names, in hex.
bool waitForWindowNamed(const std::string &utf8, double seconds, std::string &seen)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        seen = "(no display)";
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        seen.clear();
        for (Window window : topLevelCandidates(display.get())) {
            std::string name = netWmName(display.get(), window);
            if (name == utf8)
                return true;
            if (!name.empty())
                seen += "[" + hexLine(name) + "] ";
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// What it prints is of no interest: the test looks at the display.
static testcommon::ChildOptions quietOutput()
{
    // Standard error stays visible so the probe's own failures show up in the test log.
    testcommon::ChildOptions options;
    options.out = testcommon::Stream::Discard;
    options.err = testcommon::Stream::Inherit;
    return options;
}

Background::Background(const std::vector<std::string> &argv) : child_(argv, quietOutput())
{
}

} // namespace texttable
