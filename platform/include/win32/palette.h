/*
 * gdi32 palettes and user32 display-element colours: logical palettes, the
 * display's system palette and its static-colour use.
 */
#ifndef W32_PALETTE_H
#define W32_PALETTE_H

#include "types.h"

/* peFlags takes the PC_* bits declared below. */
typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

/* palPalEntry is declared with one element but heads a longer block. For n entries, allocate
   sizeof(LOGPALETTE) + (n - 1) × sizeof(PALETTEENTRY); 256 entries need 8 + 255 × 4 = 1028 bytes. */
typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

/* Arguments and results of SetSystemPaletteUse and GetSystemPaletteUse. SYSPAL_ERROR, which is 0,
   reports failure. */
#define SYSPAL_ERROR 0
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2

/* All 32 bits are set, a value kept apart from any entry count a palette call returns. */
#define GDI_ERROR 0xFFFFFFFFL

/* Display elements. */
#define COLOR_SCROLLBAR 0
/* Display-element indices run from 0 to 24 without gaps. They are the element numbers taken by
   GetSysColor and SetSysColors. */
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24

W32_BEGIN_DECLS

HPALETTE WINAPI CreatePalette(const LOGPALETTE *palette);
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT WINAPI RealizePalette(HDC dc);
BOOL WINAPI UnrealizeObject(HGDIOBJ object);
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count, LPPALETTEENTRY entries);
UINT WINAPI SetSystemPaletteUse(HDC dc, UINT use);
UINT WINAPI GetSystemPaletteUse(HDC dc);

DWORD WINAPI GetSysColor(int element);
/* Reads count entries from two parallel arrays, so elements[i] receives colors[i]. */
BOOL WINAPI SetSysColors(int count, const INT *elements, const COLORREF *colors);

W32_END_DECLS

#endif
