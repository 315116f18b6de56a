// A client of the toolkit that includes windows.h after the toolkit header,
// as an application may. Some windows.h headers name their hot-key modifiers
// MOD_SHIFT and MOD_CONTROL with other values; this client must still see the
// bits the key handler gets. Built in the Linux build (linked into the input
// tests) and in the Win32 build, where compiling it is the check.
#include "toolkit/toolkit.h"

#include <windows.h>

#include "modifier_client.h"

static_assert(MOD_SHIFT == 0x1, "a client including windows.h after the toolkit sees Shift as 0x1");
static_assert(MOD_CONTROL == 0x2, "a client including windows.h after the toolkit sees Control as 0x2");

int clientShiftBit(void)
{
    return MOD_SHIFT;
}
int clientControlBit(void)
{
    return MOD_CONTROL;
}
