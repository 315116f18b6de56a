// The display-wide palette and colour records: root-window properties of
// 32-bit CARDINAL items, or the process's own copy without a display.
#include "x11/palette_display.h"

#include "x11/display.h"
#include "x11/static_holder_watch.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <map>
#include <mutex>

namespace {

// The records when no display can be opened.
struct X11LocalRecords {
    std::map<X11DisplayRecord, X11RecordItems> records;
};

// One step over the records: the process's lock (threads of one process
// share its server grab) and, with a display, the grab itself, taken by the
// outermost step only. Steps nest in one thread.
struct X11RecordsLock {
    std::recursive_mutex lock;
    int depth = 0;
};

X11RecordsLock s_recordsLock;

// XFixes' first event number on the layer's connection; -1 when not watching.
int s_xfixesEventBase = -1;

// Holds the records for the lifetime of the object.
class X11RecordsStep {
public:
    explicit X11RecordsStep(Display *display) : m_display(display)
    {
        s_recordsLock.lock.lock();
        if (m_display && s_recordsLock.depth++ == 0)
            XGrabServer(m_display);
    }
    ~X11RecordsStep()
    {
        if (m_display && --s_recordsLock.depth == 0) {
            XUngrabServer(m_display);
            // Others must see the change once the step has ended.
            XSync(m_display, False);
        }
        s_recordsLock.lock.unlock();
    }
    X11RecordsStep(const X11RecordsStep &) = delete;
    X11RecordsStep &operator=(const X11RecordsStep &) = delete;

private:
    Display *m_display;
};

// The process's records, made on first use (use them with the records' lock).
X11LocalRecords &x11LocalRecords()
{
    static X11LocalRecords local;
    return local;
}

// The root-window property that holds a record.
Atom x11RecordAtom(Display *display, X11DisplayRecord which)
{
    const char *name = "";
    switch (which) {
    case X11DisplayRecord::PaletteDisplay:
        name = "W32_PALETTE_DISPLAY";
        break;
    case X11DisplayRecord::SystemPalette:
        name = "W32_SYSTEM_PALETTE";
        break;
    case X11DisplayRecord::ElementColors:
        name = "W32_SYSCOLORS";
        break;
    case X11DisplayRecord::PaletteSerial:
        name = "W32_PALETTE_SERIAL";
        break;
    case X11DisplayRecord::TakeoverColors:
        name = "W32_SYSCOLORS_AT_TAKEOVER";
        break;
    }
    return XInternAtom(display, name, False);
}

// Reads a record from the root window; `initial` when the property is absent
// or malformed.
X11RecordItems x11ReadRootRecord(Display *display, X11DisplayRecord which, const X11RecordItems &initial)
{
    std::vector<long> values(initial.size());
    if (!x11ReadCardinals(display, DefaultRootWindow(display), x11RecordAtom(display, which), values.data(),
                          values.size()))
        return initial;
    // Format-32 items arrive as longs; only their low 32 bits are data.
    return X11RecordItems(values.begin(), values.end());
}

// Writes a record to the root window (format-32 items go out as longs).
void x11WriteRootRecord(Display *display, X11DisplayRecord which, const X11RecordItems &items)
{
    std::vector<long> values(items.begin(), items.end());
    XChangeProperty(display, DefaultRootWindow(display), x11RecordAtom(display, which), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(values.data()),
                    static_cast<int>(values.size()));
}

// The process's copy of a record (call with the local lock held).
X11RecordItems x11LocalRecordLocked(X11DisplayRecord which, const X11RecordItems &initial)
{
    const auto &records = x11LocalRecords().records;
    auto it = records.find(which);
    return it != records.end() && it->second.size() == initial.size() ? it->second : initial;
}

// The selection whose owner holds the static colours.
Atom x11StaticHolderAtom(Display *display)
{
    return XInternAtom(display, "W32_STATIC_COLORS_HOLDER", False);
}

} // namespace

X11RecordItems x11ReadDisplayRecord(X11DisplayRecord which, const X11RecordItems &initial)
{
    if (Display *display = x11Display())
        return x11ReadRootRecord(display, which, initial);
    std::lock_guard<std::recursive_mutex> guard(s_recordsLock.lock);
    return x11LocalRecordLocked(which, initial);
}

void x11UpdateDisplayRecord(X11DisplayRecord which, const X11RecordItems &initial,
                            const std::function<bool(X11RecordItems &)> &change)
{
    Display *display = x11Display();
    X11RecordsStep step(display);
    if (display) {
        X11RecordItems items = x11ReadRootRecord(display, which, initial);
        if (change(items))
            x11WriteRootRecord(display, which, items);
        return;
    }
    X11RecordItems items = x11LocalRecordLocked(which, initial);
    if (change(items))
        x11LocalRecords().records[which] = items;
}

void x11ResetDisplayRecord(X11DisplayRecord which)
{
    if (Display *display = x11Display()) {
        XDeleteProperty(display, DefaultRootWindow(display), x11RecordAtom(display, which));
        XSync(display, False);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(s_recordsLock.lock);
    x11LocalRecords().records.erase(which);
}

void x11DisplayRecordsStep(const std::function<void()> &step)
{
    X11RecordsStep held(x11Display());
    step();
}

bool x11StaticHolderLives()
{
    Display *display = x11Display();
    return !display || XGetSelectionOwner(display, x11StaticHolderAtom(display)) != None;
}

void x11SetStaticHolder(bool held)
{
    Display *display = x11Display();
    if (!display)
        return;
    // The root window as the owner: it outlives every window of the holder,
    // and the selection still goes with the holder's connection.
    XSetSelectionOwner(display, x11StaticHolderAtom(display), held ? DefaultRootWindow(display) : None, CurrentTime);
}

void x11WatchStaticHolder(Display *display)
{
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
        return;
    int major = 1, minor = 0;
    XFixesQueryVersion(display, &major, &minor); // XFixes wants its version asked first
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), x11StaticHolderAtom(display),
                               XFixesSelectionClientCloseNotifyMask | XFixesSelectionWindowDestroyNotifyMask);
    s_xfixesEventBase = eventBase;
}

bool x11IsStaticHolderGone(const XEvent &event)
{
    if (s_xfixesEventBase < 0 || event.type != s_xfixesEventBase + XFixesSelectionNotify)
        return false;
    const auto &notice = reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
    return notice.subtype == XFixesSelectionClientCloseNotify || notice.subtype == XFixesSelectionWindowDestroyNotify;
}
