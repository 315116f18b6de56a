// What a conformance case may use beside windows.h, the standard library,
// GoogleTest, the helpers of tests/common that are Win32 calls alone and
// shared with the layer's tests (common/registry.h, the recording window of
// common/recording.h, the queue pump of common/queue.h) and the text probe's samples
// (textprobe/high_bytes.h). Every case here states Win32 behaviour: it makes its machine
// state through Win32 calls only, so the same source runs on our layer
// (natively, in ctest) and as a Win32 program (under Wine in the Wine stage,
// or on Windows).
#ifndef TESTS_CONFORMANCE_CONFORMANCE_H
#define TESTS_CONFORMANCE_CONFORMANCE_H

#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "common/queue.h"
#include "common/recording.h"
#include "common/win32_files.h"
#include "common/window.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace conformance {

// True when the program runs under Wine: its ntdll exports wine_get_version.
bool underWine();

// True under Wine run by the Unix superuser (Wine names the Windows user
// after the Unix one), for whom the host's permission bits bind nothing.
bool underWineAsRoot();

// A case where Wine is known to differ from Win32. On Win32 and on our layer
// the case asserts as written. Under Wine its failures are caught and printed
// as "[ WINE DIFF ]" lines; a marked case that passes under Wine fails, since
// its marker no longer names a difference. Every marker is listed in the
// README (a ctest checks the two agree).
class WineDifference {
public:
    // `applies` false: the difference does not show in this run, and the
    // case asserts as written under Wine too.
    explicit WineDifference(const char *reason, bool applies = true);
    ~WineDifference();
    WineDifference(const WineDifference &) = delete;
    WineDifference &operator=(const WineDifference &) = delete;

private:
    std::string reason_;
    ::testing::TestPartResultArray caught_;
    std::unique_ptr<::testing::ScopedFakeTestPartResultReporter> interceptor_;
};

// Marks the rest of the enclosing case; `reason` names the difference.
#define WINE_DIFFERENCE(reason) ::conformance::WineDifference conformanceWineDifference_(reason)

// A difference that shows only when Wine runs as the Unix superuser, as CI
// runs it: Wine leaves some of Win32's access rules to the host's
// permissions. Run by another user, the case asserts as written.
#define WINE_DIFFERENCE_AS_ROOT(reason) \
    ::conformance::WineDifference conformanceWineDifference_(reason, ::conformance::underWineAsRoot())

// A name no earlier run has used: `prefix`, a dash and eight random letters.
std::string uniqueName(const char *prefix);

// A fresh folder at the root of drive C for one case. path() is
// "C:\conf-XXXXXXXX" (no trailing backslash). It is left in place: the API
// set has no call that removes a folder, and each run's drive is thrown away
// after it (a fresh root natively, a fresh prefix under Wine).
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::string &path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string &name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// A fresh key below HKEY_CURRENT_USER\Software, removed with its subkeys at
// the end of its scope. key() is open with all rights.
class ScratchKey {
public:
    ScratchKey();
    ~ScratchKey();
    ScratchKey(const ScratchKey &) = delete;
    ScratchKey &operator=(const ScratchKey &) = delete;

    HKEY key() const { return key_; }
    // Its path below HKEY_CURRENT_USER.
    const std::string &path() const { return path_; }

private:
    std::string path_;
    HKEY key_ = nullptr;
};

// Deletes `name` below `parent` and every key below it. ERROR_SUCCESS when
// it is gone.
LONG deleteKeyTree(HKEY parent, const char *name);

// The recording window, its fixture and the queue pump are the shared test
// kit's (common/recording.h, common/queue.h): Win32 calls alone.
using testcommon::Answer;
using testcommon::kRecordingClass;
using testcommon::Received;
using testcommon::recorded;
using testcommon::recordedOf;
using testcommon::recordingAnswer;
using testcommon::recordingProcedure;
using testcommon::RecordingWindows;
using testcommon::registerRecordingClass;

using testcommon::dispatchFor;
using testcommon::dispatchQueued;
using testcommon::dispatchUntil;

} // namespace conformance

#endif
