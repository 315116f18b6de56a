// One table of installer scenarios, run against the library on our layer
// (Vospen.so through the Linux installer host, on a temporary layer root) and
// against the Win32 build under Wine (Vospen.dll through insthost.exe, on the
// prefix's registry and drive C). Each scenario states its machine (files,
// registry, platform version, windows on the desktop), the call, and the
// outcome expected; both backends must give that outcome, and so the same
// files, registry entries, messages and results as each other. The example
// installer (packaging/nsis) runs on the same machines under Wine, and its
// outcome is checked the same way.
#include "wine_support.h"

#include "common/kestrune_texts.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <windows.h>

#include <w32test.h>
#include <w32testsupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace winestage;

namespace {

// ---- The scenario table ----

using testcommon::kAppPath;
using testcommon::kInstallError;
using testcommon::kProduct;
using testcommon::kRun;
using testcommon::kRunningMessage;
using testcommon::kRunServices;
using testcommon::kSharing;
using testcommon::kSharingMessage;

// The folders of the scenarios. Their short forms are the file system's
// choice (they differ between systems) and stand in outcomes as <target~>
// and <old~>.
const char kTarget[] = "C:\\Program Files\\Kestrune";
const char kOld[] = "C:\\Old Kestrune";

// The uninstall entry of the example installer (packaging/nsis), which no
// export of the library touches.
const char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune";

enum class Platform { NT, Win98 };

struct RegistryEntry {
    std::string key;
    std::string name;
    std::string text;          // REG_SZ, stored with its terminator
    bool dword = false;        // REG_DWORD instead: the number in `text`
    bool unterminated = false; // REG_SZ stored without its terminator
};

// One message box as the user saw it; the owner as "none", "installer" or
// "other"; the icon as "hand", "question", "exclamation", "asterisk" or
// "none".
struct Box {
    std::string caption;
    std::string text;
    std::string owner;
    std::string icon;
    bool operator==(const Box &other) const
    {
        return caption == other.caption && text == other.text && owner == other.owner && icon == other.icon;
    }
};

std::ostream &operator<<(std::ostream &out, const Box &box)
{
    return out << "{caption \"" << box.caption << "\", owner " << box.owner << ", icon " << box.icon << ", text \""
               << box.text << "\"}";
}

// The icon a box of this style shows, named as winprobe names it.
std::string iconName(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return "hand";
    case MB_ICONQUESTION:
        return "question";
    case MB_ICONEXCLAMATION:
        return "exclamation";
    case MB_ICONASTERISK:
        return "asterisk";
    default:
        return "none";
    }
}

struct Scenario {
    const char *name;
    Platform platform;
    // The machine before the call.
    std::vector<std::pair<std::string, std::string>> files; // Windows path, content
    std::vector<RegistryEntry> values;
    std::vector<std::string> keys;   // created empty
    std::vector<std::string> titles; // top-level windows on the desktop ("hidden:" first: not shown)
    // The call.
    const char *exportName;
    bool hostWindow;         // the installer's own window as argument 1
    const char *target;      // argument 4 (null: none)
    const char *libraryName; // the library's file name without extension
    // The outcome.
    std::string result;
    std::vector<Box> boxes;
    std::map<std::string, std::string> fileChanges; // path (lower case) -> content or "<gone>"
    std::map<std::string, std::string> registry;    // watched entries that exist afterwards
    // More of the call and the machine.
    std::vector<std::string> hostOptions = {}; // further host options (arguments as numbers)
    std::vector<std::string> readOnly = {};    // files of `files` given the read-only attribute
    // Watched entries left out of the outcome: set up by the test in a form
    // that the platforms store differently.
    std::vector<std::string> unwatched = {};
};

// Failures name the scenario rather than dump its bytes.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

// The registry entries every scenario watches. An entry reads "TYPE:data"
// (the data escaped; <target~> and <old~> for the short forms), a key "key".
const std::vector<std::pair<std::string, std::string>> kWatchedValues = {
    {kRunServices, "Kestrune"},      {kRunServices, "Other"}, {kProduct, "Path"}, {kProduct, "Run As A Service"},
    {kRun, "KestruneRun"},           {kAppPath, "Path"},      {kAppPath, ""},     {kUninstall, "DisplayName"},
    {kUninstall, "UninstallString"},
};
const std::vector<std::string> kWatchedKeys = {kRunServices, kSharing, kProduct, kAppPath, kUninstall};

// The folders whose files every scenario watches (lower case, "windows" for
// the Windows folder).
const std::vector<std::string> kWatchedFolders = {
    "C:\\Program Files\\Kestrune",    "C:\\Old Kestrune", "C:\\windows\\system",
    "C:\\windows\\system32\\drivers", "C:\\windows\\inf",
};

std::string escaped(const std::string &bytes);

// A REG_SZ value as stored with its terminator, as the outcomes show it.
std::string sz(const std::string &text)
{
    return "1:" + escaped(text + std::string(1, '\0'));
}
std::string key()
{
    return "key";
}

const char kOldPath[] = "C:\\Old Kestrune\\Kestrune.exe";

// The machine of the install scenarios: the product's files in the target,
// an earlier installation with some data files, stale INF files.
std::vector<std::pair<std::string, std::string>> installFiles()
{
    return {
        {"C:\\Program Files\\Kestrune\\Kestrune.exe", "program"},
        {"C:\\Program Files\\Kestrune\\dne.sys", "driver dne.sys"},
        {"C:\\Program Files\\Kestrune\\dnemac.vxd", "driver dnemac.vxd"},
        {"C:\\Program Files\\Kestrune\\dnepro.vxd", "driver dnepro.vxd"},
        {"C:\\Program Files\\Kestrune\\dnes.dll", "driver dnes.dll"},
        {"C:\\Program Files\\Kestrune\\dnemac.inf", "driver dnemac.inf"},
        {"C:\\Program Files\\Kestrune\\dnepro.inf", "driver dnepro.inf"},
        {"C:\\Program Files\\Kestrune\\Users.dat", "new users"},
        {"C:\\Old Kestrune\\Users.dat", "old users"},
        {"C:\\Old Kestrune\\MappedPorts.dat", "old ports"},
        {"C:\\Old Kestrune\\AntiVirusExceptions.dat", "old exceptions"},
        {"C:\\Old Kestrune\\DO NOT DELETE THIS FOLDER", "x"},
        {"C:\\Old Kestrune\\KRUninstall.exe", "uninstaller"},
        {"C:\\windows\\inf\\dne2000.inf", "old driver"},
        {"C:\\windows\\inf\\oem41.inf", "[Version]\r\nProvider=Deterministic Networks\r\n"},
        {"C:\\windows\\inf\\oem41.pnf", "compiled"},
        {"C:\\windows\\inf\\oem42.inf", "[Version]\r\nProvider=Someone Else\r\n"},
    };
}

// The registry of the install scenarios: the product's RunServices value
// beside another, and (`withPath`) the earlier installation's "Path".
std::vector<RegistryEntry> earlierRegistry(bool withPath)
{
    std::vector<RegistryEntry> entries = {{kRunServices, "Kestrune", "kestrune.exe"},
                                          {kRunServices, "Other", "other.exe"}};
    if (withPath)
        entries.push_back({kProduct, "Path", kOldPath});
    return entries;
}

