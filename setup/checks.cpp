// Pre-install checks: refuses while Kestrune runs or while Internet Connection
// Sharing is installed, and removes Kestrune's RunServices start-up value.
#include "checks.h"

#include "app.h"
#include "registry_key.h"
#include "vospen.h"
#include "window_finder.h"

const char kRunningMessage[] = "Setup has detected another instance of Kestrune already running.\n"
                               "\n"
                               "Please shut down the current version of Kestrune and\n"
                               "or stop the Kestrune service, and run the installer again.";

const char kSharingMessage[] = "Setup has detected Microsoft Internet Connection Sharing installed\n"
                               "on this system.  Kestrune is not compatible with ICS, and will be unable\n"
                               "to install over it.\n"
                               "\n"
                               "Please go to the Control Panel and select \"Add Remove Programs\".  Select\n"
                               "the \"Windows Setup\" and select \"Internet Tools\" and press \"Details\".\n"
                               "Remove the check next to \"Internet Connection Sharing\" and press OK to restart\n"
                               "your system.\n"
                               "\n"
                               "After removing ICS you will be able to install Kestrune.\n";

HWND FindRunningInstance()
{
    WindowFinder finder;
    finder.FindByTitle(" - Kestrune", FALSE);
    return finder.foundWindow;
}

bool IsWindowsNT()
{
    return GetVersion() < 0x80000000u;
}

VOSPEN_EXPORT LONG WINAPI KRRunning(HWND installer, LPARAM, LPARAM, LPARAM, LPARAM)
{
    HWND running = FindRunningInstance();

    // The start-up value goes on every platform and whatever the checks decide;
    // the key is only opened, never created.
    RegistryKey runServices("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices", 0, HKEY_LOCAL_MACHINE);
    runServices.DeleteValue("Kestrune");

    if (running) {
        VospenMessageBox(kRunningMessage);
        return 0; // the sharing key is not even opened
    }

    // Only the key's existence counts; a key that cannot be opened for reading
    // and writing counts as absent.
    RegistryKey sharing("Enum\\Network\\ICSHAREP", 0, HKEY_LOCAL_MACHINE);
    if (sharing.key) {
        SetFocus(installer);
        VospenMessageBox(kSharingMessage);
        return 0;
    }
    return 1;
}
