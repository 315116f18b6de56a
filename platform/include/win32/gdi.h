/*
 * gdi32 and opengl32's wgl: stock objects, pixel formats, buffer swapping and
 * OpenGL rendering contexts.
 */
#ifndef W32_GDI_H
#define W32_GDI_H

#include "types.h"

/* Field order and widths follow the Win32 layout. By the Win32 convention, nSize holds
   sizeof(PIXELFORMATDESCRIPTOR) whenever the struct is passed to ChoosePixelFormat, SetPixelFormat
   or DescribePixelFormat. */
typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *PPIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;

/* Pixel-format flags. */
#define PFD_DOUBLEBUFFER 0x00000001
/* Bits for dwFlags, combined with OR. A double-buffered OpenGL window asks for PFD_DRAW_TO_WINDOW
   | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, which is 0x25. */
#define PFD_STEREO 0x00000002
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_DRAW_TO_BITMAP 0x00000008
#define PFD_SUPPORT_GDI 0x00000010
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_GENERIC_FORMAT 0x00000040
#define PFD_NEED_PALETTE 0x00000080
#define PFD_NEED_SYSTEM_PALETTE 0x00000100
#define PFD_SWAP_EXCHANGE 0x00000200
#define PFD_SWAP_COPY 0x00000400
#define PFD_GENERIC_ACCELERATED 0x00001000

/* Values for iPixelType (RGBA or colour index) and for iLayerType. These are values, not flags. */
#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0

/* Stock objects. */
#define WHITE_BRUSH 0
/* Only these stock-object indices are declared; numbers between 0, 4, 5 and 15 are not defined
   here. */
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define DEFAULT_PALETTE 15

W32_BEGIN_DECLS

HGDIOBJ WINAPI GetStockObject(int object);
BOOL WINAPI DeleteObject(HGDIOBJ object);

/* ChoosePixelFormat returns a format index, or 0 when nothing matches. In the Win32 order,
   SetPixelFormat takes that index before wglCreateContext makes a context for the same device
   context. */
int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR *request);
BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *descriptor);
int WINAPI GetPixelFormat(HDC dc);
int WINAPI DescribePixelFormat(HDC dc, int format, UINT size, LPPIXELFORMATDESCRIPTOR descriptor);
BOOL WINAPI SwapBuffers(HDC dc);

HGLRC WINAPI wglCreateContext(HDC dc);
/* GL calls go to the context made current last. This is why each benchmark round selects its own
   context again before drawing. */
BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context);
BOOL WINAPI wglDeleteContext(HGLRC context);
HGLRC WINAPI wglGetCurrentContext(void);
HDC WINAPI wglGetCurrentDC(void);

W32_END_DECLS

#endif
