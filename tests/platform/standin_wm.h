// A stand-in window manager for tests, on an X connection of its own: it
// announces itself on the root (_NET_SUPPORTING_WM_CHECK), puts client
// windows into frames of its own (marking them with WM_STATE) and publishes
// a stacking list. Everything it did is undone when it goes, so that each
// client is back on the root for the program that made it to destroy.
#ifndef PLATFORM_TEST_STANDIN_WM_H
#define PLATFORM_TEST_STANDIN_WM_H

#include <windows.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>
#include <vector>

namespace plattest {

class StandInWindowManager {
public:
    StandInWindowManager() : display_(XOpenDisplay(nullptr))
    {
        if (!display_)
            return;
        root_ = DefaultRootWindow(display_);
        check_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
        for (Window target : {root_, check_})
            XChangeProperty(display_, target, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&check_), 1);
        XSync(display_, False);
    }

    ~StandInWindowManager()
    {
        if (!display_)
            return;
        for (const auto &[client, frame] : frames_) {
            XReparentWindow(display_, client, root_, 0, 0);
            XDestroyWindow(display_, frame);
        }
        XDeleteProperty(display_, root_, atom("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty(display_, root_, atom("_NET_CLIENT_LIST_STACKING"));
        XDestroyWindow(display_, check_);
        XCloseDisplay(display_);
    }

    StandInWindowManager(const StandInWindowManager &) = delete;
    StandInWindowManager &operator=(const StandInWindowManager &) = delete;

    // False when the display could not be opened.
    bool running() const { return display_ != nullptr; }

    // Frames a client window as a reparenting window manager does; returns
    // the frame's handle.
    HWND manage(HWND client)
    {
        Window id = xid(client);
        Window frame = XCreateSimpleWindow(display_, root_, 0, 0, 220, 140, 0, 0, 0);
        XReparentWindow(display_, id, frame, 5, 20);
        long state[2] = {NormalState, None};
        XChangeProperty(display_, id, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(state), 2);
        XMapWindow(display_, frame);
        XSync(display_, False);
        frames_.emplace_back(id, frame);
        return handle(frame);
    }

    // Publishes the stacking list, bottom first as window managers write it.
    void publishStacking(const std::vector<HWND> &bottomFirst)
    {
        std::vector<long> ids;
        for (HWND window : bottomFirst)
            ids.push_back(static_cast<long>(xid(window)));
        XChangeProperty(display_, root_, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(ids.data()), static_cast<int>(ids.size()));
        XSync(display_, False);
    }

    // The frames made so far.
    std::vector<HWND> frames() const
    {
        std::vector<HWND> out;
        for (const auto &entry : frames_)
            out.push_back(handle(entry.second));
        return out;
    }

    static Window xid(HWND window) { return static_cast<Window>(reinterpret_cast<uintptr_t>(window)); }
    static HWND handle(Window window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

private:
    Atom atom(const char *name) { return XInternAtom(display_, name, False); }

    Display *display_;
    Window root_ = 0, check_ = 0;
    std::vector<std::pair<Window, Window>> frames_; // client, frame
};

} // namespace plattest

#endif
