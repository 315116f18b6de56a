// A toolkit program for the tests of programs contending for the static
// colours: opens its window on the display, says whether it holds the static
// colours, and answers commands read from standard input while idle:
//   state   prints "state grabbed=<0|1> active=<0|1>"
//   quit    destroys the window; the program prints "closed" and ends
// It also prints "grabbed" or "released" whenever that changes.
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
            say("state grabbed=%d active=%d\n", wtState.staticsGrabbed ? 1 : 0,
                GetFocus() == wtState.window ? 1 : 0);
    }
    // Idle turns need not be as fast as a rendering program's.
    usleep(1000);
}

} // namespace

int main(int argc, char **argv)
{
    wtSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    wtSetWindowRect(argc > 1 ? 100 : 0, 0, 96, 64);
    if (!wtOpenWindow(argc > 1 ? argv[1] : "palette program", FALSE))
        return 1;
    MSG pending;
    const bool retry = PeekMessageA(&pending, wtState.window, WM_USER, WM_USER, PM_NOREMOVE);
    g_reported = wtState.staticsGrabbed;
    say("open window=%lu grabbed=%d retry=%d\n",
        static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(wtState.window)),
        wtState.staticsGrabbed ? 1 : 0, retry ? 1 : 0);
    wtOnIdle(onIdle);
    wtRun();
    say("closed\n");
    return 0;
}
