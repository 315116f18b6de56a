// Fault sweep of the installer support library: KRRunning and InstVospen are
// called once for every call they make through the layer, each time with
// that one call failing, on an NT and a 9x machine. Every run must end (no
// crash, no hang), answer as the library promises for that failure, show
// only the messages due, and change nothing but what the failed call
// explains: each file and registry entry is as it was before, as the run
// without failure left it, or in a state the failed call accounts for. Files
// outside the target, the earlier installation's folder and the Windows
// folder never change, and the earlier folder is never called safe to delete
// while its data is not in the target.
//
// The library's parts are linked into this program; each run is this
// program again in a child process, on a fresh copy of the fixture's layer
// root, with the box answerer closing the messages on the display.
#include "app.h"
#include "vospen.h"

#include "common/foreign_windows.h"
#include "common/kestrune_texts.h"
#include "common/registry.h"
#include "common/queue.h"
#include "common/temp_root.h"
#include "sweep/sweep_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testcommon::kAppPath;
using testcommon::kDataFiles;
using testcommon::kDeleted;
using testcommon::kInstallError;
using testcommon::kNote;
using testcommon::kProduct;
using testcommon::kRun;
using testcommon::kRunningMessage;
using testcommon::kRunServices;
using testcommon::kSharing;
using testcommon::kSharingMessage;

// A bound against a run that hangs, far above a run's real time.
constexpr int kChildTimeoutMs = 30000;

const char kTarget[] = "C:\\Program Files\\Kestrune";
const char kTargetHost[] = "drive_c/Program Files/Kestrune/";
const char kEarlierHost[] = "drive_c/Old Kestrune/";
const char kWindowsHost[] = "drive_c/WINDOWS/";

using testcommon::kMachines;
using testcommon::Machine;

// ---- the child: one call of an export with the n-th call failing ----

// The installer's own window, as the installer host shows it.
HWND makeInstallerWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KestruneSetupSweep";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "KestruneSetupSweep", "Kestrune Setup", WS_OVERLAPPEDWINDOW, 20, 20, 320, 200,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    testcommon::dispatchQueued();
    return window;
}

// Arguments: the export's name and n (negative: fail nothing, only count).
int childMain(const std::vector<std::string> &args)
{
    if (args.size() != 2)
        return 2;
    const int n = std::atoi(args[1].c_str());
    HWND installer = makeInstallerWindow();
    sweep::report("installer", std::to_string(reinterpret_cast<uintptr_t>(installer)));
    sweep::report("title", VospenTheApp().Title());

    w32testBoxAnswererStart();
    w32testFailNthCall(n);
    long result = -1;
    if (args[0] == "KRRunning")
        result = KRRunning(installer, 0, 0, 0, 0);
    else if (args[0] == "InstVospen")
        result = InstVospen(installer, 0, 0, kTarget, 0) ? 1 : 0;
    w32testFailNthCall(0);
    sweep::reportFailureState();
    std::vector<W32TestBox> boxes(8);
    int total = w32testBoxAnswererStop(boxes.data(), static_cast<int>(boxes.size()));
    boxes.resize(static_cast<size_t>(std::min(total, 8)));
    sweep::reportBoxes(boxes);
    sweep::report("result", std::to_string(result));
    DestroyWindow(installer);
    return 0;
}

// ---- the parent ----

// Writes a file below the root, making its folders.
void putFile(const fs::path &root, const std::string &relative, const std::string &content)
{
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << content;
}

// A value's key in a registry snapshot.
std::string valueKey(const char *path, const char *name)
{
    return std::string("HKLM\\") + path + "\\\\" + name;
}

// One run of the sweep, with what it left behind.
struct Outcome {
    int n = 0;
    sweep::ChildRun run;
    std::string failed; // the call that was made to fail
    int occurrence = 0; // which call of that name it was (1: the first)
    long result = -1;
    HWND installer = nullptr;
    std::string title;
    std::vector<sweep::Box> boxes;
    sweep::Files files;
    sweep::Registry registry;
};

