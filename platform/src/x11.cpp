// The process's X11 connection.
#include "x11.h"

namespace {

struct X11State {
    Display *display = nullptr;
    bool tried = false; // opening failed once: do not retry on every call
};

X11State s_x11;

} // namespace

Display *platX11Display()
{
    if (!s_x11.tried) {
        s_x11.tried = true;
        s_x11.display = XOpenDisplay(nullptr);
    }
    return s_x11.display;
}
