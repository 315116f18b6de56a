// Trace channels. W32_DEBUG names the channels to print, as a comma list:
// "+msg,+win,+reg,+file,+gdi", "all" (or "+all"), and "-name" to leave one
// out again. Each traced event is one line on standard error:
//
//     w32:12345:0.004211:reg: RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X") = 0
//
// the process id, seconds since the layer started, the channel, the event.
// With the channel off, a trace point costs one test of a word already in
// cache: its arguments are not even evaluated.
#ifndef PLAT_TRACE_H
#define PLAT_TRACE_H

#include <string>
#include <string_view>

enum PlatTraceChannel : unsigned {
    PLAT_TRACE_MSG = 1u << 0,  // messages sent, posted and retrieved
    PLAT_TRACE_WIN = 1u << 1,  // windows, classes, focus, message boxes
    PLAT_TRACE_REG = 1u << 2,  // the registry
    PLAT_TRACE_FILE = 1u << 3, // files, folders, modules, the process (version, memory, sleep)
    PLAT_TRACE_GDI = 1u << 4,  // device contexts, palettes, pixel formats, GL
};

// The channels on, read once from W32_DEBUG when the layer is loaded.
extern const unsigned platTraceMask;

inline bool platTraceOn(PlatTraceChannel channel)
{
    return __builtin_expect((platTraceMask & channel) != 0, 0);
}

// Prints one trace line (printf format, no newline needed).
void platTracePrint(PlatTraceChannel channel, const char *format, ...) __attribute__((format(printf, 2, 3)));

// An ANSI text as a quoted C literal, bytes beyond ASCII escaped; "NULL" for
// a null pointer. For trace arguments only.
std::string platTraceText(const char *text);
std::string platTraceText(std::string_view text);
std::string platTraceText(const char16_t *text);

// A BOOL result as every channel prints it: "TRUE", or "FALSE, error N"
// with the last error. Read right after the call, before anything else can
// change the last error.
std::string platTraceBool(int ok);

// A handle result: its value, or "INVALID_HANDLE_VALUE, error N".
std::string platTraceHandle(void *handle);

// The name of a message (WM_CREATE...) or its number in hex.
std::string platTraceMessageName(unsigned message);

#define PLAT_TRACE(channel, ...)                  \
    do {                                          \
        if (platTraceOn(channel))                 \
            platTracePrint(channel, __VA_ARGS__); \
    } while (0)

#endif
