/*
 * Win32 base types with their Win32 widths.
 *
 * Integer types keep their 32-bit Win32 width on 64-bit Linux (DWORD, LONG,
 * UINT are 32 bits here too). Handles, pointers and the message parameters
 * are pointer-sized, as on 64-bit Windows.
 */
#ifndef W32_TYPES_H
#define W32_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* In C++ the declarations between W32_BEGIN_DECLS and W32_END_DECLS get C linkage, so their names
   match the layer's extern "C" definitions; in C all three macros expand to nothing. */
#define W32_EXTERN_C extern "C"
#define W32_BEGIN_DECLS extern "C" {
#define W32_END_DECLS }
#else
#define W32_EXTERN_C
#define W32_BEGIN_DECLS
#define W32_END_DECLS
#endif

/* The standard system-call convention only exists on 32-bit x86; elsewhere the
 * attribute would be ignored with a warning, so it is left out there. */
#if defined(__i386__)
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif
/* Both are the same convention as WINAPI, so a window procedure declared CALLBACK matches the
   WNDPROC type on every target. */
#define CALLBACK WINAPI
#define APIENTRY WINAPI

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned char BOOLEAN;
typedef unsigned short WORD;
/* Fixed-width types keep DWORD, LONG and ULONG at 32 bits, where long would be 64 bits on 64-bit
   Linux. */
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef char16_t WCHAR; /* 16-bit, as on Windows; Linux's wchar_t is 32 bits */
typedef float FLOAT;
typedef void VOID;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;

/* These follow the pointer width (64 bits on 64-bit Linux), so a pointer or handle stored in one
   round-trips unchanged. */
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;

typedef UINT_PTR WPARAM;
/* LPARAM and LRESULT are signed, so a negative LONG stored in them is sign-extended to the full
   pointer width. */
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;

typedef void *PVOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef CHAR *LPSTR;
typedef const CHAR *LPCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef LONG *PLONG;
typedef BOOL *LPBOOL;

typedef void *HANDLE;

/* Distinct handle types, so that the compiler tells one kind from another. */
#define W32_DECLARE_HANDLE(name) \
    struct name##__ {            \
        int unused;              \
    };                           \
    typedef struct name##__ *name
/* Each handle is a pointer to its own empty struct, so passing an HDC where an HWND is expected
   fails to compile instead of converting silently. */
W32_DECLARE_HANDLE(HWND);
W32_DECLARE_HANDLE(HINSTANCE);
W32_DECLARE_HANDLE(HDC);
W32_DECLARE_HANDLE(HGLRC);
W32_DECLARE_HANDLE(HICON);
W32_DECLARE_HANDLE(HMENU);
W32_DECLARE_HANDLE(HBRUSH);
W32_DECLARE_HANDLE(HPALETTE);
W32_DECLARE_HANDLE(HKEY);
W32_DECLARE_HANDLE(HRGN);
#undef W32_DECLARE_HANDLE
typedef HICON HCURSOR;
/* HMODULE is the same type as HINSTANCE, so the two are interchangeable without casts. */
typedef HINSTANCE HMODULE;
/* These stay plain void pointers, so any pointer converts to them without a cast. */
typedef HANDLE HLOCAL;
typedef HANDLE HGDIOBJ;
typedef HKEY *PHKEY;

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

#define MAX_PATH 260
/* The cast through LONG_PTR sets every bit at pointer width, 0xFFFFFFFFFFFFFFFF on 64-bit, rather
   than only the low 32. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

/* Going through DWORD_PTR lets these take pointers and LPARAMs; HIWORD keeps bits 16 to 31 only,
   so LPARAM 0x00500020 gives LOWORD 32 and HIWORD 80. */
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
/* Each half is cut to 16 bits before b is shifted up: MAKELONG(32, 80) is 0x00500020. */
#define MAKELONG(a, b) \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
/* The DWORD step zero-extends: MAKELPARAM(0, 0xFFFF) becomes 0x00000000FFFF0000 on 64-bit, not a
   negative value. */
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
/* Only the low 16 bits of the number survive, carried in the pointer itself rather than pointing
   at a string. */
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
/* Red sits in the low byte, green in the next, blue in bits 16 to 23: RGB(255, 128, 0) is
   0x000080FF, and GetGValue of that gives 0x80. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* A 64-bit value split into two 32-bit halves, low half first. */
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

/* Error codes (winerror.h values). */
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOACCESS 998L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_INVALID_PIXEL_FORMAT 2000L

/* The thread's last error; the layer sets it on failure paths, as EnumWindows sets
   ERROR_INVALID_PARAMETER for a null callback. */
W32_BEGIN_DECLS
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD code);
W32_END_DECLS

#endif
