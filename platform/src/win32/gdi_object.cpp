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

// LoadIconA/LoadCursorA: only the system's stock icon and cursor exist
// (the programs have no resources).
void *win32LoadStock(const char *api, HINSTANCE instance, LPCSTR name, LPCSTR stockName,
                    void *stock)
{
    PlatApiCall call(api);
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return !instance && name == stockName ? stock : nullptr;
}

} // namespace

extern "C" {

HGDIOBJ WINAPI GetStockObject(int object)
{
    PlatApiCall call("GetStockObject");
    HGDIOBJ stock = nullptr;
    if (call.fails())
        stock = nullptr;
    else if (object == DEFAULT_PALETTE)
        stock = win32StockPalette();
    else if (object >= 0 && object <= 19)
        stock = win32StockHandle(object);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetStockObject(%d) = %p", object, static_cast<void *>(stock));
    return stock;
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    PlatApiCall call("DeleteObject");
    BOOL deleted = FALSE;
    if (object && !call.fails()) {
        bool stock = false;
        for (int index = 0; index <= 19; ++index)
            stock = stock || object == win32StockHandle(index);
        // Stock objects survive deletion, as on Win32.
        deleted = stock || win32DeletePalette(object) ? TRUE : FALSE;
    }
    PLAT_TRACE(PLAT_TRACE_GDI, "DeleteObject(%p) = %d", object, deleted);
    return deleted;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    return static_cast<HICON>(win32LoadStock("LoadIconA", instance, name, IDI_APPLICATION,
                                            win32StockIcon()));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    return static_cast<HCURSOR>(win32LoadStock("LoadCursorA", instance, name, IDC_ARROW,
                                              win32StockCursor()));
}

} // extern "C"
