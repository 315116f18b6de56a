// Install step (placeholder: the real install step lands separately).
#include "vospen.h"

VOSPEN_EXPORT bool WINAPI InstVospen(HWND, LPARAM, LPARAM, LPCSTR, LPARAM)
{
    return true;
}
