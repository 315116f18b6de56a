// A toolkit program for the tests of programs contending for the static
// colours: opens its window on the display, says whether it holds the static
// colours, and answers commands read from standard input while idle:
//   state   prints "state grabbed=<0|1> active=<0|1>"
//   hold    prints "holding", handles its messages until it no longer holds
//           the static colours, prints "released" and handles no more until
//           the next line: the screen stays as the give-back left it
//   quit    destroys the window; the program prints "closed" and ends
// It also prints "grabbed" or "released" whenever that changes.
//   palette_program [title [fixed332]]   fixed332: MODE_FIXED_332 as well
#include "toolkit/palette.h"
#include "toolkit/internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace {

BOOL g_reported = FALSE;

// Prints a line and makes sure the test sees it at once.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Handles messages until the static colours are given back (on
// deactivation), then waits for a line: what the give-back queued, its
// colour-change announcement among it, waits with the program. The
// deactivation is sent from inside GetMessageA, so the message it returns
// then is already one of those.
void holdAtRelease()
{
    say("holding\n");
    MSG msg;
    bool held = false;
    while (wtState.staticsGrabbed && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!wtState.staticsGrabbed) {
            held = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    g_reported = wtState.staticsGrabbed;
    say(g_reported ? "still grabbed\n" : "released\n");
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        wtDestroyWindow(wtState.window);
    if (held) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void onIdle()
{
    if (wtState.staticsGrabbed != g_reported) {
        g_reported = wtState.staticsGrabbed;
        say(g_reported ? "grabbed\n" : "released\n");
    }
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) > 0) {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "quit", 4) == 0) {
            wtDestroyWindow(wtState.window);
            return;
        }
        if (std::strncmp(line, "state", 5) == 0)
            say("state grabbed=%d active=%d\n", wtState.staticsGrabbed ? 1 : 0, GetFocus() == wtState.window ? 1 : 0);
        if (std::strncmp(line, "hold", 4) == 0)
            holdAtRelease();
    }
    // Idle turns need not be as fast as a rendering program's.
    usleep(1000);
}

} // namespace

int main(int argc, char **argv)
{
    const bool fixed332 = argc > 2 && std::strcmp(argv[2], "fixed332") == 0;
    wtSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16 | (fixed332 ? MODE_FIXED_332 : 0));
    wtSetWindowRect(argc > 1 ? 100 : 0, 0, 96, 64);
    if (!wtOpenWindow(argc > 1 ? argv[1] : "palette program", FALSE))
        return 1;
    MSG pending;
    const bool retry = PeekMessageA(&pending, wtState.window, WM_USER, WM_USER, PM_NOREMOVE);
    g_reported = wtState.staticsGrabbed;
    say("open window=%lu grabbed=%d retry=%d\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(wtState.window)),
        wtState.staticsGrabbed ? 1 : 0, retry ? 1 : 0);
    wtOnIdle(onIdle);
    wtRun();
    say("closed\n");
    return 0;
}