// Runs one export over and over on copies of a fixture: once without
// failure, then with each of its calls failing in turn.
class Sweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("W32_ROOT");
        ASSERT_FALSE(base.path().empty());
        fixture = base.path() / "fixture";
        fs::create_directories(fixture);
        w32testSetRoot(fixture.string().c_str());
        GetFileAttributesA("C:\\"); // drive C with its Windows tree
    }

    void TearDown() override { w32testSetRoot(nullptr); }

    // Ends the fixture: its state is the state before every run.
    void sealFixture()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            RegFlushKey(key); // the store file alone holds the fixture's registry
            RegCloseKey(key);
        }
        initialFiles = sweep::snapshotFiles(fixture);
        initialRegistry = sweep::snapshotRegistry();
    }

    // One run on a fresh copy of the fixture.
    Outcome runOnce(const char *exportName, int n)
    {
        Outcome outcome;
        outcome.n = n;
        fs::path root = base.path() / "run";
        fs::remove_all(root);
        sweep::copyTree(fixture, root);
        outcome.run = sweep::runChild({exportName, std::to_string(n)}, {{"W32_ROOT", root.string()}}, kChildTimeoutMs);
        outcome.failed = sweep::reported(outcome.run, "failed");
        outcome.result = std::atol(sweep::reported(outcome.run, "result", "-1").c_str());
        outcome.installer = reinterpret_cast<HWND>(
            static_cast<uintptr_t>(std::strtoull(sweep::reported(outcome.run, "installer", "0").c_str(), nullptr, 10)));
        outcome.title = sweep::reported(outcome.run, "title");
        outcome.boxes = sweep::reportedBoxes(outcome.run);
        outcome.files = sweep::snapshotFiles(root);
        w32testSetRoot(root.string().c_str());
        outcome.registry = sweep::snapshotRegistry();
        w32testSetRoot(fixture.string().c_str());
        fs::remove_all(root);
        return outcome;
    }

    // The clean run, checked by `checkClean`, then every failing run, checked
    // by `check`.
    void sweepExport(const char *exportName, const std::function<void(const Outcome &)> &checkClean,
                     const std::function<void(const Outcome &)> &check)
    {
        clean = runOnce(exportName, -1);
        EXPECT_TRUE(clean.run.finished && clean.run.exitCode == 0) << clean.run.output;
        checkClean(clean);
        const int count = std::atoi(sweep::reported(clean.run, "count", "0").c_str());
        EXPECT_GT(count, 0) << "the call makes no counted call at all";
        std::map<std::string, int> seen;
        std::string swept;
        for (int n = 1; n <= count; ++n) {
            Outcome outcome = runOnce(exportName, n);
            outcome.occurrence = ++seen[outcome.failed];
            swept += " " + outcome.failed;
            SCOPED_TRACE(std::string(exportName) + ": call " + std::to_string(n) + " of " + std::to_string(count) +
                         ", " + outcome.failed + " #" + std::to_string(outcome.occurrence) + " failed");
            ASSERT_TRUE(outcome.run.finished) << "hangs\n" << outcome.run.output;
            ASSERT_EQ(outcome.run.signal, 0) << "crashes\n" << outcome.run.output;
            ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.output;
            EXPECT_FALSE(outcome.failed.empty()) << "no call failed";
            check(outcome);
        }
        std::printf("%s: %d calls swept:%s\n", exportName, count, swept.c_str());
    }

    testcommon::TempFolder base{"w32sweep"};
    fs::path fixture;
    sweep::Files initialFiles;
    sweep::Registry initialRegistry;
    Outcome clean;
};

// ---- KRRunning ----

// What is on the machine when KRRunning looks.
struct CheckScene {
    const char *name;
    bool running; // a window titled as the running product's
    bool sharing; // the sharing key exists
};

const CheckScene kScenes[] = {
    {"running and sharing", true, true},
    {"sharing only", false, true},
    {"neither", false, false},
};

class KRRunningSweep : public Sweep, public ::testing::WithParamInterface<std::tuple<Machine, CheckScene>> {
protected:
    void SetUp() override
    {
        Sweep::SetUp();
        const Machine &machine = std::get<0>(GetParam());
        scene = std::get<1>(GetParam());
        w32testSetVersion(machine.platformId, machine.major, machine.minor, machine.build);
        // Titles that only look like the product's come first on the desktop.
        if (scene.running)
            windows.create(" - KESTRUNE Firewall");
        windows.create("Setup - Kestrune");
        windows.create("Kestrune - x - Kestrune");
        testcommon::setText(kRunServices, "Kestrune", "C:\\PROGRA~1\\Kestrune\\Kestrune.exe -service");
        testcommon::setText(kRunServices, "Other", "other.exe");
        if (scene.sharing)
            testcommon::setText(kSharing, "Installed", "1");
        sealFixture();
    }

    void TearDown() override
    {
        windows.destroyAll();
        Sweep::TearDown();
    }

