// The display-wide records behind palettes and display-element colours,
// kept as properties of the X server's root window: every program on the
// display sees the same records, and they end with the server, so no run
// leaks into the next. Without a display the process keeps them in memory
// and is the only program on its "display". Nothing is cached: every read
// asks the server afresh, so a change made by another process is never missed.
//
// The records are rows of 32-bit items; what the items mean is the caller's.
#ifndef PLAT_X11_PALETTE_DISPLAY_H
#define PLAT_X11_PALETTE_DISPLAY_H

#include <cstdint>
#include <functional>
#include <vector>

enum class X11DisplayRecord {
    PaletteDisplay, // which palette display is simulated
    SystemPalette,  // the system palette and its static-colour use
    ElementColors,  // the display elements' colours
    PaletteSerial,  // the last tag given to a logical palette
    TakeoverColors, // the elements' colours when the static colours were last taken
};

using X11RecordItems = std::vector<uint32_t>;

// The record's items; `initial` when it was never written (or was dropped),
// or when what is stored does not have `initial`'s length.
X11RecordItems x11ReadDisplayRecord(X11DisplayRecord which, const X11RecordItems &initial);

// Reads, changes and writes a record as one step for every program on the
// display (under a server grab). `change` gets the items as
// x11ReadDisplayRecord would give them and returns false to leave the record
// unwritten; it must not call back into the display. Others see the change
// once this returns.
void x11UpdateDisplayRecord(X11DisplayRecord which, const X11RecordItems &initial,
                            const std::function<bool(X11RecordItems &)> &change);

// Drops a record, so that it starts again from its initial items.
void x11ResetDisplayRecord(X11DisplayRecord which);

// Runs `step` as one step for every program on the display: its reads and
// updates of records, and of the holder below, under one server grab (steps
// and updates nest inside it). Others see its changes once this returns.
void x11DisplayRecordsStep(const std::function<void()> &step);

// The program that holds the static colours is marked by a selection its
// connection owns, which the X server drops when that connection ends
// (killed, crashed, lost): the system palette's record cannot tell it.
// True when a living connection holds it, and always without a display
// (this process is then the only program).
bool x11StaticHolderLives();

// Marks this process's connection as the holder of the static colours, or
// marks none.
void x11SetStaticHolder(bool held);

#endif
