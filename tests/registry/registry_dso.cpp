// A library that carries its own hidden copy of the layer, as the installer
// support library does, for a host that loads and unloads it again and again.
#include <windows.h>

// Writes REG_DWORD `value` as `name` of HKLM\Unload in the root that W32_ROOT
// names; the registry's result.
extern "C" __attribute__((visibility("default"))) LONG regdsoWrite(const char *name, DWORD value)
{
    HKEY key = nullptr;
    LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Unload", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    error = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
    return error;
}
