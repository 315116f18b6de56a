// Stock objects, the stock icon and cursor, and DeleteObject.
#include <windows.h>

#include "api_guard.h"
#include "win32/palette_object.h"
#include "trace.h"

namespace {

// Stock objects get handles outside every range the layer hands out.
HGDIOBJ win32StockHandle(int object)
{
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x7F000000u + object * 16u));
}

// Pseudo-handles of the stock icon and cursor: nothing draws them.
HICON win32StockIcon()
{
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x7E000010u));
}

HCURSOR win32StockCursor()
{
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7E000020u));
}

// LoadIconA and LoadCursorA without their trace: only the system's stock
// icon and cursor exist (the programs have no resources).
void *win32LoadStock(PlatApiCall &call, HINSTANCE instance, LPCSTR name, LPCSTR stockName, void *stock)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return !instance && name == stockName ? stock : nullptr;
}

// GetStockObject without its trace.
HGDIOBJ win32GetStockObject(PlatApiCall &call, int object)
{
    if (call.fails())
        return nullptr;
    if (object == DEFAULT_PALETTE)
        return win32StockPalette();
    if (object >= 0 && object <= 19)
        return win32StockHandle(object);
    return nullptr;
}

// DeleteObject without its trace.
BOOL win32DeleteObject(PlatApiCall &call, HGDIOBJ object)
{
    if (!object || call.fails())
        return FALSE;
    for (int index = 0; index <= 19; ++index)
        if (object == win32StockHandle(index))
            return TRUE; // stock objects survive deletion, as on Win32
    return win32DeletePalette(object) ? TRUE : FALSE;
}

} // namespace

extern "C" {

HGDIOBJ WINAPI GetStockObject(int object)
{
    PlatApiCall call("GetStockObject");
    HGDIOBJ stock = win32GetStockObject(call, object);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetStockObject(%d) = %p", object, static_cast<void *>(stock));
    return stock;
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    PlatApiCall call("DeleteObject");
    BOOL deleted = win32DeleteObject(call, object);
    PLAT_TRACE(PLAT_TRACE_GDI, "DeleteObject(%p) = %s", object, platTraceBool(deleted).c_str());
    return deleted;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    PlatApiCall call("LoadIconA");
    HICON icon = static_cast<HICON>(win32LoadStock(call, instance, name, IDI_APPLICATION, win32StockIcon()));
    PLAT_TRACE(PLAT_TRACE_GDI, "LoadIconA(%p, %p) = %p", static_cast<void *>(instance), static_cast<const void *>(name),
               static_cast<void *>(icon));
    return icon;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    PlatApiCall call("LoadCursorA");
    HCURSOR cursor = static_cast<HCURSOR>(win32LoadStock(call, instance, name, IDC_ARROW, win32StockCursor()));
    PLAT_TRACE(PLAT_TRACE_GDI, "LoadCursorA(%p, %p) = %p", static_cast<void *>(instance),
               static_cast<const void *>(name), static_cast<void *>(cursor));
    return cursor;
}

} // extern "C"
