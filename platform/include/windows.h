/*
 * windows.h of our Win32 layer on Linux.
 *
 * The core (scene/, facade/, toolkit/, setup/) includes <windows.h> and calls
 * the Win32 API by its own names. On Windows that is the system header; here
 * it is this one, which declares exactly the subset that the core uses, with
 * Win32's values, and nothing of X11, GLX, SQLite or POSIX.
 *
 * The declarations are split by concern; each header is implemented by the
 * source file of the same concern in platform/src/.
 */
#ifndef W32_WINDOWS_H
#define W32_WINDOWS_H

#include "win32/types.h"    /* base types, handles, calling conventions */
#include "win32/system.h"   /* kernel32: modules, version, memory, process */
#include "win32/user.h"     /* user32: classes, windows, messages, input, dialogs */
#include "win32/gdi.h"      /* gdi32 and wgl: device contexts, pixel formats, GL contexts */
#include "win32/palette.h"  /* gdi32: logical and system palettes, element colours */
#include "win32/registry.h" /* advapi32: the registry */
#include "win32/files.h"    /* kernel32: files, folders, listings */

#endif