// What the migration and the registry steps give on both platforms.
std::map<std::string, std::string> migrated()
{
    return {
        {"c:\\program files\\kestrune\\users.dat", "old users"},
        {"c:\\program files\\kestrune\\mappedports.dat", "old ports"},
        {"c:\\program files\\kestrune\\antivirusexceptions.dat", "old exceptions"},
        {"c:\\old kestrune\\do not delete this folder", "<gone>"},
        {"c:\\old kestrune\\kruninstall.exe", "<gone>"},
        {"c:\\old kestrune\\this folder is safe to delete.txt", "This folder is safe to delete.\r\n"},
    };
}

std::map<std::string, std::string> installedRegistry(bool runServicesLeft)
{
    std::map<std::string, std::string> entries = {
        {std::string(kProduct) + "|Path", sz(kOldPath)},
        {std::string(kProduct) + "|Run As A Service", "3:\\x00\\x00\\x00\\x00"},
        {std::string(kRun) + "|KestruneRun", sz("<target~>\\Kestrune.exe /InstallWizard")},
        {std::string(kAppPath) + "|Path", sz("<target~>")},
        {std::string(kAppPath) + "|", sz("<target~>\\Kestrune.exe")},
        {kProduct, key()},
        {kAppPath, key()},
        {kRunServices, key()},
        {std::string(kRunServices) + "|Other", sz("other.exe")},
    };
    if (runServicesLeft)
        entries[std::string(kRunServices) + "|Kestrune"] = sz("kestrune.exe");
    return entries;
}

std::map<std::string, std::string> merged(std::map<std::string, std::string> a,
                                          const std::map<std::string, std::string> &b)
{
    for (const auto &entry : b)
        a[entry.first] = entry.second;
    return a;
}

// `count` lines of `width` characters, each ended by a carriage return and a
// line feed.
std::string lines(int count, int width)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(static_cast<size_t>(width), 'x') + "\r\n";
    return text;
}

// A "Path" value of `length` characters naming a file in the earlier folder.
std::string longPath(size_t length)
{
    std::string path = std::string(kOld) + "\\";
    return path + std::string(length - path.size(), 'k');
}

// The install's files without a migration: the NT driver file or the five
// Windows 9x ones, the NT INF clean-up.
std::map<std::string, std::string> withoutMigration(bool nt)
{
    if (!nt)
        return {{"c:\\windows\\system\\dnemac.vxd", "driver dnemac.vxd"},
                {"c:\\windows\\system\\dnepro.vxd", "driver dnepro.vxd"},
                {"c:\\windows\\system\\dnes.dll", "driver dnes.dll"},
                {"c:\\windows\\inf\\dnemac.inf", "driver dnemac.inf"},
                {"c:\\windows\\inf\\dnepro.inf", "driver dnepro.inf"}};
    return {{"c:\\windows\\system32\\drivers\\dne.sys", "driver dne.sys"},
            {"c:\\windows\\inf\\dne2000.inf", "<gone>"},
            {"c:\\windows\\inf\\oem41.inf", "<gone>"},
            {"c:\\windows\\inf\\oem41.pnf", "<gone>"}};
}

// The registry after an install whose product key holds only "Path".
std::map<std::string, std::string> productOnly(const std::string &path)
{
    return {{std::string(kProduct) + "|Path", path},
            {std::string(kProduct) + "|Run As A Service", "3:\\x00\\x00\\x00\\x00"},
            {kRun + std::string("|KestruneRun"), sz("<target~>\\Kestrune.exe /InstallWizard")},
            {std::string(kAppPath) + "|Path", sz("<target~>")},
            {std::string(kAppPath) + "|", sz("<target~>\\Kestrune.exe")},
            {kProduct, key()},
            {kAppPath, key()}};
}