    // Whether the outcome is KRRunning's for these facts: the product window
    // found, the sharing key opened, the start-up value deleted, the message
    // shown.
    ::testing::AssertionResult matches(const Outcome &outcome, bool found, bool sharing, bool deleted, bool shown)
    {
        const char *message = found ? kRunningMessage : sharing ? kSharingMessage : nullptr;
        const long result = message ? 0 : 1;
        if (outcome.result != result)
            return ::testing::AssertionFailure() << "result " << outcome.result;
        const size_t boxes = message && shown ? 1 : 0;
        if (outcome.boxes.size() != boxes)
            return ::testing::AssertionFailure() << outcome.boxes.size() << " boxes";
        if (boxes && (outcome.boxes[0].text != message || outcome.boxes[0].caption != outcome.title ||
                      outcome.boxes[0].owner != nullptr))
            return ::testing::AssertionFailure()
                   << "box \"" << outcome.boxes[0].caption << "\" " << sweep::escape(outcome.boxes[0].text);
        sweep::Registry expected = initialRegistry;
        if (deleted)
            expected.erase(valueKey(kRunServices, "Kestrune"));
        if (outcome.registry != expected)
            return ::testing::AssertionFailure() << "registry differs";
        return ::testing::AssertionSuccess();
    }

    testcommon::ForeignWindows windows;
    CheckScene scene{};
};

TEST_P(KRRunningSweep, EachFailedCallGivesTheAnswerForWhatItHid)
{
    sweepExport(
        "KRRunning",
        [&](const Outcome &run) {
            EXPECT_TRUE(matches(run, scene.running, scene.sharing, true, true));
            EXPECT_EQ(run.files, initialFiles);
        },
        [&](const Outcome &run) {
            // What one failed call can hide: the product's window (the
            // enumeration, or the text of the window that matches), one of
            // the two keys (the first opened is the start-up key, the second
            // the sharing key), the deletion, or the message box itself.
            const std::string &f = run.failed;
            std::vector<bool> foundCases{scene.running && f != "EnumWindows"};
            if (scene.running && f == "GetWindowTextA")
                foundCases.push_back(false); // the failed text may be the product's
            const bool sharing = scene.sharing && !(f == "RegOpenKeyExA" && run.occurrence == 2);
            const bool deleted = !(f == "RegOpenKeyExA" && run.occurrence == 1) && f != "RegDeleteValueA";
            const bool shown = f != "MessageBoxA";
            bool any = false;
            std::string why;
            for (bool found : foundCases) {
                ::testing::AssertionResult match = matches(run, found, sharing, deleted, shown);
                any = any || match;
                why += std::string(" [found ") + (found ? "yes" : "no") + ": " + match.message() + "]";
            }
            EXPECT_TRUE(any) << why << "\n" << run.run.output;
            EXPECT_EQ(run.files, initialFiles) << "KRRunning touches no file";
        });
}

// The test's name for a machine and a scene.
std::string sceneName(const ::testing::TestParamInfo<std::tuple<Machine, CheckScene>> &info)
{
    std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Machines, KRRunningSweep,
                         ::testing::Combine(::testing::ValuesIn(kMachines), ::testing::ValuesIn(kScenes)), sceneName);

// ---- InstVospen ----

const std::vector<std::string> kNtDrivers = {"dne.sys"};
const std::vector<std::string> k9xDrivers = {"dnemac.vxd", "dnepro.vxd", "dnes.dll"};
const std::vector<std::string> k9xInfs = {"dnemac.inf", "dnepro.inf"};

