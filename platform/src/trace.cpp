// Trace channels: W32_DEBUG parsed once, one line per event on standard error.
#include "trace.h"

#include "diagnostic.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Pairs a W32_DEBUG item name with the channel bits it switches; one entry may carry several bits.
struct PlatChannelName {
    const char *name;
    unsigned bits;
};

// Searched by name when W32_DEBUG is parsed and by exact bits when a trace line names its channel;
// the "all" entry matches no single channel, so it never names one.
constexpr PlatChannelName kChannels[] = {
    {"msg", PLAT_TRACE_MSG},
    {"win", PLAT_TRACE_WIN},
    {"reg", PLAT_TRACE_REG},
    {"file", PLAT_TRACE_FILE},
    {"gdi", PLAT_TRACE_GDI},
    {"all", PLAT_TRACE_MSG | PLAT_TRACE_WIN | PLAT_TRACE_REG | PLAT_TRACE_FILE | PLAT_TRACE_GDI},
};

// The channel bits of one W32_DEBUG item ("+reg", "-msg", "all"); unknown
// names are ignored, as a misspelt channel must not stop the program.
unsigned platChannelBits(const char *item, size_t length)
{
    // The length is compared first, so "re" and "regx" both miss "reg" instead of matching it as a
    // prefix.
    for (const PlatChannelName &channel : kChannels) {
        if (std::strlen(channel.name) == length && std::strncmp(channel.name, item, length) == 0)
            return channel.bits;
    }
    // Zero bits leave the mask unchanged, whether the item began with '+' or '-'.
    return 0;
}

// The channels W32_DEBUG asks for.
unsigned platReadTraceMask()
{
    // Without the variable the mask stays 0 and every channel is off.
    const char *spec = std::getenv("W32_DEBUG");
    unsigned mask = 0;
    // Items apply left to right, so later ones win: "all,-msg" keeps every channel but msg, while
    // "-msg,all" keeps all of them.
    while (spec && *spec) {
        size_t length = std::strcspn(spec, ",");
        bool off = *spec == '-';
        // Only a leading '-' clears bits; a bare name sets them as "+" does. skip is 1 only for a
        // '+' or '-', never a comma, so length is at least 1 then and length - skip cannot wrap;
        // an empty item as in ",," has length 0 and matches nothing.
        size_t skip = (*spec == '+' || *spec == '-') ? 1 : 0;
        unsigned bits = platChannelBits(spec + skip, length - skip);
        mask = off ? mask & ~bits : mask | bits;
        // Steps past the item and its comma; at the end of the string it stops on the terminator,
        // which ends the loop, also after a trailing comma.
        spec += length + (spec[length] ? 1 : 0);
    }
    return mask;
}

// The moment the layer was loaded: trace times count from there.
const timespec s_start = [] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}();

// Matches exact bits; a combination of channels that no table entry holds prints as "?".
const char *platChannelName(PlatTraceChannel channel)
{
    for (const PlatChannelName &entry : kChannels) {
        if (entry.bits == channel)
            return entry.name;
    }
    return "?";
}

// Appends one character of a quoted literal, escaped where needed.
void platAppendEscaped(std::string &out, unsigned code)
{
    char buffer[12];
    if (code == '"' || code == '\\') {
        out += '\\';
        out += static_cast<char>(code);
    } else if (code >= 0x20 && code < 0x7F) {
        out += static_cast<char>(code);
    } else {
        std::snprintf(buffer, sizeof buffer, code < 0x100 ? "\\x%02X" : "\\u%04X", code);
        out += buffer;
    }
}

} // namespace

// Const and set during static initialization, so changing W32_DEBUG after start has no effect.
const unsigned platTraceMask = platReadTraceMask();

void platTracePrint(PlatTraceChannel channel, const char *format, ...)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // A negative nanosecond difference is absorbed by the division: 2 s 100 ns against a start of
    // 1 s 900000000 ns gives 1 - 0.8999999 = 0.1000001.
    double seconds =
        static_cast<double>(now.tv_sec - s_start.tv_sec) + static_cast<double>(now.tv_nsec - s_start.tv_nsec) / 1e9;
    char line[1024];
    int head = std::snprintf(line, sizeof line, "w32:%d:%.6f:%s: ", static_cast<int>(getpid()), seconds,
                             platChannelName(channel));
    va_list args;
    va_start(args, format);
    // The body gets one byte less than the rest of the buffer, leaving room for the newline.
    int body = std::vsnprintf(line + head, sizeof line - static_cast<size_t>(head) - 1, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so it is clamped to what was written: head 30 with
    // a 2000-byte body gives 30 + 992 = 1022, the newline goes at index 1022 and 1023 bytes are
    // written; a negative result counts as an empty body.
    size_t length =
        static_cast<size_t>(head) + std::min(static_cast<size_t>(body < 0 ? 0 : body), sizeof line - head - 2);
    // The newline overwrites the terminator, so from here on only length bounds the line.
    line[length++] = '\n';
    // One write per line, so that the lines of several processes sharing the
    // terminal never interleave.
    platWriteDiagnostic(line, length);
}

// Works byte by byte, so a multibyte character shows as several \xHH escapes and an embedded NUL
// as \x00.
std::string platTraceText(std::string_view text)
{
    std::string out = "\"";
    for (char c : text)
        platAppendEscaped(out, static_cast<unsigned char>(c));
    return out + "\"";
}

// The unquoted NULL stays distinct from a text reading "NULL", which prints quoted.
std::string platTraceText(const char *text)
{
    return text ? platTraceText(std::string_view(text)) : std::string("NULL");
}

// Reads up to the first zero unit; the L prefix marks the literal as wide.
std::string platTraceText(const char16_t *text)
{
    if (!text)
        return "NULL";
    std::string out = "L\"";
    for (size_t i = 0; text[i]; ++i)
        platAppendEscaped(out, text[i]);
    return out + "\"";
}

std::string platTraceMessageName(unsigned message)
{
    struct Name {
        unsigned message;
        const char *name;
    };
    static constexpr Name kNames[] = {
        {WM_NULL, "WM_NULL"},
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUIT, "WM_QUIT"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SYSCOLORCHANGE, "WM_SYSCOLORCHANGE"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
        {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
        {WM_MBUTTONUP, "WM_MBUTTONUP"},
        {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
        {WM_QUERYNEWPALETTE, "WM_QUERYNEWPALETTE"},
        {WM_PALETTEISCHANGING, "WM_PALETTEISCHANGING"},
        {WM_PALETTECHANGED, "WM_PALETTECHANGED"},
    };
    for (const Name &entry : kNames) {
        if (entry.message == message)
            return entry.name;
    }
    // Unknown numbers from WM_USER up print as an offset, WM_USER + 5 as "WM_USER+5"; lower ones
    // as four hex digits, 0x1A as "0x001A".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, message >= WM_USER ? "WM_USER+%u" : "0x%04X",
                  message >= WM_USER ? message - WM_USER : message);
    return buffer;
}

std::string platTraceBool(int ok)
{
    // Only the FALSE branch reads the last error.
    return ok ? "TRUE" : "FALSE, error " + std::to_string(GetLastError());
}

std::string platTraceHandle(void *handle)
{
    // Only this value reports the last error; any other handle, null included, goes through %p.
    if (handle == INVALID_HANDLE_VALUE)
        return "INVALID_HANDLE_VALUE, error " + std::to_string(GetLastError());
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}
