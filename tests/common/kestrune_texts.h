// What the installer support library is expected to show and to handle, as
// the tests state it: its messages, the product's file names and its
// registry keys.
#ifndef TESTS_COMMON_KESTRUNE_TEXTS_H
#define TESTS_COMMON_KESTRUNE_TEXTS_H

#include <windows.h>

#include <string>
#include <vector>

namespace testcommon {

inline const char kRunningMessage[] = "Setup has detected another instance of Kestrune already running.\n"
                                      "\n"
                                      "Please shut down the current version of Kestrune and\n"
                                      "or stop the Kestrune service, and run the installer again.";

inline const char kSharingMessage[] =
    "Setup has detected Microsoft Internet Connection Sharing installed\n"
    "on this system.  Kestrune is not compatible with ICS, and will be unable\n"
    "to install over it.\n"
    "\n"
    "Please go to the Control Panel and select \"Add Remove Programs\".  Select\n"
    "the \"Windows Setup\" and select \"Internet Tools\" and press \"Details\".\n"
    "Remove the check next to \"Internet Connection Sharing\" and press OK to restart\n"
    "your system.\n"
    "\n"
    "After removing ICS you will be able to install Kestrune.\n";

// The install step's one error message.
inline const char kInstallError[] = "A system error occurred installing the Kestrune Firewall";

// The data files the migration moves over, in their order.
inline const std::vector<std::string> kDataFiles = {
    "MappedPorts.dat",
    "Users.dat",
    "Applications.dat",
    "CacheExceptions.dat",
    "DNSCache.dat",
    "ClientNameList.dat",
    "FakeNameList.dat",
    "NameList.pxy",
    "RouteList.pxy",
    "BlackList.dat",
    "WhiteList.dat",
    "BannerBlocker.dat",
    "SmartFilterExceptions.dat",
    "AntiVirusExceptions.dat",
};

// The files the migration deletes from the earlier folder.
inline const std::vector<std::string> kDeleted = {"DO NOT DELETE THIS FOLDER", "RUN KRUninstall TO REMOVE KESTRUNE.bat",
                                                  "KRUninstall.exe"};

// The note the migration leaves in the earlier folder.
inline const char kNote[] = "This folder is safe to delete.txt";

// The driver files the install step copies into the Windows folders.
inline const std::vector<std::string> kDriverFiles = {"dne.sys",  "dnemac.vxd", "dnepro.vxd",
                                                      "dnes.dll", "dnemac.inf", "dnepro.inf"};

// Registry keys below HKEY_LOCAL_MACHINE that the checks and the install read or write.
inline const char kRunServices[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
inline const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const char kAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kestrune.exe";
inline const char kProduct[] = "Software\\Brelix\\Kestrune";
inline const char kSharing[] = "Enum\\Network\\ICSHAREP";

// The two simulated machines the checks and the install step run on: an NT
// system and a 9x one (their versions for w32testSetVersion).
struct Machine {
    const char *name;
    DWORD platformId, major, minor, build;
    bool nt;
};

inline const Machine kMachines[] = {
    {"NT", VER_PLATFORM_WIN32_NT, 5, 1, 2600, true},
    {"9x", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, false},
};

} // namespace testcommon

#endif