// The start of an INF file of the network driver, which the NT clean-up removes.
const char kStaleInf[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=Deterministic Networks\r\n";
const char kOtherInf[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=Another Vendor\r\n";

class InstVospenSweep : public Sweep, public ::testing::WithParamInterface<Machine> {
protected:
    void SetUp() override
    {
        Sweep::SetUp();
        machine = GetParam();
        w32testSetVersion(machine.platformId, machine.major, machine.minor, machine.build);
        const fs::path &root = fixture;
        for (const char *name :
             {"dne.sys", "dnemac.vxd", "dnepro.vxd", "dnes.dll", "dnemac.inf", "dnepro.inf", "Kestrune.exe"})
            putFile(root, kTargetHost + std::string(name), "new " + std::string(name));
        putFile(root, std::string(kTargetHost) + "Users.dat", "fresh users");
        // The earlier installation lacks one data file.
        for (const std::string &name : kDataFiles)
            if (name != "DNSCache.dat")
                putFile(root, kEarlierHost + name, "old " + name);
        for (const std::string &name : kDeleted)
            putFile(root, kEarlierHost + name, "obsolete");
        putFile(root, std::string(kEarlierHost) + "Kestrune.exe", "old program");
        putFile(root, std::string(kWindowsHost) + "inf/dne2000.inf", kStaleInf);
        putFile(root, std::string(kWindowsHost) + "inf/dne2000m.inf", kStaleInf);
        putFile(root, std::string(kWindowsHost) + "inf/oem0.inf", kStaleInf);
        putFile(root, std::string(kWindowsHost) + "inf/oem0.PNF", "precompiled");
        putFile(root, std::string(kWindowsHost) + "inf/oem1.inf", kOtherInf);
        putFile(root, std::string(kWindowsHost) + "inf/oem1.pnf", "precompiled");
        putFile(root, std::string(kWindowsHost) + "inf/oem2.inf", kStaleInf);
        putFile(root, "drive_c/Other/keep.txt", "not the library's");
        testcommon::setText(kProduct, "Path", "C:\\Old Kestrune\\Kestrune.exe");
        testcommon::setText(kRunServices, "Kestrune", "C:\\OLDKES~1\\Kestrune.exe -service");
        testcommon::setText(kRunServices, "Other", "other.exe");
        testcommon::setText(kRun, "Other", "other.exe");
        char shortForm[MAX_PATH] = {};
        ASSERT_GT(GetShortPathNameA(kTarget, shortForm, sizeof shortForm), 0u);
        targetShort = shortForm;
        ASSERT_NE(targetShort, kTarget) << "the fixture needs a target whose short form differs";
        sealFixture();
    }

    // The registry entries the install writes, from the target's form given.
    std::map<std::string, std::string> entriesFor(const std::string &target) const
    {
        return {
            {valueKey(kRun, "KestruneRun"), sweep::textValue(target + "\\Kestrune.exe /InstallWizard")},
            {valueKey(kAppPath, "Path"), sweep::textValue(target)},
            {valueKey(kAppPath, ""), sweep::textValue(target + "\\Kestrune.exe")},
        };
    }

    // Where a driver file lands on this platform, relative to the root.
    static std::string driverDestination(const std::string &name)
    {
        if (name == "dne.sys")
            return std::string(kWindowsHost) + "system32/drivers/" + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".inf") == 0)
            return std::string(kWindowsHost) + "inf/" + name;
        return std::string(kWindowsHost) + "SYSTEM/" + name;
    }

    // Whether a file lies in the target, the earlier folder or the Windows folder.
    static bool inAllowedFolders(const std::string &key)
    {
        for (const char *prefix : {kTargetHost, kEarlierHost, kWindowsHost})
            if (key.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // While a data file of the earlier folder is not in the target, that
    // folder holds its only copy: it is neither cleared of the earlier
    // installation's files nor called safe to delete.
    void expectEarlierFolderKeptUntilDataCopied(const Outcome &run)
    {
        std::string missed;
        for (const std::string &name : kDataFiles) {
            auto old = initialFiles.find(kEarlierHost + name);
            if (old == initialFiles.end())
                continue;
            auto copied = run.files.find(kTargetHost + name);
            if (copied == run.files.end() || copied->second != old->second)
                missed = name;
        }
        if (missed.empty())
            return;
        EXPECT_FALSE(run.files.count(kEarlierHost + std::string(kNote)))
            << "the earlier folder is called safe to delete, but " << missed << " is not in the target";
        for (const std::string &name : kDeleted)
            EXPECT_EQ(run.files.count(kEarlierHost + name), initialFiles.count(kEarlierHost + name))
                << name << " is deleted from the earlier folder, but " << missed << " is not in the target";
    }

    // The run without failure installs everything, as on this machine.
    void checkClean(const Outcome &run)
    {
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.boxes.empty());
        auto file = [&](const std::string &path) {
            auto it = run.files.find(path);
            return it == run.files.end() ? std::string(sweep::kAbsent) : it->second;
        };
        for (const std::string &name : machine.nt ? kNtDrivers : k9xDrivers)
            EXPECT_EQ(file(driverDestination(name)), "new " + name);
        if (!machine.nt) {
            for (const std::string &name : k9xInfs)
                EXPECT_EQ(file(driverDestination(name)), "new " + name);
        }
        const std::string inf = std::string(kWindowsHost) + "inf/";
        for (const char *name : {"dne2000.inf", "dne2000m.inf", "oem0.inf", "oem0.PNF", "oem2.inf"})
            EXPECT_EQ(file(inf + name) == sweep::kAbsent, machine.nt) << name;
        EXPECT_EQ(file(inf + "oem1.inf"), kOtherInf);
        EXPECT_EQ(file(inf + "oem1.pnf"), "precompiled");
        for (const std::string &name : kDataFiles)
            EXPECT_EQ(file(kTargetHost + name), name == "DNSCache.dat" ? sweep::kAbsent : "old " + name);
        for (const std::string &name : kDeleted)
            EXPECT_EQ(file(kEarlierHost + name), sweep::kAbsent);
        EXPECT_EQ(file(kEarlierHost + std::string(kNote)), "This folder is safe to delete.\r\n");
        for (const auto &entry : entriesFor(targetShort))
            EXPECT_EQ(run.registry.count(entry.first) ? run.registry.at(entry.first) : "", entry.second) << entry.first;
        EXPECT_EQ(run.registry.count(valueKey(kProduct, "Run As A Service"))
                      ? run.registry.at(valueKey(kProduct, "Run As A Service"))
                      : "",
                  "type 3: \\x00\\x00\\x00\\x00");
        EXPECT_EQ(run.registry.count(valueKey(kRunServices, "Kestrune")) == 1, machine.nt);
    }

    // A run with one failed call: see the file's head.
    void checkFailed(const Outcome &run)
    {
        const std::string &f = run.failed;
        EXPECT_EQ(run.result, 1) << "InstVospen answers true in every case";
        if (f == "GetSystemDirectoryA") {
            // The one reported failure: the message, and nothing done.
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0].caption, "Install Error");
            EXPECT_EQ(run.boxes[0].text, kInstallError);
            EXPECT_EQ(run.boxes[0].owner, run.installer);
            EXPECT_EQ(run.files, initialFiles);
            EXPECT_EQ(run.registry, initialRegistry);
            return;
        }
        EXPECT_TRUE(run.boxes.empty()) << run.boxes.size() << " boxes, the first: "
                                       << (run.boxes.empty() ? "" : sweep::escape(run.boxes[0].text));

        // Nothing outside the three folders changes, whatever failed.
        for (const std::string &message : sweep::unexplained(
                 initialFiles, initialFiles, run.files, [](const std::string &key) { return !inAllowedFolders(key); },
                 [](const std::string &) { return std::vector<std::string>(); }))
            ADD_FAILURE() << "changed outside the install's folders: " << message;

        // A failed platform test installs as on 9x, INF files untouched.
        const bool as9x = f == "GetVersionExA" && machine.nt;
        auto fileExtra = [&](const std::string &key) {
            std::vector<std::string> extra;
            if (key == kEarlierHost + std::string(kNote) && f == "WriteFile")
                extra.push_back(""); // created, but its text could not be written
            if (as9x)
                for (const auto *names : {&k9xDrivers, &k9xInfs})
                    for (const std::string &name : *names)
                        if (key == driverDestination(name))
                            extra.push_back("new " + name);
            return extra;
        };
        const sweep::Files &windowsClean = as9x ? initialFiles : clean.files;
        for (const std::string &message : sweep::unexplained(
                 initialFiles, clean.files, run.files,
                 [](const std::string &key) { return inAllowedFolders(key) && key.rfind(kWindowsHost, 0) != 0; },
                 fileExtra))
            ADD_FAILURE() << message;
        for (const std::string &message : sweep::unexplained(
                 initialFiles, windowsClean, run.files,
                 [](const std::string &key) { return key.rfind(kWindowsHost, 0) == 0; }, fileExtra))
            ADD_FAILURE() << message;
        if (as9x) {
            for (const std::string &name : k9xDrivers)
                EXPECT_TRUE(run.files.count(driverDestination(name))) << name << " not copied as on 9x";
        }
        expectEarlierFolderKeptUntilDataCopied(run);

        // The registry: as before, as after the clean run, or written with the
        // target as passed where its short form could not be had.
        const std::map<std::string, std::string> longForm = entriesFor(kTarget);
        for (const std::string &message : sweep::unexplained(
                 initialRegistry, clean.registry, run.registry, [](const std::string &) { return true; },
                 [&](const std::string &key) {
                     std::vector<std::string> extra;
                     auto it = longForm.find(key);
                     if (f == "GetShortPathNameA" && it != longForm.end())
                         extra.push_back(it->second);
                     return extra;
                 }))
            ADD_FAILURE() << "registry: " << message;
    }

    Machine machine{};
    std::string targetShort;
};

TEST_P(InstVospenSweep, EachFailedCallOnlySkipsWhatItConcerns)
{
    sweepExport(
        "InstVospen", [&](const Outcome &run) { checkClean(run); }, [&](const Outcome &run) { checkFailed(run); });
}

INSTANTIATE_TEST_SUITE_P(Machines, InstVospenSweep, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<Machine> &info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char **argv)
{
    return sweep::sweepMain(argc, argv, childMain);
}