std::vector<Scenario> scenarios()
{
    const std::vector<RegistryEntry> runServices = earlierRegistry(false);
    const std::vector<RegistryEntry> installValues = earlierRegistry(true);

    return {
        {"RunningProductRefuses",
         Platform::NT,
         {},
         runServices,
         {kSharing},
         {" - KESTRUNE Firewall"},
         "KRRunning",
         true,
         nullptr,
         "Vospen",
         "0",
         {{"Vospen", kRunningMessage, "none", "exclamation"}},
         {},
         {{kRunServices, key()}, {std::string(kRunServices) + "|Other", sz("other.exe")}, {kSharing, key()}}},
        {"SharingInstalledRefusesOn98",
         Platform::Win98,
         {},
         runServices,
         {kSharing},
         {"Kestrune - x - Kestrune", "Setup - Kestrune"},
         "KRRunning",
         true,
         nullptr,
         "Vospen",
         "0",
         {{"Vospen", kSharingMessage, "none", "exclamation"}},
         {},
         {{kRunServices, key()}, {std::string(kRunServices) + "|Other", sz("other.exe")}, {kSharing, key()}}},
        // A running product whose window is not shown is running all the same.
        {"HiddenWindowOfTheProductCounts",
         Platform::NT,
         {},
         runServices,
         {},
         {"hidden: - Kestrune Service"},
         "KRRunning",
         true,
         nullptr,
         "Vospen",
         "0",
         {{"Vospen", kRunningMessage, "none", "exclamation"}},
         {},
         {{kRunServices, key()}, {std::string(kRunServices) + "|Other", sz("other.exe")}}},
        {"NeitherGoesOn",
         Platform::NT,
         {},
         runServices,
         {},
         {"Kestrune Setup - Kestrune"},
         "KRRunning",
         true,
         nullptr,
         "Vospen",
         "1",
         {},
         {},
         {{kRunServices, key()}, {std::string(kRunServices) + "|Other", sz("other.exe")}}},
        {"NoRunServicesKeyIsNotCreated",
         Platform::Win98,
         {},
         {},
         {},
         {},
         "KRRunning",
         true,
         nullptr,
         "Vospen",
         "1",
         {},
         {},
         {}},
        {"CaptionFollowsTheFileName",
         Platform::NT,
         {},
         {},
         {},
         {" - Kestrune"},
         "KRRunning",
         true,
         nullptr,
         "Kestrune Checks",
         "0",
         {{"Kestrune Checks", kRunningMessage, "none", "exclamation"}},
         {},
         {}},
        {"InstallOnNT",
         Platform::NT,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         merged(migrated(), {{"c:\\windows\\system32\\drivers\\dne.sys", "driver dne.sys"},
                             {"c:\\windows\\inf\\dne2000.inf", "<gone>"},
                             {"c:\\windows\\inf\\oem41.inf", "<gone>"},
                             {"c:\\windows\\inf\\oem41.pnf", "<gone>"}}),
         installedRegistry(true)},
        {"InstallOn98",
         Platform::Win98,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         merged(migrated(), {{"c:\\windows\\system\\dnemac.vxd", "driver dnemac.vxd"},
                             {"c:\\windows\\system\\dnepro.vxd", "driver dnepro.vxd"},
                             {"c:\\windows\\system\\dnes.dll", "driver dnes.dll"},
                             {"c:\\windows\\inf\\dnemac.inf", "driver dnemac.inf"},
                             {"c:\\windows\\inf\\dnepro.inf", "driver dnepro.inf"}}),
         installedRegistry(false)},
        {"InstallWithoutProductKey",
         Platform::NT,
         installFiles(),
         runServices,
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         {{"c:\\windows\\system32\\drivers\\dne.sys", "driver dne.sys"},
          {"c:\\windows\\inf\\dne2000.inf", "<gone>"},
          {"c:\\windows\\inf\\oem41.inf", "<gone>"},
          {"c:\\windows\\inf\\oem41.pnf", "<gone>"}},
         [] {
             auto entries = installedRegistry(true);
             entries.erase(kProduct);
             entries.erase(std::string(kProduct) + "|Path");
             entries.erase(std::string(kProduct) + "|Run As A Service");
             return entries;
         }()},
        {"InstallWithoutTargetReportsError",
         Platform::Win98,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         nullptr,
         "Vospen",
         "1",
         {{"Install Error", kInstallError, "installer", "none"}},
         {},
         {{kRunServices, key()},
          {std::string(kRunServices) + "|Other", sz("other.exe")},
          {std::string(kRunServices) + "|Kestrune", sz("kestrune.exe")},
          {kProduct, key()},
          {std::string(kProduct) + "|Path", sz(kOldPath)}}},
        // INF names in capitals, "Deterministic" just inside the first 2047
        // characters when line ends count one (text reading), beyond them,
        // and after a NUL.
        {"InfCleanUpReadsTextAndIgnoresLetterCase",
         Platform::NT,
         {{"C:\\windows\\inf\\OEM43.INF", "Deterministic Networks"},
          {"C:\\windows\\inf\\OEM43.PNF", "compiled"},
          {"C:\\windows\\inf\\oem44.inf", std::string(2047, 'x') + "Deterministic"},
          {"C:\\windows\\inf\\oem45.inf", std::string("x") + std::string(1, '\0') + "Deterministic"},
          {"C:\\windows\\inf\\oem46.inf", lines(20, 100) + "Deterministic"},
          {"C:\\windows\\inf\\oem47.inf", lines(20, 101) + "Deterministic"}},
         {},
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         {{"c:\\windows\\inf\\oem43.inf", "<gone>"},
          {"c:\\windows\\inf\\oem43.pnf", "<gone>"},
          {"c:\\windows\\inf\\oem46.inf", "<gone>"}},
         {{kRun + std::string("|KestruneRun"), sz("<target~>\\Kestrune.exe /InstallWizard")},
          {std::string(kAppPath) + "|Path", sz("<target~>")},
          {std::string(kAppPath) + "|", sz("<target~>\\Kestrune.exe")},
          {kAppPath, key()}}},
        // Data of the earlier installation that does not reach the target
        // leaves the earlier folder as it was: no deletion, no note. A target
        // that is a file takes no data at all (nor the driver).
        {"TargetThatIsAFileKeepsTheEarlierFolder",
         Platform::NT,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         "C:\\Program Files\\Kestrune\\Kestrune.exe",
         "Vospen",
         "1",
         {},
         [] {
             auto files = withoutMigration(true);
             files.erase("c:\\windows\\system32\\drivers\\dne.sys");
             return files;
         }(),
         [] {
             auto entries = installedRegistry(true);
             entries[kRun + std::string("|KestruneRun")] = sz("<target~>\\Kestrune.exe\\Kestrune.exe /InstallWizard");
             entries[std::string(kAppPath) + "|Path"] = sz("<target~>\\Kestrune.exe");
             entries[std::string(kAppPath) + "|"] = sz("<target~>\\Kestrune.exe\\Kestrune.exe");
             return entries;
         }()},
        // A folder where one data file goes: the others are copied all the
        // same.
        {"DataFileBlockedByAFolderKeepsTheEarlierFolder",
         Platform::NT,
         [] {
             auto files = installFiles();
             files.erase(std::remove_if(
                             files.begin(), files.end(),
                             [](const auto &file) { return file.first == "C:\\Program Files\\Kestrune\\Users.dat"; }),
                         files.end());
             files.push_back({"C:\\Program Files\\Kestrune\\Users.dat\\keep", "x"});
             return files;
         }(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         merged(withoutMigration(true), {{"c:\\program files\\kestrune\\mappedports.dat", "old ports"},
                                         {"c:\\program files\\kestrune\\antivirusexceptions.dat", "old exceptions"}}),
         installedRegistry(true)},
        // The earlier installation is the target, named in other letter case.
        {"EarlierInstallationInTheTarget",
         Platform::NT,
         installFiles(),
         {{kProduct, "Path", "c:\\PROGRAM FILES\\kestrune\\Kestrune.exe"}},
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         withoutMigration(true),
         productOnly(sz("c:\\PROGRAM FILES\\kestrune\\Kestrune.exe"))},
        // A "Path" without a folder, one of 512 bytes (read), one of 513
        // (refused), one that is a number (refused).
        {"PathWithoutFolder",
         Platform::NT,
         installFiles(),
         {{kProduct, "Path", "Kestrune.exe"}},
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         withoutMigration(true),
         productOnly(sz("Kestrune.exe"))},
        {"PathOf512BytesIsRead",
         Platform::NT,
         installFiles(),
         {{kProduct, "Path", longPath(511)}},
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         merged(migrated(), withoutMigration(true)),
         productOnly(sz(longPath(511)))},
        {"PathOf513BytesIsRefused",
         Platform::NT,
         installFiles(),
         {{kProduct, "Path", longPath(512)}},
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         withoutMigration(true),
         productOnly(sz(longPath(512)))},
        {"PathAsNumberIsRefused",
         Platform::Win98,
         installFiles(),
         {{kProduct, "Path", "7", true}},
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         withoutMigration(false),
         productOnly("4:\\x07\\x00\\x00\\x00")},
        // A target folder that does not exist: no short form, so no file is
        // copied anywhere; the registry gets the folder as passed.
        {"MissingTargetCopiesNothing",
         Platform::NT,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         "C:\\Program Files\\Nowhere",
         "Vospen",
         "1",
         {},
         {{"c:\\windows\\inf\\dne2000.inf", "<gone>"},
          {"c:\\windows\\inf\\oem41.inf", "<gone>"},
          {"c:\\windows\\inf\\oem41.pnf", "<gone>"}},
         [] {
             auto entries = installedRegistry(true);
             entries[kRun + std::string("|KestruneRun")] =
                 sz("C:\\Program Files\\Nowhere\\Kestrune.exe /InstallWizard");
             entries[std::string(kAppPath) + "|Path"] = sz("C:\\Program Files\\Nowhere");
             entries[std::string(kAppPath) + "|"] = sz("C:\\Program Files\\Nowhere\\Kestrune.exe");
             return entries;
         }()},
        // A read-only stale INF file is not deleted: the clean-up finds it
        // again on every pass and gives up after its passes. (A read-only
        // destination of a copy is left out: Windows refuses to overwrite it,
        // Wine run as root overwrites it.)
        {"ReadOnlyStaleInfIsKept",
         Platform::NT,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         [] {
             auto files = merged(migrated(), withoutMigration(true));
             files.erase("c:\\windows\\inf\\oem41.inf");
             return files;
         }(),
         installedRegistry(true),
         {},
         {"C:\\windows\\inf\\oem41.inf"}},
        // A target given with a separator at its end: its short form keeps
        // it, and the composed paths hold two separators in a row, which
        // Windows takes as one.
        {"TargetWithTrailingSeparator",
         Platform::NT,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         "C:\\Program Files\\Kestrune\\",
         "Vospen",
         "1",
         {},
         merged(migrated(), withoutMigration(true)),
         [] {
             auto entries = installedRegistry(true);
             entries[kRun + std::string("|KestruneRun")] = sz("<target~>\\\\Kestrune.exe /InstallWizard");
             entries[std::string(kAppPath) + "|Path"] = sz("<target~>\\");
             entries[std::string(kAppPath) + "|"] = sz("<target~>\\\\Kestrune.exe");
             return entries;
         }()},
        // An error box whose owner is not a window is not shown at all.
        {"ErrorBoxWithAStaleOwner",
         Platform::NT,
         {},
         {},
         {},
         {},
         "InstVospen",
         false,
         nullptr,
         "Vospen",
         "1",
         {},
         {},
         {},
         {"--arg1", "0x7ff0001"}},
        // Key and value names are found whatever their letter case.
        {"RegistryNamesIgnoreLetterCase",
         Platform::NT,
         {},
         {{"SOFTWARE\\microsoft\\WINDOWS\\CurrentVersion\\runservices", "KESTRUNE", "kestrune.exe"},
          {kRunServices, "Other", "other.exe"}},
         {},
         {},
         "KRRunning",
         true,
         nullptr,
         "Vospen",
         "1",
         {},
         {},
         {{kRunServices, key()}, {std::string(kRunServices) + "|Other", sz("other.exe")}}},
        // A "Path" stored without its terminator names the same folder. (How
        // it reads back is the platform's: our layer gives the bytes as
        // stored, Wine adds a terminator.)
        {"PathWithoutTerminator",
         Platform::NT,
         installFiles(),
         {{kProduct, "Path", kOldPath, false, true}},
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         merged(migrated(), withoutMigration(true)),
         [] {
             auto entries = productOnly("");
             entries.erase(std::string(kProduct) + "|Path");
             return entries;
         }(),
         {},
         {},
         {std::string(kProduct) + "|Path"}},
        // The arguments that the exports ignore change nothing.
        {"IgnoredArgumentsChangeNothing",
         Platform::Win98,
         installFiles(),
         installValues,
         {},
         {},
         "InstVospen",
         true,
         kTarget,
         "Vospen",
         "1",
         {},
         merged(migrated(), withoutMigration(false)),
         installedRegistry(false),
         {"--arg2", "0xdeadbeef", "--arg3", "0xffffffff", "--arg5", "7"}},
        {"RestoreFocusOnNoWindow",
         Platform::NT,
         {},
         {},
         {},
         {},
         "RestoreFocus",
         false,
         nullptr,
         "Vospen",
         "1",
         {},
         {},
         {},
         {"--arg1", "0", "--arg4-number", "0x12345678"}},
        {"RestoreFocusOnAStaleWindow",
         Platform::NT,
         {},
         {},
         {},
         {},
         "RestoreFocus",
         false,
         nullptr,
         "Vospen",
         "1",
         {},
         {},
         {},
         {"--arg1", "0x7ff0001", "--arg2", "3"}},
    };
}

// ---- What a backend reports ----

struct Outcome {
    std::string result;
    std::vector<Box> boxes;
    std::map<std::string, std::string> fileChanges;
    std::map<std::string, std::string> registry;
    std::string problem; // a failure of the run itself (time limit, no host)
};

// Bytes as the outcomes show them: printable ASCII as is, "\\" doubled,
// everything else \xHH.
std::string escaped(const std::string &bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The text in lower case (ASCII), as paths are compared on Windows.
std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text with every `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return text;
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A file's bytes.
std::string readWhole(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file of the watched folders with its content, by lower-case Windows
// path.
std::map<std::string, std::string> snapshot(const fs::path &driveRoot)
{
    std::map<std::string, std::string> files;
    for (const std::string &folder : kWatchedFolders) {
        fs::path host = hostPath(driveRoot, folder);
        std::error_code error;
        if (!fs::is_directory(host, error))
            continue;
        for (const auto &entry : fs::directory_iterator(host, error))
            if (entry.is_regular_file())
                files[lower(folder + "\\" + entry.path().filename().string())] = readWhole(entry.path());
    }
    return files;
}

std::map<std::string, std::string> changes(const std::map<std::string, std::string> &before,
                                           const std::map<std::string, std::string> &after)
{
    std::map<std::string, std::string> changed;
    for (const auto &file : after) {
        auto old = before.find(file.first);
        if (old == before.end() || old->second != file.second)
            changed[file.first] = file.second;
    }
    for (const auto &file : before)
        if (!after.count(file.first))
            changed[file.first] = "<gone>";
    return changed;
}

// One place the scenarios run: a machine to set up, the library to call, and
// what to read back.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    virtual fs::path driveRoot() const = 0;
    // A fresh machine for the scenario (files are put by the runner).
    virtual void prepare(const Scenario &scenario) = 0;
    virtual void openWindow(const std::string &title, bool shown) = 0;
    // Makes the call, closing each message box as a user would.
    virtual Outcome call(const Scenario &scenario) = 0;
    virtual std::string shortForm(const std::string &path) = 0;
    // The watched registry entries that exist, as in Scenario::registry.
    virtual std::map<std::string, std::string> readRegistry() = 0;
    virtual void cleanUp() = 0;
};

// The host's printed installer window ("window N") and result (last line).
void parseHostOutput(const std::string &text, std::string &window, std::string &result)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("window ", 0) == 0)
            window = line.substr(7);
        else if (!line.empty() && line.rfind("calling ", 0) != 0)
            result = line;
    }
}

// A box's owner as the outcomes name it.
std::string ownerName(const std::string &owner, const std::string &installer)
{
    if (owner.empty() || owner == "0")
        return "none";
    return owner == installer ? "installer" : "other:" + owner;
}

// ---- Our layer: Vospen.so through the Linux host on a temporary root ----

class LayerBackend : public Backend {
public:
    std::string name() const override { return "our layer"; }
    fs::path driveRoot() const override { return root_ / "drive_c"; }

    void prepare(const Scenario &scenario) override
    {
        temp_.reset(); // the earlier root let go before the new one is set
        temp_ = std::make_unique<testcommon::TempRoot>();
        ASSERT_FALSE(temp_->path().empty());
        root_ = temp_->path();
        GetFileAttributesA("C:\\"); // drive C with its Windows tree
        if (scenario.platform == Platform::NT)
            w32testSetVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600);
        else
            w32testSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
        for (const std::string &path : scenario.keys)
            writeKey(path, nullptr, nullptr);
        for (const RegistryEntry &entry : scenario.values)
            writeKey(entry.key, entry.name.c_str(), entry.text.c_str(), entry.dword, entry.unterminated);
    }

    void openWindow(const std::string &title, bool shown) override
    {
        HWND window = w32testCreateForeignWindow(title.c_str(), shown ? TRUE : FALSE);
        ASSERT_NE(window, nullptr);
        windows_.push_back(window);
    }

    Outcome call(const Scenario &scenario) override
    {
        Outcome outcome;
        fs::path library = testcommon::builtFile(VOSPEN_LIBRARY);
        if (std::string(scenario.libraryName) != "Vospen") {
            library = root_ / (std::string(scenario.libraryName) + ".so");
            fs::copy_file(testcommon::builtFile(VOSPEN_LIBRARY), library);
        }
        std::vector<std::string> argv{testcommon::builtFile(VOSPEN_HOST), "--byte"};
        if (scenario.hostWindow)
            argv.push_back("--window");
        if (scenario.target) {
            argv.push_back("--arg4");
            argv.push_back(scenario.target);
        }
        if (std::string(scenario.exportName) != "InstVospen")
            argv.erase(argv.begin() + 1); // a full 32-bit result
        argv.insert(argv.end(), scenario.hostOptions.begin(), scenario.hostOptions.end());
        argv.push_back(library.string());
        argv.push_back(scenario.exportName);

        w32testBoxAnswererStart();
        int code = -1;
        std::string out = runCommand(argv, 60, &code, {"W32_ROOT=" + root_.string()});
        std::vector<W32TestBox> boxes(8);
        int count = w32testBoxAnswererStop(boxes.data(), static_cast<int>(boxes.size()));
        if (code != 0)
            outcome.problem = "the Linux host ended with " + std::to_string(code) + ": " + out;
        std::string window;
        parseHostOutput(out, window, outcome.result);
        for (int i = 0; i < std::min(count, 8); ++i)
            outcome.boxes.push_back({boxes[i].caption, boxes[i].text,
                                     ownerName(std::to_string(reinterpret_cast<uintptr_t>(boxes[i].owner)), window),
                                     iconName(boxes[i].style)});
        return outcome;
    }

    std::string shortForm(const std::string &path) override
    {
        char buffer[2048];
        DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
        return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
    }

    std::map<std::string, std::string> readRegistry() override
    {
        std::map<std::string, std::string> entries;
        for (const std::string &path : kWatchedKeys) {
            HKEY handle = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &handle) == ERROR_SUCCESS) {
                entries[path] = key();
                RegCloseKey(handle);
            }
        }
        for (const auto &value : kWatchedValues) {
            HKEY handle = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, value.first.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
                continue;
            DWORD type = 0, size = 0;
            if (RegQueryValueExA(handle, value.second.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
                std::string data(size, '\0');
                if (RegQueryValueExA(handle, value.second.c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE *>(data.data()), &size) == ERROR_SUCCESS) {
                    data.resize(size);
                    entries[value.first + "|" + value.second] = std::to_string(type) + ":" + escaped(data);
                }
            }
            RegCloseKey(handle);
        }
        return entries;
    }

    void cleanUp() override
    {
        for (HWND window : windows_)
            w32testDestroyForeignWindow(window);
        windows_.clear();
        temp_.reset();
        root_.clear();
    }

private:
    static void writeKey(const std::string &path, const char *name, const char *text, bool dword = false,
                         bool unterminated = false)
    {
        HKEY handle = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
        if (name && dword) {
            DWORD number = static_cast<DWORD>(std::strtoul(text, nullptr, 0));
            EXPECT_EQ(
                RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number),
                ERROR_SUCCESS);
        } else if (name) {
            EXPECT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                                     static_cast<DWORD>(std::strlen(text) + (unterminated ? 0 : 1))),
                      ERROR_SUCCESS);
        }
        RegCloseKey(handle);
    }

    std::unique_ptr<testcommon::TempRoot> temp_; // the layer's root while a scenario runs
    fs::path root_;
    std::vector<HWND> windows_;
};

// ---- Wine: Vospen.dll through insthost.exe on the prefix ----

// A text for a .reg file: backslashes and quotes escaped.
std::string regText(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Undoes winprobe's escaping of a text.
std::string unescapeProbe(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

class WineBackend : public Backend {
public:
    std::string name() const override { return "Wine"; }
    fs::path driveRoot() const override { return wine().driveC(); }

    void prepare(const Scenario &scenario) override
    {
        // One registry file sets the machine: the keys of earlier scenarios
        // gone, the platform version, the scenario's keys and values.
        std::ostringstream reg;
        reg << "REGEDIT4\r\n\r\n";
        for (const char *path : {kProduct, kRunServices, kAppPath, kSharing, "Software\\Brelix", kUninstall})
            reg << "[-HKEY_LOCAL_MACHINE\\" << path << "]\r\n\r\n";
        reg << "[HKEY_LOCAL_MACHINE\\" << kRun << "]\r\n\"KestruneRun\"=-\r\n\r\n";
        reg << "[HKEY_CURRENT_USER\\Software\\Wine]\r\n\"Version\"="
            << (scenario.platform == Platform::Win98 ? "\"win98\"" : "-") << "\r\n\r\n";
        for (const std::string &path : scenario.keys)
            reg << "[HKEY_LOCAL_MACHINE\\" << path << "]\r\n\r\n";
        for (const RegistryEntry &entry : scenario.values) {
            if (entry.unterminated)
                continue; // written below, as RegSetValueExA stores it
            reg << "[HKEY_LOCAL_MACHINE\\" << entry.key << "]\r\n\"" << regText(entry.name) << "\"=";
            if (entry.dword) {
                char number[16];
                std::snprintf(number, sizeof number, "dword:%08lx", std::strtoul(entry.text.c_str(), nullptr, 0));
                reg << number << "\r\n\r\n";
            } else {
                reg << "\"" << regText(entry.text) << "\"\r\n\r\n";
            }
        }
        fs::path file = wine().driveC() / "scenario.reg";
        std::ofstream(file, std::ios::binary) << reg.str();
        int code = -1;
        std::string out = wine().run({"reg", "import", "C:\\scenario.reg"}, 60, &code);
        ASSERT_EQ(code, 0) << "reg import: " << out;
        fs::remove(file);
        for (const RegistryEntry &entry : scenario.values) {
            if (!entry.unterminated)
                continue;
            out = wine().run({probe(), "set", entry.key + "|" + entry.name, entry.text, "unterminated"}, 30, &code);
            ASSERT_EQ(code, 0) << "winprobe set: " << out;
        }
    }

    void openWindow(const std::string &title, bool shown) override
    {
        auto child = std::make_unique<Child>();
        std::vector<std::string> args{probe(), "window", title, "120"};
        if (!shown)
            args.push_back("hidden");
        ASSERT_TRUE(child->start(wine().command(args)));
        for (int i = 0; i < 300 && child->output().find("window ") == std::string::npos; ++i)
            pause(20);
        ASSERT_NE(child->output().find("window "), std::string::npos) << "no window \"" << title << "\" under Wine";
        windows_.push_back(std::move(child));
    }

    Outcome call(const Scenario &scenario) override
    {
        Outcome outcome;
        fs::path folder = wine().driveC() / "vospen";
        fs::create_directories(folder);
        std::string library = std::string(scenario.libraryName) + ".dll";
        fs::copy_file(wine().exe("setup/Vospen.dll"), folder / library, fs::copy_options::overwrite_existing);

        std::vector<std::string> args{wine().exe("tools/insthost/insthost.exe").string(), "--announce"};
        if (std::string(scenario.exportName) == "InstVospen")
            args.push_back("--byte");
        if (scenario.hostWindow)
            args.push_back("--window");
        if (scenario.target) {
            args.push_back("--arg4");
            args.push_back(scenario.target);
        }
        args.insert(args.end(), scenario.hostOptions.begin(), scenario.hostOptions.end());
        args.push_back("C:\\vospen\\" + library);
        args.push_back(scenario.exportName);

        // Wine now and then fails to start a program (it ends at once, having
        // printed nothing); the host announces the call just before making
        // it, so without that line the call was never made and is tried once
        // more.
        std::string window;
        for (int attempt = 0; attempt < 2; ++attempt) {
            outcome = Outcome{};
            bool called = false;
            if (hostRun(args, outcome, window, called) || called)
                break;
            std::printf("[ wine ] insthost.exe did not start (%s); once more\n", outcome.problem.c_str());
        }
        for (Box &box : outcome.boxes)
            box.owner = ownerName(box.owner, window);
        fs::remove_all(folder);
        return outcome;
    }

    // Runs the host once, pressing each message box it shows; true when it
    // ended with exit code 0. `window` gets the installer window it printed,
    // `called` whether it came to the call.
    static bool hostRun(const std::vector<std::string> &args, Outcome &outcome, std::string &window, bool &called)
    {
        window.clear();
        Child host;
        int code = runAnsweringBoxes(args, host, outcome);
        parseHostOutput(host.output(), window, outcome.result);
        called = host.output().find("calling ") != std::string::npos;
        if (code != 0 && outcome.problem.empty())
            outcome.problem = "insthost.exe ended with " + std::to_string(code) +
                              (host.timedOut() ? " (time limit)" : "") + "; output: " + host.output() +
                              "; errors: " + host.errors();
        return code == 0;
    }

    // Runs a Win32 program under Wine as `program` to its end, pressing each
    // message box it shows as a user would (the boxes go to `outcome`), and
    // returns its exit code (-1: it did not start, or was killed at the time
    // limit).
    static int runAnsweringBoxes(const std::vector<std::string> &args, Child &program, Outcome &outcome)
    {
        if (!program.start(wine().command(args))) {
            outcome.problem = "cannot start Wine";
            return -1;
        }
        std::string lastBox;
        // Boxes come while the program runs; each is pressed once it is seen.
        // A minute at most: no scenario takes a tenth of that.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (program.running() && std::chrono::steady_clock::now() < deadline) {
            std::map<std::string, std::string> box = boxOnScreen();
            if (box.empty())
                continue;
            if (box["caption"] + box["text"] != lastBox) {
                outcome.boxes.push_back({box["caption"], box["text"], box["owner"], box["icon"]});
                lastBox = box["caption"] + box["text"];
            }
            press(box["button"]);
        }
        return program.finish(5);
    }

    std::string shortForm(const std::string &path) override
    {
        std::string out = wine().run({probe(), "short", path}, 30);
        if (out.rfind("short ", 0) != 0)
            return {};
        std::string text = out.substr(6);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return unescapeProbe(text);
    }

    std::map<std::string, std::string> readRegistry() override
    {
        std::vector<std::string> args{probe(), "reg"};
        for (const std::string &path : kWatchedKeys)
            args.push_back("key:" + path);
        for (const auto &value : kWatchedValues)
            args.push_back("value:" + value.first + "|" + value.second);
        std::string out = wine().run(args, 30);
        std::map<std::string, std::string> entries;
        std::istringstream lines(out);
        size_t index = 0;
        for (std::string line; std::getline(lines, line); ++index) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (index < kWatchedKeys.size()) {
                if (line.size() > 2 && line.compare(line.size() - 2, 2, " 1") == 0)
                    entries[kWatchedKeys[index]] = key();
                continue;
            }
            size_t v = index - kWatchedKeys.size();
            if (v >= kWatchedValues.size())
                break;
            // "value ITEM TYPE HEX" or "value ITEM none": the last two words.
            size_t hexAt = line.rfind(' ');
            size_t typeAt = line.rfind(' ', hexAt - 1);
            if (line.compare(hexAt + 1, std::string::npos, "none") == 0 || typeAt == std::string::npos)
                continue;
            std::string type = line.substr(typeAt + 1, hexAt - typeAt - 1);
            std::string hex = line.substr(hexAt + 1), bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            entries[kWatchedValues[v].first + "|" + kWatchedValues[v].second] = type + ":" + escaped(bytes);
        }
        return entries;
    }

    void cleanUp() override
    {
        windows_.clear(); // killing the probes takes their windows away
    }

private:
    static std::string probe() { return wine().exe("tools/winprobe/winprobe.exe").string(); }

    // The message box on the screen now, if any: caption, text, owner and
    // the place of its OK button.
    static std::map<std::string, std::string> boxOnScreen()
    {
        std::map<std::string, std::string> box;
        std::string out = wine().run({probe(), "box", "300"}, 30);
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            size_t space = line.find(' ');
            if (space != std::string::npos)
                box[line.substr(0, space)] = unescapeProbe(line.substr(space + 1));
        }
        return box;
    }

    // Presses the button at "X Y" as a user does: the pointer there, a click.
    static void press(const std::string &place)
    {
        int x = 0, y = 0;
        if (std::sscanf(place.c_str(), "%d %d", &x, &y) != 2)
            return;
        w32testMoveMouse(x, y);
        w32testButton(1, TRUE);
        w32testButton(1, FALSE);
        pause(200);
    }

    std::vector<std::unique_ptr<Child>> windows_;
};

// ---- The runner ----

struct ScenarioRun {
    Outcome outcome;
    std::string targetShort, oldShort;
};

// Sets up the scenario's machine on one backend, calls, and reads back.
ScenarioRun runScenario(Backend &backend, const Scenario &scenario)
{
    ScenarioRun run;
    backend.prepare(scenario);
    if (::testing::Test::HasFatalFailure())
        return run;
    std::map<std::string, std::string> before;
    for (const auto &file : scenario.files) {
        fs::path path = hostPath(backend.driveRoot(), file.first);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << file.second;
    }
    // Read-only as Windows shows it: no write permission on the file.
    for (const std::string &file : scenario.readOnly)
        fs::permissions(hostPath(backend.driveRoot(), file),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::create_directories(hostPath(backend.driveRoot(), kTarget));
    // Every Windows 9x machine has its system folder (a 64-bit Wine prefix
    // lacks it).
    if (scenario.platform == Platform::Win98)
        fs::create_directories(hostPath(backend.driveRoot(), "C:\\windows\\system"));
    before = snapshot(backend.driveRoot());
    run.targetShort = backend.shortForm(kTarget);
    run.oldShort = backend.shortForm(kOld);
    for (const std::string &title : scenario.titles) {
        bool hidden = title.rfind("hidden:", 0) == 0;
        backend.openWindow(hidden ? title.substr(7) : title, !hidden);
    }
    run.outcome = backend.call(scenario);
    run.outcome.fileChanges = changes(before, snapshot(backend.driveRoot()));
    run.outcome.registry = backend.readRegistry();
    for (const std::string &entry : scenario.unwatched)
        run.outcome.registry.erase(entry);
    // Short forms are the file system's own: compare them by what they stand for.
    for (auto &entry : run.outcome.registry) {
        if (!run.targetShort.empty())
            entry.second = replaceAll(entry.second, escaped(run.targetShort), "<target~>");
        if (!run.oldShort.empty())
            entry.second = replaceAll(entry.second, escaped(run.oldShort), "<old~>");
    }
    // Put the Windows folders back for the next scenario.
    for (const auto &change : run.outcome.fileChanges)
        if (change.first.rfind("c:\\windows\\", 0) == 0 && !before.count(change.first))
            fs::remove(hostPath(backend.driveRoot(), change.first));
    for (const auto &file : scenario.files)
        if (file.first.rfind("C:\\windows\\", 0) == 0)
            fs::remove(hostPath(backend.driveRoot(), file.first));
    std::error_code ignored;
    fs::remove_all(hostPath(backend.driveRoot(), kTarget), ignored);
    fs::remove_all(hostPath(backend.driveRoot(), kOld), ignored);
    backend.cleanUp();
    return run;
}

// Entries one per line, for failure messages that show the difference.
std::string describe(const std::map<std::string, std::string> &entries)
{
    std::string text;
    for (const auto &entry : entries)
        text += "\n    " + entry.first + " = " + entry.second;
    return text.empty() ? "\n    (none)" : text;
}

class Scenarios : public ::testing::TestWithParam<Scenario> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(wine().problem.empty()) << wine().problem; }
};

TEST_P(Scenarios, SameOutcomeOnOurLayerAndOnWine)
{
    ASSERT_TRUE(wine().problem.empty()) << wine().problem;
    const Scenario &scenario = GetParam();
    LayerBackend layer;
    WineBackend wineBackend;
    ScenarioRun ours = runScenario(layer, scenario);
    ASSERT_FALSE(HasFatalFailure());
    ScenarioRun theirs = runScenario(wineBackend, scenario);
    ASSERT_FALSE(HasFatalFailure());

    for (const ScenarioRun *run : {&ours, &theirs}) {
        const char *who = run == &ours ? "our layer" : "Wine";
        SCOPED_TRACE(who);
        EXPECT_EQ(run->outcome.problem, "");
        EXPECT_EQ(run->outcome.result, scenario.result);
        EXPECT_EQ(run->outcome.boxes, scenario.boxes);
        EXPECT_EQ(describe(run->outcome.fileChanges), describe(scenario.fileChanges));
        EXPECT_EQ(describe(run->outcome.registry), describe(scenario.registry));
        EXPECT_FALSE(run->targetShort.empty()) << "no short form of " << kTarget;
    }
    // And so with each other: where they part, the layer is wrong.
    EXPECT_EQ(ours.outcome.result, theirs.outcome.result) << "result: our layer vs Wine";
    EXPECT_EQ(ours.outcome.boxes, theirs.outcome.boxes) << "message boxes: our layer vs Wine";
    EXPECT_EQ(describe(ours.outcome.fileChanges), describe(theirs.outcome.fileChanges)) << "files: our layer vs Wine";
    EXPECT_EQ(describe(ours.outcome.registry), describe(theirs.outcome.registry)) << "registry: our layer vs Wine";
    std::printf("[ short forms ] our layer: %s, %s; Wine: %s, %s\n", ours.targetShort.c_str(), ours.oldShort.c_str(),
                theirs.targetShort.c_str(), theirs.oldShort.c_str());
}

INSTANTIATE_TEST_SUITE_P(Installer, Scenarios, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return info.param.name; });

// ---- The example installer: Vospen.dll driven by an NSIS installer ----

// The example installers of the Win32 build: around Vospen.dll, and around a
// library with the same exports that does nothing.
const char kExampleInstaller[] = "packaging/nsis/kestrune-setup.exe";
const char kStubInstaller[] = "tests/wine/installer/kestrune-setup-stub.exe";

// The uninstaller the example installer writes into the target.
const char kUninstaller[] = "c:\\program files\\kestrune\\uninstall.exe";

// The product's files that the example installer carries, as the outcomes
// show them in the target.
std::map<std::string, std::string> productFiles()
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(testcommon::sourceFile(KESTRUNE_PRODUCT)))
        files[lower(std::string(kTarget) + "\\" + entry.path().filename().string())] = readWhole(entry.path());
    return files;
}

// The install scenarios' machine without the product's files, which the
// installer brings: the earlier installation and the stale INF files.
std::vector<std::pair<std::string, std::string>> earlierInstallation()
{
    auto files = installFiles();
    const std::string target = std::string(kTarget) + "\\";
    files.erase(
        std::remove_if(files.begin(), files.end(), [&](const auto &file) { return file.first.rfind(target, 0) == 0; }),
        files.end());
    return files;
}

// A run of an example installer on the earlier installation, with the
// product's windows `titles` open; the outcome expected of it. The result is
// the installer's exit code.
Scenario installerScenario(const char *name, std::vector<std::string> titles, const char *exitCode,
                           std::vector<Box> boxes, std::map<std::string, std::string> files,
                           std::map<std::string, std::string> registry)
{
    return {name,
            Platform::NT,
            earlierInstallation(),
            earlierRegistry(true),
            {},
            std::move(titles),
            "",
            false,
            kTarget,
            "Vospen",
            exitCode,
            std::move(boxes),
            std::move(files),
            std::move(registry)};
}

// The silent install: the product's files, Vospen's install step over the
// earlier installation (the driver from the product's folder), the
// RunServices value gone by the check before it, and the uninstall entry.
Scenario silentInstall()
{
    std::map<std::string, std::string> product = productFiles();
    std::map<std::string, std::string> files = merged(merged(migrated(), withoutMigration(true)), product);
    files["c:\\windows\\system32\\drivers\\dne.sys"] = product.at(lower(std::string(kTarget) + "\\dne.sys"));
    files[kUninstaller] = "<program>";
    std::map<std::string, std::string> registry = installedRegistry(false);
    registry[kUninstall] = key();
    registry[std::string(kUninstall) + "|DisplayName"] = sz("Kestrune");
    registry[std::string(kUninstall) + "|UninstallString"] = sz("\"" + std::string(kTarget) + "\\Uninstall.exe\"");
    return installerScenario("SilentInstall", {}, "0", {}, files, registry);
}

// The silent install, then its uninstaller: the product's files, the
// uninstaller, its entry and the install step's entries that name the folder
// are gone; the migrated data, the driver and the earlier folder's changes
// stay.
Scenario installThenUninstall()
{
    Scenario scenario = silentInstall();
    scenario.name = "InstallThenUninstall";
    for (const auto &file : productFiles())
        scenario.fileChanges.erase(file.first);
    scenario.fileChanges.erase(kUninstaller);
    for (const char *gone : {kUninstall, kAppPath})
        for (auto entry = scenario.registry.begin(); entry != scenario.registry.end();)
            entry = entry->first.rfind(gone, 0) == 0 ? scenario.registry.erase(entry) : std::next(entry);
    scenario.registry.erase(kRun + std::string("|KestruneRun"));
    return scenario;
}

// The product runs: its box, no owner in a silent install; the installer
// ends with "aborted by script" having installed nothing, and only the
// check's own removal of the RunServices value happened.
Scenario refusedInstall()
{
    return installerScenario("ProductRunning", {" - KESTRUNE Firewall"}, "2",
                             {{"Vospen", testcommon::kRunningMessage, "none", "exclamation"}}, {},
                             {{kRunServices, key()},
                              {std::string(kRunServices) + "|Other", sz("other.exe")},
                              {kProduct, key()},
                              {std::string(kProduct) + "|Path", sz(kOldPath)}});
}

// Runs an example installer of the Win32 build silently into the scenario's
// target, answering Vospen's boxes as a user would; with `uninstall`, then
// its uninstaller too, as NSIS runs one: from a copy, on the folder.
class InstallerBackend : public WineBackend {
public:
    InstallerBackend(std::string installer, bool uninstall) : installer_(std::move(installer)), uninstall_(uninstall) {}
    std::string name() const override { return "the example installer under Wine"; }

    Outcome call(const Scenario &scenario) override
    {
        Outcome outcome;
        int code = silentRun(wine().exe(installer_).string(), "/D=", scenario.target, outcome);
        outcome.result = std::to_string(code);
        // A silent install has no window of its own to own a box.
        for (Box &box : outcome.boxes)
            box.owner = ownerName(box.owner, "");
        if (uninstall_ && code == 0) {
            fs::path copy = wine().driveC() / "uninstaller.exe";
            std::error_code error;
            fs::copy_file(hostPath(wine().driveC(), std::string(scenario.target) + "\\Uninstall.exe"), copy,
                          fs::copy_options::overwrite_existing, error);
            Outcome uninstalled;
            int uninstall = silentRun(copy.string(), "_?=", scenario.target, uninstalled);
            fs::remove(copy, error);
            if (uninstall != 0 || !uninstalled.boxes.empty())
                outcome.problem = "the uninstaller ended with " + std::to_string(uninstall) + " after " +
                                  std::to_string(uninstalled.boxes.size()) + " boxes";
        }
        return outcome;
    }

private:
    // Runs `program` silently with `option` and `folder` last, answering its
    // boxes into `outcome`; returns its exit code. NSIS reads the folder
    // after /D= or _?= to the end of its command line and takes no quotes
    // there: the folder's words go as arguments of their own, which Wine
    // joins with single spaces.
    static int silentRun(const std::string &program, const std::string &option, const std::string &folder,
                         Outcome &outcome)
    {
        std::vector<std::string> args{program, "/S"};
        std::istringstream words(option + folder);
        for (std::string word; words >> word;)
            args.push_back(word);
        Child run;
        int code = runAnsweringBoxes(args, run, outcome);
        // Wine's launcher failed to start it (it says so): tried once more.
        if (code != 0 && outcome.boxes.empty() &&
            (run.output() + run.errors()).find("ShellExecuteEx failed") != std::string::npos) {
            Child again;
            outcome = Outcome{};
            code = runAnsweringBoxes(args, again, outcome);
        }
        return code;
    }

    std::string installer_; // relative to the Win32 build
    bool uninstall_;
};

// Runs the scenario through an example installer. The uninstaller it writes
// stands in the outcome as "<program>" when it is a Windows program.
ScenarioRun installerRun(const char *installer, const Scenario &scenario, bool thenUninstall = false)
{
    InstallerBackend backend(installer, thenUninstall);
    ScenarioRun run = runScenario(backend, scenario);
    auto uninstaller = run.outcome.fileChanges.find(kUninstaller);
    if (uninstaller != run.outcome.fileChanges.end() && uninstaller->second.rfind("MZ", 0) == 0)
        uninstaller->second = "<program>";
    return run;
}

// The parts of a run that differ from the scenario's outcome ("problem",
// "exit code", "message boxes", "files", "registry"), each with what was
// found and what was expected.
std::map<std::string, std::string> differences(const ScenarioRun &run, const Scenario &scenario)
{
    auto boxes = [](const std::vector<Box> &list) {
        std::ostringstream text;
        for (const Box &box : list)
            text << "\n    " << box;
        return list.empty() ? std::string("\n    (none)") : text.str();
    };
    auto both = [](const std::string &found, const std::string &expected) {
        return found + "\n  expected:" + expected;
    };
    std::map<std::string, std::string> parts;
    if (!run.outcome.problem.empty())
        parts["problem"] = run.outcome.problem;
    if (run.outcome.result != scenario.result)
        parts["exit code"] = both(run.outcome.result, scenario.result);
    if (!(run.outcome.boxes == scenario.boxes))
        parts["message boxes"] = both(boxes(run.outcome.boxes), boxes(scenario.boxes));
    if (describe(run.outcome.fileChanges) != describe(scenario.fileChanges))
        parts["files"] = both(describe(run.outcome.fileChanges), describe(scenario.fileChanges));
    if (describe(run.outcome.registry) != describe(scenario.registry))
        parts["registry"] = both(describe(run.outcome.registry), describe(scenario.registry));
    return parts;
}

// The differences as text, a paragraph for each part; empty when none.
std::string report(const std::map<std::string, std::string> &parts)
{
    std::string text;
    for (const auto &part : parts)
        text += part.first + ": " + part.second + "\n";
    return text;
}

class ExampleInstaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wine().problem.empty()) << wine().problem;
        for (const char *installer : {kExampleInstaller, kStubInstaller})
            ASSERT_TRUE(fs::exists(wine().exe(installer)))
                << wine().exe(installer) << " is missing: the Win32 build makes it with makensis (package nsis)";
    }
};

TEST_F(ExampleInstaller, InstallsSilentlyOverAnEarlierInstallation)
{
    Scenario scenario = silentInstall();
    ScenarioRun run = installerRun(kExampleInstaller, scenario);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(report(differences(run, scenario)), "");
    EXPECT_FALSE(run.targetShort.empty()) << "no short form of " << kTarget;
}

TEST_F(ExampleInstaller, UninstallsWhatItInstalled)
{
    Scenario scenario = installThenUninstall();
    ScenarioRun run = installerRun(kExampleInstaller, scenario, true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(report(differences(run, scenario)), "");
}

TEST_F(ExampleInstaller, StopsBeforeInstallingWhileTheProductRuns)
{
    Scenario scenario = refusedInstall();
    ScenarioRun run = installerRun(kExampleInstaller, scenario);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(report(differences(run, scenario)), "");
}

// The same checks find an installer whose library answers as Vospen does but
// does nothing: no driver, no migration, no registry entries of the install
// step, the RunServices value still there.
TEST_F(ExampleInstaller, ChecksFindALibraryThatDoesNothing)
{
    Scenario scenario = silentInstall();
    ScenarioRun run = installerRun(kStubInstaller, scenario);
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, std::string> parts = differences(run, scenario);
    std::string found = report(parts);
    EXPECT_EQ(run.outcome.result, "0") << found;
    EXPECT_EQ(parts.count("files"), 1u) << found;
    EXPECT_EQ(parts.count("registry"), 1u) << found;
    EXPECT_EQ(run.outcome.fileChanges.count("c:\\windows\\system32\\drivers\\dne.sys"), 0u) << found;
    EXPECT_EQ(run.outcome.registry.count(std::string(kRunServices) + "|Kestrune"), 1u) << found;
}

} // namespace
