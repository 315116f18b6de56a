// The display-wide palette and colour records: root-window properties of
// 32-bit CARDINAL items, or the process's own copy without a display.
#include "x11/palette_display.h"

#include "x11/display.h"

#include <X11/Xatom.h>

#include <map>
#include <mutex>

namespace {

// The records when no display can be opened.
struct X11LocalRecords {
    std::mutex lock;
    std::map<X11DisplayRecord, X11RecordItems> records;
};

// The process's records, made on first use.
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
    case X11DisplayRecord::PaletteDisplay: name = "W32_PALETTE_DISPLAY"; break;
    case X11DisplayRecord::SystemPalette: name = "W32_SYSTEM_PALETTE"; break;
    case X11DisplayRecord::ElementColors: name = "W32_SYSCOLORS"; break;
    case X11DisplayRecord::PaletteSerial: name = "W32_PALETTE_SERIAL"; break;
    }
    return XInternAtom(display, name, False);
}

// Reads a record from the root window; `initial` when the property is absent
// or malformed.
X11RecordItems x11ReadRootRecord(Display *display, X11DisplayRecord which,
                                 const X11RecordItems &initial)
{
    std::vector<long> values(initial.size());
    if (!x11ReadCardinals(display, DefaultRootWindow(display), x11RecordAtom(display, which),
                          values.data(), values.size()))
        return initial;
    // Format-32 items arrive as longs; only their low 32 bits are data.
    return X11RecordItems(values.begin(), values.end());
}

// Writes a record to the root window (format-32 items go out as longs).
void x11WriteRootRecord(Display *display, X11DisplayRecord which, const X11RecordItems &items)
{
    std::vector<long> values(items.begin(), items.end());
    XChangeProperty(display, DefaultRootWindow(display), x11RecordAtom(display, which),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values.data()),
                    static_cast<int>(values.size()));
}

// The process's copy of a record (call with the local lock held).
X11RecordItems x11LocalRecordLocked(X11DisplayRecord which, const X11RecordItems &initial)
{
    const auto &records = x11LocalRecords().records;
    auto it = records.find(which);
    return it != records.end() && it->second.size() == initial.size() ? it->second : initial;
}

} // namespace

X11RecordItems x11ReadDisplayRecord(X11DisplayRecord which, const X11RecordItems &initial)
{
    if (Display *display = x11Display())
        return x11ReadRootRecord(display, which, initial);
    std::lock_guard<std::mutex> guard(x11LocalRecords().lock);
    return x11LocalRecordLocked(which, initial);
}

void x11UpdateDisplayRecord(X11DisplayRecord which, const X11RecordItems &initial,
                            const std::function<bool(X11RecordItems &)> &change)
{
    if (Display *display = x11Display()) {
        XGrabServer(display);
        X11RecordItems items = x11ReadRootRecord(display, which, initial);
        if (change(items))
            x11WriteRootRecord(display, which, items);
        XUngrabServer(display);
        // Others must see the change once the call has returned.
        XSync(display, False);
        return;
    }
    std::lock_guard<std::mutex> guard(x11LocalRecords().lock);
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
    std::lock_guard<std::mutex> guard(x11LocalRecords().lock);
    x11LocalRecords().records.erase(which);
}
