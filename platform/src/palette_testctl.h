// The record of palette calls that tests watch (w32testRecordPaletteCalls).
#ifndef PLAT_PALETTE_TESTCTL_H
#define PLAT_PALETTE_TESTCTL_H

#include <string>

// Notes a call that changes display-wide palette or colour state, while a
// test records them; "SetSysColors(2)" and the like, one line each.
void platNotePaletteCall(const std::string &call);

#endif
