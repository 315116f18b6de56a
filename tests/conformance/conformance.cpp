// Support of the conformance cases, on Win32 calls only.
#include "conformance.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace conformance {

bool underWine()
{
    // Computed once; only Wine's ntdll exports that name, so the lookup fails natively and on
    // Windows.
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

bool underWineAsRoot()
{
    // The USERNAME environment variable is what Wine sets from the Unix user.
    const char *user = std::getenv("USERNAME");
    return underWine() && user && std::string(user) == "root";
}

WineDifference::WineDifference(const char *reason, bool applies) : reason_(reason)
{
    ::testing::Test::RecordProperty("wine_difference", reason_);
    // The property is recorded in every run; failures are intercepted only under Wine and when the
    // difference applies.
    if (underWine() && applies)
        interceptor_ = std::make_unique<::testing::ScopedFakeTestPartResultReporter>(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught_);
}

WineDifference::~WineDifference()
{
    if (!interceptor_)
        return;
    // Dropping the interceptor first lets the ADD_FAILURE below reach the real reporter instead of
    // caught_.
    interceptor_.reset(); // failures from here on are reported as usual
    int failures = 0;
    // Each caught result is printed, but only those that failed are counted.
    for (int i = 0; i < caught_.size(); ++i) {
        const ::testing::TestPartResult &result = caught_.GetTestPartResult(i);
        if (result.failed())
            ++failures;
        std::printf("[ WINE DIFF ] %s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                    result.summary());
    }
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A marked case with no failures under Wine fails, since the marker no longer describes a
    // difference.
    if (failures == 0)
        ADD_FAILURE() << "Wine now behaves as Win32 here; remove the marker \"" << reason_ << "\"";
    else
        std::printf("[ WINE DIFF ] %s.%s: %s (%d expected failure%s)\n", info->test_suite_name(), info->name(),
                    reason_.c_str(), failures, failures == 1 ? "" : "s");
}

std::string uniqueName(const char *prefix)
{
    // Seeded once per program; eight letters give 26^8 names.
    static std::mt19937 random{std::random_device{}()};
    std::string name = std::string(prefix) + "-";
    std::uniform_int_distribution<int> letter(0, 25);
    for (int i = 0; i < 8; ++i)
        name += static_cast<char>('a' + letter(random));
    return name;
}

ScratchFolder::ScratchFolder()
{
    // CreateDirectoryA fails on an existing name, so a collision just tries another name, up to
    // ten times.
    for (int attempt = 0; attempt < 10 && path_.empty(); ++attempt) {
        std::string candidate = "C:\\" + uniqueName("conf");
        if (CreateDirectoryA(candidate.c_str(), nullptr))
            path_ = candidate;
    }
    if (path_.empty())
        ADD_FAILURE() << "no scratch folder could be made on drive C (error " << GetLastError() << ")";
}

ScratchKey::ScratchKey() : path_("Software\\" + uniqueName("conformance"))
{
    DWORD disposition = 0;
    LONG error =
        RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, &disposition);
    // Requiring REG_CREATED_NEW_KEY rejects an existing key that happened to have the same name.
    if (error != ERROR_SUCCESS || disposition != REG_CREATED_NEW_KEY)
        ADD_FAILURE() << "no scratch key HKCU\\" << path_ << " (error " << error << ")";
}

ScratchKey::~ScratchKey()
{
    if (key_)
        RegCloseKey(key_);
    // This runs even if creation failed; deleteKeyTree then just returns the open error.
    deleteKeyTree(HKEY_CURRENT_USER, path_.c_str());
}

LONG deleteKeyTree(HKEY parent, const char *name)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key);
    if (error != ERROR_SUCCESS)
        return error;
    // Always the first child: each one deleted moves the next to index 0.
    char child[256];
    for (;;) {
        DWORD length = sizeof child;
        if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Stopping on a child that won't go keeps index 0 from returning that same child for ever.
        if (deleteKeyTree(key, child) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    // Any subkey left behind makes this delete fail, and its error is what the caller gets.
    return RegDeleteKeyA(parent, name);
}

} // namespace conformance
