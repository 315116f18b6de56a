// The layer's armed failures: a named failure or the n-th call reaches the
// calls the program makes, also from its window procedures and callbacks,
// and never the calls the layer makes on its own behalf; and every call
// that Win32 lets fail fails, when armed, in its own Win32 way and without
// doing its work.
#include <windows.h>
#include <w32test.h>
#include <w32testsupport.h>

#include "common/files.h"
#include "common/registry.h"
#include "common/temp_root.h"
#include "common/window.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The name of the call the last armed failure hit.
std::string failedCall()
{
    // The buffer starts zeroed, so if nothing is written it reads back as an empty name; the tests
    // compare against "" when no armed failure has hit.
    char name[64] = {};
    w32testFailedCall(name, sizeof name);
    return name;
}

class FailureControlTest : public ::testing::Test {
protected:
    // Failures are reset on both sides of each test. An ASSERT that returns early would otherwise
    // leave a named failure or an n-th-call count armed for the next test.
    void SetUp() override { w32testResetFailures(); }
    void TearDown() override { w32testResetFailures(); }

    // Each test gets its own root. The file test finds the host side of drive C below root.path()
    // / "drive_c".
    testcommon::TempRoot root;
};

TEST_F(FailureControlTest, NamedRegistryFailureIsLeftForTheProgramByTheVersionLookup)
{
    // GetVersionExA, GetVersion and GetSystemDirectoryA read the machine's
    // version from the registry; those reads are the layer's own.
    w32testSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
    // Armed for one call only. GetVersionExA, GetVersion and GetSystemDirectoryA below must not
    // use it up, so it is still there for the program's own open further down.
    w32testFailCalls("RegOpenKeyExA", 1);
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
    // On Win32 the high bit of GetVersion's answer is set for the Windows (non-NT) platform chosen
    // above.
    EXPECT_EQ(GetVersion() & 0x80000000u, 0x80000000u);
    char folder[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(folder, sizeof folder), 0u);
    EXPECT_STREQ(folder, "C:\\WINDOWS\\SYSTEM");
    // Nothing has been hit yet: the registry reads made by the three version lookups went past the
    // armed RegOpenKeyExA failure.
    EXPECT_EQ(failedCall(), "");

    HKEY key = nullptr;
    // The program's first RegOpenKeyExA takes the armed failure and answers ERROR_ACCESS_DENIED.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_QUERY_VALUE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(failedCall(), "RegOpenKeyExA");
    // The failure was armed for one call, so the same open now succeeds.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// One step of a program: a call, and whether it came back failed.
struct Step {
    // The step's label, compared with failedCall() and collected into the failed list.
    const char *name;
    // Whether the step's call counts toward the n-th-call failure. GetVersion and GetLastError are
    // listed as not counted.
    bool counted;
    // Makes the call once and reports whether its answer was a failure.
    std::function<bool()> failedNow;
};

TEST_F(FailureControlTest, TheNthCountedCallFailsOnceWhateverItIs)
{
    // blocks keeps every LocalAlloc result, null included, so the LocalFree step frees the latest
    // one. handedBack keeps blocks whose free failed (LocalFree hands the block back), so they can
    // be freed after the round.
    std::vector<HLOCAL> blocks, handedBack;
    const std::vector<Step> program = {
        {"GetSystemDirectoryA", true,
         [] {
             char f[MAX_PATH];
             return GetSystemDirectoryA(f, sizeof f) == 0;
         }},
        {"GetVersion", false, [] { return GetVersion() == 0; }},
        {"GetVersionExA", true,
         [] {
             OSVERSIONINFOA v{};
             v.dwOSVersionInfoSize = sizeof v;
             return !GetVersionExA(&v);
         }},
        {"GetLastError", false,
         [] {
             GetLastError();
             return false;
         }},
        {"LocalAlloc", true,
         [&] {
             // If the armed failure hits this allocation, a null is pushed. The next step then
             // frees null, and the test expects that free not to be reported as a failure.
             HLOCAL block = LocalAlloc(LMEM_FIXED, 16);
             blocks.push_back(block);
             return block == nullptr;
         }},
        {"LocalFree", true,
         [&] {
             // LocalFree answers null when it frees and the block itself when it fails.
             HLOCAL back = LocalFree(blocks.back());
             if (back)
                 handedBack.push_back(back);
             return back != nullptr;
         }},
        // Looks the module up through GetModuleHandleA: that inner call is
        // the layer's own and must not count.
        {"GetModuleHandleExA", true,
         [] {
             HMODULE module = nullptr;
             // A null name asks for the program's own module.
             return !GetModuleHandleExA(0, nullptr, &module);
         }},
        {"GetFileAttributesA", true, [] { return GetFileAttributesA("C:\\") == INVALID_FILE_ATTRIBUTES; }},
        {"RegCloseKey", true, [] { return RegCloseKey(HKEY_LOCAL_MACHINE) != ERROR_SUCCESS; }},
    };
    // Seven of the nine steps are counted, so two rounds make 14 counted calls.
    int perRound = 0;
    for (const Step &step : program)
        perRound += step.counted ? 1 : 0;
    const int rounds = 2, counted = perRound * rounds;
    // n from "count only" through every call of two rounds to one past the last.
    for (int n = -1; n <= counted + 1; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // Arms the count afresh for this n before both rounds run.
        w32testFailNthCall(n);
        std::vector<std::string> failed;
        for (int round = 0; round < rounds; ++round)
            for (const Step &step : program)
                if (step.failedNow())
                    failed.push_back(step.name);
        // Disarms before checking, so the checks' own calls cannot be hit; the count made so far
        // is still read back below.
        w32testFailNthCall(0);
        // Every n gives 14: a call hit by the failure still counts, and the uncounted steps add
        // nothing.
        EXPECT_EQ(w32testCountedCalls(), counted);
        // Walks the counted steps in the same order to find the n-th name. It stays empty when n
        // picks no call, e.g. -1, 0 or 15.
        int index = 0;
        std::string expected;
        for (int round = 0; round < rounds; ++round)
            for (const Step &step : program)
                if (step.counted && ++index == n)
                    expected = step.name;
        // Exactly one step, the n-th counted one, came back failed, and only in the round it fell
        // in.
        EXPECT_EQ(failed, expected.empty() ? std::vector<std::string>() : std::vector<std::string>{expected});
        EXPECT_EQ(failedCall(), expected);
        // These blocks are still allocated because their free failed.
        for (HLOCAL block : handedBack)
            LocalFree(block); // still allocated: its free failed
        // Both lists are emptied so the next n starts with no blocks.
        blocks.clear();
        handedBack.clear();
    }
}

TEST_F(FailureControlTest, NamedFailuresStayArmedBesideTheCount)
{
    // Two named failures of GetVersionExA are armed alongside the count of 1, which will hit the
    // first counted call.
    w32testFailCalls("GetVersionExA", 2);
    w32testFailNthCall(1);
    char folder[MAX_PATH];
    // The count takes the first call, GetSystemDirectoryA, without using up either named
    // GetVersionExA failure.
    EXPECT_EQ(GetSystemDirectoryA(folder, sizeof folder), 0u); // the first call
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    EXPECT_FALSE(GetVersionExA(&v));
    EXPECT_FALSE(GetVersionExA(&v));
    // The third GetVersionExA succeeds: exactly two named failures were armed.
    EXPECT_TRUE(GetVersionExA(&v));
    // All four calls count, including the two that the named failure hit.
    EXPECT_EQ(w32testCountedCalls(), 4);
}

// ---- calls of the program made from inside the layer ----

// What the test window's procedure saw of GetDC while it was created.
HDC g_dcInCreate = reinterpret_cast<HDC>(1);

// Asks for its device context while it is created.
LRESULT CALLBACK askingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_CREATE arrives inside CreateWindowExA, so this GetDC is a program call made from within
    // the layer's own call.
    if (message == WM_CREATE)
        g_dcInCreate = GetDC(window);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The program's module, asked for before any failure is armed.
HINSTANCE programModule()
{
    // The static is filled on the first call. Tests call this before arming, so later calls reuse
    // the stored handle and make no counted GetModuleHandleA call while a failure is armed.
    static HINSTANCE module = GetModuleHandleA(nullptr);
    return module;
}

// Creates a visible window of the test's class, so that its creation makes
// calls of the layer's own (showing it, its background's stock object).
HWND createAskingWindow()
{
    // WS_VISIBLE makes creation show the window, which brings in the layer's own calls that must
    // not count.
    return CreateWindowExA(0, "failureControlAsking", "asking", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                           nullptr, nullptr, programModule(), nullptr);
}

TEST_F(FailureControlTest, WindowProcedureCallsAreTheProgramsOwn)
{
    testcommon::registerTestClass("failureControlAsking", askingProc);
    // Fetches the module now, before the count is armed.
    programModule();
    // CreateWindowExA is counted call 1 and the procedure's GetDC in WM_CREATE is call 2.
    w32testFailNthCall(2);
    HWND window = createAskingWindow();
    w32testFailNthCall(0);
    // Creation still succeeds: the procedure ignores GetDC's answer and returns what
    // DefWindowProcA gives.
    ASSERT_NE(window, nullptr);
    // g_dcInCreate starts as a non-null marker, so a null here shows the failed GetDC wrote its
    // answer.
    EXPECT_EQ(g_dcInCreate, nullptr) << "the second call, GetDC in WM_CREATE, failed";
    EXPECT_EQ(failedCall(), "GetDC");
    EXPECT_EQ(w32testCountedCalls(), 2) << "only CreateWindowExA and the procedure's GetDC count";
    DestroyWindow(window);
}

// Collects each window's text through GetWindowTextA.
BOOL CALLBACK collectText(HWND window, LPARAM texts)
{
    // Zeroed, so a failed GetWindowTextA leaves an empty text to collect.
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    // The LPARAM carries the address of the caller's vector.
    reinterpret_cast<std::vector<std::string> *>(texts)->push_back(text);
    // TRUE asks EnumWindows to go on to the next window.
    return TRUE;
}

TEST_F(FailureControlTest, EnumerationCallbackCallsAreTheProgramsOwn)
{
    testcommon::registerTestClass("failureControlPlain", DefWindowProcA);
    HWND window = CreateWindowExA(0, "failureControlPlain", "titled", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    std::vector<std::string> texts;
    // The test expects this window to be the only one listed.
    ASSERT_TRUE(EnumWindows(collectText, reinterpret_cast<LPARAM>(&texts)));
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0], "titled");

    texts.clear();
    w32testFailNthCall(2); // EnumWindows, then the callback's GetWindowTextA
    // EnumWindows itself still succeeds; only the callback's call was hit.
    EXPECT_TRUE(EnumWindows(collectText, reinterpret_cast<LPARAM>(&texts)));
    w32testFailNthCall(0);
    // The failed GetWindowTextA left the zeroed buffer, so one empty text was collected.
    EXPECT_EQ(texts, std::vector<std::string>{""});
    // Only EnumWindows and the callback's GetWindowTextA count.
    EXPECT_EQ(w32testCountedCalls(), 2);
    DestroyWindow(window);
}

TEST_F(FailureControlTest, TheLayersOwnCallsLeaveNamedFailuresArmed)
{
    // DefWindowProcA closes a window through DestroyWindow, CreateWindowExA
    // shows a visible one and reads the stock background: the layer's calls.
    testcommon::registerTestClass("failureControlAsking", askingProc);
    // Fetches the module before anything is armed.
    programModule();
    // Each name is armed for one call, and the first use by the layer's own calls must leave it in
    // place.
    w32testFailCalls("DestroyWindow", 1);
    w32testFailCalls("GetStockObject", 1);
    // Showing the window and reading its background's stock object are the layer's own calls, so
    // neither armed failure is taken here.
    HWND closing = createAskingWindow();
    ASSERT_NE(closing, nullptr);
    // The default WM_CLOSE handling destroys the window through the layer's own DestroyWindow,
    // which passes the armed failure by.
    DefWindowProcA(closing, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(closing));

    HWND other = createAskingWindow();
    ASSERT_NE(other, nullptr);
    // Cleared first, so the error read below can only come from the failed DestroyWindow.
    SetLastError(0);
    // The program's own DestroyWindow takes the armed failure.
    EXPECT_FALSE(DestroyWindow(other));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(other));
    // The program's own GetStockObject takes its armed failure.
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), nullptr);
    // Each failure was armed for one call, so both calls now do their work.
    EXPECT_TRUE(DestroyWindow(other));
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
}

// ---- each call's own failure ----

// A window with a pixel format and a current rendering context, and a
// logical palette, on the simulated palette display.
class FailureModeTest : public FailureControlTest {
protected:
    void SetUp() override
    {
        FailureControlTest::SetUp();
        // TearDown switches this display back with (0, FALSE).
        w32testSetPaletteDisplay(8, TRUE);
        testcommon::registerTestClass("failureModeWindow", DefWindowProcA);
        window = makeWindow();
        // If an ASSERT ends SetUp early, TearDown still runs; it frees only the handles that are
        // non-null, which is why the fields start null.
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        dc = GetDC(window);
        // nSize must be the descriptor's size and nVersion 1. The same request is reused by the
        // ChoosePixelFormat and SetPixelFormat rows.
        request.nSize = sizeof request;
        request.nVersion = 1;
        request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        request.iPixelType = PFD_TYPE_RGBA;
        request.cColorBits = 8;
        // Format indexes start at 1, so 0 is ChoosePixelFormat's failure answer. The index is kept
        // for the DescribePixelFormat and SetPixelFormat rows.
        format = ChoosePixelFormat(dc, &request);
        ASSERT_GT(format, 0);
        ASSERT_TRUE(SetPixelFormat(dc, format, &request));
        context = wglCreateContext(dc);
        ASSERT_NE(context, nullptr);
        // The current context is what the wglMakeCurrent and wglDeleteContext rows check is still
        // in place after their failures.
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        palette = makePalette();
        ASSERT_NE(palette, nullptr);
    }

    void TearDown() override
    {
        // Releases the current context before it is deleted.
        wglMakeCurrent(nullptr, nullptr);
        if (context)
            wglDeleteContext(context);
        if (palette)
            DeleteObject(palette);
        if (window)
            DestroyWindow(window);
        w32testSetPaletteDisplay(0, FALSE);
        // The base reset comes last, after every cleanup call has run.
        FailureControlTest::TearDown();
    }

    // A window of the fixture's class, not shown.
    HWND makeWindow()
    {
        return CreateWindowExA(0, "failureModeWindow", "failure modes", WS_OVERLAPPEDWINDOW, 30, 30, 160, 120, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    // A logical palette of two entries.
    static HPALETTE makePalette()
    {
        // A LOGPALETTE declares room for a single entry. This record lays out the same header with
        // two entries after it.
        struct {
            WORD version, count;
            PALETTEENTRY entries[2];
        } record{0x300, 2, {{255, 0, 0, 0}, {0, 0, 255, 0}}};
        // Both CreatePalette rows and SetUp build their palette from this same record.
        return CreatePalette(reinterpret_cast<const LOGPALETTE *>(&record));
    }

    // Every field starts null or zero so TearDown skips whatever SetUp did not make.
    HWND window = nullptr;
    HDC dc = nullptr;
    PIXELFORMATDESCRIPTOR request{};
    int format = 0;
    HGLRC context = nullptr;
    HPALETTE palette = nullptr;
};

// Marks a row whose call leaves the last error alone.
constexpr DWORD kUntouched = 0xC0FFEE;

// One call that Win32 lets fail: made once with its failure armed by name.
// `failedCall` makes it and tells whether it answered its failure; `undone`
// tells whether its work was not done (true when there is nothing to see).
struct FailureRow {
    const char *name;
    // The last error the failed call must leave, or kUntouched if it must not set one.
    DWORD error;
    std::function<bool()> failedCall;
    // Called after the failures are reset, so a check may repeat the call and expect it to
    // succeed.
    std::function<bool()> undone;
};

// Makes each row's call once with its failure armed by name: the call answers
// its failure with its last error (kUntouched: left alone), the armed failure
// is the one that hit it, and its work stays undone.
void expectEachFailsInItsOwnWay(const std::vector<FailureRow> &rows)
{
    for (const FailureRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Armed for exactly one call, so only the row's own call is hit.
        w32testFailCalls(row.name, 1);
        // Set before the call, so a row expecting kUntouched proves the call did not change the
        // last error.
        SetLastError(kUntouched);
        EXPECT_TRUE(row.failedCall()) << "did not fail";
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_EQ(failedCall(), row.name);
        // Reset before undone(), because many checks repeat the call (RegisterClassA, RegCloseKey,
        // FindClose) and need it to work.
        w32testResetFailures();
        EXPECT_TRUE(row.undone()) << "did its work all the same";
    }
}

// Counts the windows listed.
BOOL CALLBACK countWindow(HWND, LPARAM count)
{
    // The LPARAM carries the address of the caller's int.
    ++*reinterpret_cast<int *>(count);
    return TRUE;
}

TEST_F(FailureModeTest, EachCallFailsInItsOwnWayAndDoesNothing)
{
    // Used for rows whose failure leaves nothing to observe.
    auto nothing = [] { return true; };
    // A marker rectangle. GetClientRect, GetWindowRect and AdjustWindowRect share it, so any one
    // of them that wrote to it would show in its own check and in the later ones.
    RECT rect{1, 2, 3, 4};
    // Taken before any row, so SetFocus and SetForegroundWindow can be checked for leaving the
    // focus where it was.
    HWND focus = GetFocus();
    MSG msg{};
    PALETTEENTRY entry{};
    // Starts non-empty, so the GetWindowTextA check sees the failed call write an empty string.
    char text[32] = "x";
    PAINTSTRUCT paint{};
    // Allocated before anything is armed. The LocalFree row expects the block back, and it is
    // freed at the end.
    HLOCAL block = LocalAlloc(LMEM_FIXED, 8);
    int enumerated = 0;
    // The undone checks register each class again, which succeeds only if the failed registration
    // left the class unregistered.
    WNDCLASSA narrowClass{};
    narrowClass.lpfnWndProc = DefWindowProcA;
    narrowClass.lpszClassName = "failureModeNarrow";
    WNDCLASSW wideClass{};
    wideClass.lpfnWndProc = DefWindowProcA;
    wideClass.lpszClassName = u"failureModeWide";
    const INT element = COLOR_WINDOW;
    const COLORREF red = RGB(255, 0, 0);
    // Read before the SetSysColors row, whose check compares against it.
    const DWORD windowColor = GetSysColor(COLOR_WINDOW);
    // The spare window must outlive the DestroyWindow row, because the SetFocus,
    // SetForegroundWindow and SetPixelFormat rows use it afterwards.
    HWND spare = makeWindow();
    ASSERT_NE(spare, nullptr);

    const std::vector<FailureRow> rows = {
        {"RegisterClassA", ERROR_NOT_ENOUGH_MEMORY, [&] { return RegisterClassA(&narrowClass) == 0; },
         [&] { return RegisterClassA(&narrowClass) != 0; }},
        {"RegisterClassW", ERROR_NOT_ENOUGH_MEMORY, [&] { return RegisterClassW(&wideClass) == 0; },
         [&] { return RegisterClassW(&wideClass) != 0; }},
        {"CreateWindowExA", ERROR_NOT_ENOUGH_MEMORY, [&] { return makeWindow() == nullptr; }, nothing},
        {"CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY,
         [&] {
             return CreateWindowExW(0, u"failureModeWide", u"w", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr) ==
                    nullptr;
         },
         nothing},
        {"DestroyWindow", ERROR_ACCESS_DENIED, [&] { return !DestroyWindow(spare); },
         [&] { return IsWindow(spare) != FALSE; }},
        {"GetClientRect", ERROR_ACCESS_DENIED, [&] { return !GetClientRect(window, &rect); },
         [&] { return rect.left == 1 && rect.bottom == 4; }},
        {"GetWindowRect", ERROR_ACCESS_DENIED, [&] { return !GetWindowRect(window, &rect); },
         [&] { return rect.left == 1 && rect.bottom == 4; }},
        {"AdjustWindowRect", ERROR_NOT_ENOUGH_MEMORY,
         [&] { return !AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE); },
         [&] { return rect.left == 1 && rect.bottom == 4; }},
        {"GetSystemMetrics", kUntouched, [] { return GetSystemMetrics(SM_CXSCREEN) == 0; }, nothing},
        {"InvalidateRect", ERROR_ACCESS_DENIED, [&] { return !InvalidateRect(window, nullptr, FALSE); }, nothing},
        {"SetFocus", ERROR_ACCESS_DENIED, [&] { return SetFocus(spare) == nullptr; },
         [&] { return GetFocus() == focus; }},
        {"SetForegroundWindow", kUntouched, [&] { return !SetForegroundWindow(spare); },
         [&] { return GetFocus() == focus; }},
        {"EnumWindows", ERROR_NOT_ENOUGH_MEMORY,
         [&] { return !EnumWindows(countWindow, reinterpret_cast<LPARAM>(&enumerated)); },
         [&] { return enumerated == 0; }},
        {"GetWindowTextA", ERROR_INVALID_WINDOW_HANDLE, [&] { return GetWindowTextA(window, text, sizeof text) == 0; },
         [&] { return text[0] == '\0'; }},
        {"GetDC", kUntouched, [&] { return GetDC(window) == nullptr; }, nothing},
        {"ReleaseDC", kUntouched, [&] { return ReleaseDC(window, dc) == 0; }, nothing},
        {"BeginPaint", kUntouched, [&] { return BeginPaint(window, &paint) == nullptr; }, nothing},
        {"GetStockObject", kUntouched, [] { return GetStockObject(BLACK_BRUSH) == nullptr; }, nothing},
        {"DeleteObject", kUntouched, [&] { return !DeleteObject(palette); },
         [&] { return GetPaletteEntries(palette, 0, 0, nullptr) == 2; }},
        {"LoadIconA", ERROR_NOT_ENOUGH_MEMORY, [] { return LoadIconA(nullptr, IDI_APPLICATION) == nullptr; }, nothing},
        {"LoadCursorA", ERROR_NOT_ENOUGH_MEMORY, [] { return LoadCursorA(nullptr, IDC_ARROW) == nullptr; }, nothing},
        {"ChoosePixelFormat", ERROR_INVALID_PIXEL_FORMAT, [&] { return ChoosePixelFormat(dc, &request) == 0; },
         nothing},
        {"DescribePixelFormat", ERROR_INVALID_PIXEL_FORMAT,
         [&] {
             // Zeroed, so nSize still being 0 shows the failed call wrote nothing.
             PIXELFORMATDESCRIPTOR described{};
             return DescribePixelFormat(dc, format, sizeof described, &described) == 0 && described.nSize == 0;
         },
         nothing},
        {"GetPixelFormat", ERROR_INVALID_PIXEL_FORMAT, [&] { return GetPixelFormat(dc) == 0; }, nothing},
        {"SetPixelFormat", ERROR_INVALID_PIXEL_FORMAT, [&] { return !SetPixelFormat(GetDC(spare), format, &request); },
         [&] { return GetPixelFormat(GetDC(spare)) == 0; }},
        {"SwapBuffers", ERROR_ACCESS_DENIED, [&] { return !SwapBuffers(dc); }, nothing},
        {"wglCreateContext", ERROR_NOT_ENOUGH_MEMORY, [&] { return wglCreateContext(dc) == nullptr; }, nothing},
        {"wglMakeCurrent", ERROR_INVALID_PIXEL_FORMAT, [&] { return !wglMakeCurrent(nullptr, nullptr); },
         [&] { return wglGetCurrentContext() == context; }},
        {"wglDeleteContext", ERROR_ACCESS_DENIED, [&] { return !wglDeleteContext(context); },
         [&] { return wglGetCurrentContext() == context; }},
        {"CreatePalette", ERROR_NOT_ENOUGH_MEMORY, [] { return makePalette() == nullptr; }, nothing},
        {"SelectPalette", ERROR_INVALID_HANDLE, [&] { return SelectPalette(dc, palette, FALSE) == nullptr; }, nothing},
        {"RealizePalette", ERROR_INVALID_HANDLE, [&] { return RealizePalette(dc) == GDI_ERROR; }, nothing},
        {"UnrealizeObject", ERROR_INVALID_HANDLE, [&] { return !UnrealizeObject(palette); }, nothing},
        {"GetPaletteEntries", kUntouched, [&] { return GetPaletteEntries(palette, 0, 1, &entry) == 0; },
         [&] { return entry.peRed == 0; }},
        {"GetSystemPaletteEntries", kUntouched, [&] { return GetSystemPaletteEntries(dc, 0, 1, &entry) == 0; },
         [&] { return entry.peRed == 0; }},
        {"GetSystemPaletteUse", kUntouched, [&] { return GetSystemPaletteUse(dc) == SYSPAL_ERROR; }, nothing},
        {"SetSystemPaletteUse", kUntouched, [&] { return SetSystemPaletteUse(dc, SYSPAL_NOSTATIC) == SYSPAL_ERROR; },
         [&] { return GetSystemPaletteUse(dc) == SYSPAL_STATIC; }},
        {"SetSysColors", ERROR_ACCESS_DENIED, [&] { return !SetSysColors(1, &element, &red); },
         [&] { return GetSysColor(COLOR_WINDOW) == windowColor; }},
        {"GetVersionExA", ERROR_INSUFFICIENT_BUFFER,
         [] {
             OSVERSIONINFOA v{};
             v.dwOSVersionInfoSize = sizeof v;
             return !GetVersionExA(&v);
         },
         nothing},
        {"GetSystemDirectoryA", ERROR_ACCESS_DENIED,
         [] {
             char f[MAX_PATH];
             return GetSystemDirectoryA(f, sizeof f) == 0;
         },
         nothing},
        {"LocalAlloc", ERROR_NOT_ENOUGH_MEMORY, [] { return LocalAlloc(LMEM_FIXED, 8) == nullptr; }, nothing},
        {"LocalFree", ERROR_INVALID_HANDLE, [&] { return LocalFree(block) == block; }, nothing},
        {"PostMessageA", ERROR_ACCESS_DENIED, [&] { return !PostMessageA(window, WM_USER + 7, 0, 0); },
         [&] { return !PeekMessageA(&msg, window, WM_USER + 7, WM_USER + 7, PM_REMOVE); }},
        {"GetMessageA", ERROR_ACCESS_DENIED,
         [&] {
             // Posted before the armed call so that a message waits. The check then finds it still
             // queued, not taken by the failed GetMessageA.
             PostMessageA(window, WM_USER + 8, 0, 0);
             return GetMessageA(&msg, window, WM_USER + 8, WM_USER + 8) == -1;
         },
         [&] { return PeekMessageA(&msg, window, WM_USER + 8, WM_USER + 8, PM_REMOVE) != FALSE; }},
        {"ReleaseCapture", ERROR_ACCESS_DENIED,
         [&] {
             // Capture is set first so there is something to release. The check releases it itself
             // after looking.
             SetCapture(window);
             return !ReleaseCapture();
         },
         [&] {
             // The capture is read before the check releases it, so the window is not left holding
             // the capture.
             bool kept = GetCapture() == window;
             ReleaseCapture();
             return kept;
         }},
        {"MessageBoxA", ERROR_NOT_ENOUGH_MEMORY,
         [&] {
             // If the box shows after all, it is answered instead of waiting. The row counts as
             // failed only if MessageBoxA returns 0 and stopping the answerer also returns 0.
             w32testBoxAnswererStart(); // a box that shows after all must not wait for a user
             int answer = MessageBoxA(window, "armed", "failure modes", MB_OK);
             return answer == 0 && w32testBoxAnswererStop(nullptr, 0) == 0;
         },
         nothing},
    };
    expectEachFailsInItsOwnWay(rows);
    // Still allocated, because the LocalFree row's free failed.
    LocalFree(block);
    DestroyWindow(spare);
}

// The probe library's file name, as GetModuleHandleA finds it once loaded.
std::string probeModuleName()
{
    // Only the file name is kept, since that is the form GetModuleHandleA is given below.
    return std::filesystem::path(testcommon::builtFile(FAILURE_PROBE_MODULE)).filename().string();
}

// The content of a file on drive C of the test's root, by its Windows name
// below C:\Failing.
std::string failingFile(const testcommon::TempRoot &root, const char *name)
{
    // Reads the host copy below drive_c, not through the layer, so armed failures cannot touch the
    // check.
    return testcommon::readHostFile(std::filesystem::path(root.path()) / "drive_c" / "Failing" / name);
}

TEST_F(FailureControlTest, FileRegistryAndModuleCallsFailInTheirOwnWayAndDoNothing)
{
    auto nothing = [] { return true; };

    // Files: three in one folder, handles to read, write and close, a listing.
    ASSERT_NE(GetFileAttributesA("C:\\"), INVALID_FILE_ATTRIBUTES); // makes drive C
    // Each file holds "old " plus its name, which the checks compare against.
    const std::filesystem::path folder = std::filesystem::path(root.path()) / "drive_c" / "Failing";
    std::filesystem::create_directories(folder);
    for (const char *name : {"a.txt", "b.txt", "Long File Name.txt"})
        std::ofstream(folder / name, std::ios::binary) << "old " << name;
    HANDLE reading = CreateFileA("C:\\Failing\\a.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // CREATE_NEW makes w.txt empty, so the WriteFile check can expect it to stay empty.
    HANDLE writing = CreateFileA("C:\\Failing\\w.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // This handle is only for the CloseHandle row, whose check closes it for real.
    HANDLE closing = CreateFileA("C:\\Failing\\b.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reading, INVALID_HANDLE_VALUE);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    ASSERT_NE(closing, INVALID_HANDLE_VALUE);
    WIN32_FIND_DATAA found{};
    // "?" matches one character, so the listing has a.txt then b.txt and skips the long name. The
    // FindNextFileA check expects b.txt next.
    HANDLE listing = FindFirstFileA("C:\\Failing\\?.txt", &found);
    ASSERT_NE(listing, INVALID_HANDLE_VALUE);
    ASSERT_STREQ(found.cFileName, "a.txt");
    // Markers that failed calls must leave as they are: text is checked against "untouched", and
    // count is checked after ReadFile.
    char text[64] = "untouched";
    DWORD count = 99;

    // Keys: one with a value and a subkey that has none of its own.
    testcommon::setText("Software\\Failing\\Child", "Kept", "yes");
    testcommon::setText("Software\\Failing", "V", "one");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Failing", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // A non-null marker, so the failed open must write null to pass.
    HKEY opened = reinterpret_cast<HKEY>(1);
    // Marker values that a failed RegQueryValueExA must leave unchanged.
    DWORD type = 77, size = sizeof text;
    // The value "V" of `key` as text, or "<missing>".
    auto value = [&] {
        DWORD valueType = 0;
        std::vector<BYTE> data;
        // Reads through the testcommon helper, not through the calls the rows arm.
        if (!testcommon::readValue(HKEY_LOCAL_MACHINE, "Software\\Failing", "V", valueType, data))
            return std::string("<missing>");
        return std::string(data.begin(), data.end());
    };
    // Four bytes, "one" and its terminating zero, because the stored data is compared with its
    // terminator included.
    const std::string one("one", 4);

    // Modules: the probe library, loaded by the first row that needs it.
    ASSERT_EQ(GetModuleHandleA(probeModuleName().c_str()), nullptr) << "the probe is loaded already";
    HMODULE library = nullptr;
    auto probe = [&] {
        // Loads once and reuses the handle. The first row to call this is GetProcAddress, while
        // only GetProcAddress is armed, so the load itself succeeds.
        if (!library)
            library = LoadLibraryA(testcommon::builtFile(FAILURE_PROBE_MODULE));
        return library;
    };
    auto probeLoaded = [] { return GetModuleHandleA(probeModuleName().c_str()) != nullptr; };
    // A non-null marker that the failed GetModuleHandleExA must set to null.
    HMODULE module = reinterpret_cast<HMODULE>(1);

    const std::vector<FailureRow> rows = {
        // advapi32: the code returned, the last error left alone.
        {"RegOpenKeyExA", kUntouched,
         [&] { return RegOpenKeyExA(key, "Child", 0, KEY_READ, &opened) == ERROR_ACCESS_DENIED && !opened; }, nothing},
        {"RegCreateKeyExA", kUntouched,
         [&] {
             // Reset because the RegOpenKeyExA row has already written null into it.
             opened = reinterpret_cast<HKEY>(1);
             return RegCreateKeyExA(key, "Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) ==
                        ERROR_ACCESS_DENIED &&
                    !opened;
         },
         [&] { return !testcommon::keyExists(HKEY_LOCAL_MACHINE, "Software\\Failing\\Made"); }},
        {"RegQueryValueExA", kUntouched,
         [&] {
             return RegQueryValueExA(key, "V", nullptr, &type, reinterpret_cast<BYTE *>(text), &size) == ERROR_CANTREAD;
         },
         [&] { return type == 77 && size == sizeof text && std::strcmp(text, "untouched") == 0; }},
        {"RegSetValueExA", kUntouched,
         [&] {
             // Four bytes: "two" and its terminator.
             return RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE *>("two"), 4) == ERROR_CANTWRITE;
         },
         [&] { return value() == one; }},
        {"RegDeleteValueA", kUntouched, [&] { return RegDeleteValueA(key, "V") == ERROR_CANTWRITE; },
         [&] { return value() == one; }},
        {"RegDeleteKeyA", kUntouched, [&] { return RegDeleteKeyA(key, "Child") == ERROR_ACCESS_DENIED; },
         [&] { return testcommon::keyExists(HKEY_LOCAL_MACHINE, "Software\\Failing\\Child"); }},
        {"RegEnumKeyExA", kUntouched,
         [&] {
             // The name size is set fresh for each call, since the call may change it.
             DWORD nameSize = sizeof text;
             return RegEnumKeyExA(key, 0, text, &nameSize, nullptr, nullptr, nullptr, nullptr) == ERROR_CANTREAD;
         },
         [&] { return std::strcmp(text, "untouched") == 0; }},
        {"RegEnumValueA", kUntouched,
         [&] {
             DWORD nameSize = sizeof text;
             return RegEnumValueA(key, 0, text, &nameSize, nullptr, nullptr, nullptr, nullptr) == ERROR_CANTREAD;
         },
         [&] { return std::strcmp(text, "untouched") == 0; }},
        {"RegFlushKey", kUntouched, [&] { return RegFlushKey(key) == ERROR_CANTWRITE; }, nothing},
        {"RegCloseKey", kUntouched, [&] { return RegCloseKey(key) == ERROR_INVALID_HANDLE; },
         [&] { return RegCloseKey(key) == ERROR_SUCCESS; }}, // still open: it closes now

        // kernel32 files.
        {"GetShortPathNameA", ERROR_ACCESS_DENIED,
         [&] { return GetShortPathNameA("C:\\Failing\\Long File Name.txt", text, sizeof text) == 0; },
         [&] { return std::strcmp(text, "untouched") == 0; }},
        {"GetFileAttributesA", ERROR_ACCESS_DENIED,
         [] { return GetFileAttributesA("C:\\Failing\\a.txt") == INVALID_FILE_ATTRIBUTES; }, nothing},
        {"SetFileAttributesA", ERROR_ACCESS_DENIED,
         [] { return !SetFileAttributesA("C:\\Failing\\b.txt", FILE_ATTRIBUTE_READONLY); },
         [] { return !(GetFileAttributesA("C:\\Failing\\b.txt") & FILE_ATTRIBUTE_READONLY); }},
        {"CreateDirectoryA", ERROR_ACCESS_DENIED, [] { return !CreateDirectoryA("C:\\Failing\\New", nullptr); },
         [] { return GetFileAttributesA("C:\\Failing\\New") == INVALID_FILE_ATTRIBUTES; }},
        {"DeleteFileA", ERROR_ACCESS_DENIED, [] { return !DeleteFileA("C:\\Failing\\b.txt"); },
         [&] { return failingFile(root, "b.txt") == "old b.txt"; }},
        {"CopyFileA", ERROR_ACCESS_DENIED, [] { return !CopyFileA("C:\\Failing\\a.txt", "C:\\Failing\\b.txt", FALSE); },
         [&] { return failingFile(root, "b.txt") == "old b.txt"; }},
        {"FindFirstFileA", ERROR_ACCESS_DENIED,
         [&] {
             WIN32_FIND_DATAA data{};
             return FindFirstFileA("C:\\Failing\\*", &data) == INVALID_HANDLE_VALUE;
         },
         nothing},
        {"FindNextFileA", ERROR_ACCESS_DENIED, [&] { return !FindNextFileA(listing, &found); },
         [&] { return FindNextFileA(listing, &found) && std::strcmp(found.cFileName, "b.txt") == 0; }},
        {"FindClose", ERROR_INVALID_HANDLE, [&] { return !FindClose(listing); },
         [&] { return FindClose(listing) != FALSE; }}, // still open: it closes now
        {"CreateFileA", ERROR_ACCESS_DENIED,
         [] {
             // CREATE_ALWAYS would truncate b.txt, so its unchanged content shows the failed call
             // did nothing.
             return CreateFileA("C:\\Failing\\b.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) ==
                    INVALID_HANDLE_VALUE;
         },
         [&] { return failingFile(root, "b.txt") == "old b.txt"; }},
        {"CreateFileA", ERROR_ACCESS_DENIED,
         [] {
             // The check expects the helper to read an absent file as "<missing>".
             return CreateFileA("C:\\Failing\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) ==
                    INVALID_HANDLE_VALUE;
         },
         [&] { return failingFile(root, "new.txt") == "<missing>"; }},
        {"ReadFile", ERROR_ACCESS_DENIED, [&] { return !ReadFile(reading, text, 5, &count, nullptr) && count == 0; },
         [&] {
             // Nothing read: the next read starts at the beginning.
             char again[8] = {};
             // The first five bytes of a.txt come back only if the failed read left the file
             // position at the start.
             return std::strcmp(text, "untouched") == 0 && ReadFile(reading, again, 5, &count, nullptr) &&
                    std::string(again, count) == "old a";
         }},
        {"WriteFile", ERROR_WRITE_FAULT,
         [&] {
             // Reset because the ReadFile row's check set it to 5.
             count = 99;
             return !WriteFile(writing, "data", 4, &count, nullptr) && count == 0;
         },
         [&] { return failingFile(root, "w.txt").empty(); }},
        {"CloseHandle", ERROR_INVALID_HANDLE, [&] { return !CloseHandle(closing); },
         [&] { return CloseHandle(closing) != FALSE; }}, // still open: it closes now

        // kernel32 modules.
        {"LoadLibraryA", ERROR_MOD_NOT_FOUND,
         [] { return LoadLibraryA(testcommon::builtFile(FAILURE_PROBE_MODULE)) == nullptr; },
         [&] { return !probeLoaded(); }},
        {"GetProcAddress", ERROR_PROC_NOT_FOUND,
         [&] { return probe() && GetProcAddress(probe(), "failureProbeAnswer") == nullptr; }, nothing},
        {"GetModuleHandleA", ERROR_MOD_NOT_FOUND, [] { return GetModuleHandleA(probeModuleName().c_str()) == nullptr; },
         nothing},
        {"GetModuleHandleExA", ERROR_MOD_NOT_FOUND,
         [&] { return !GetModuleHandleExA(0, probeModuleName().c_str(), &module) && module == nullptr; }, nothing},
        {"GetModuleFileNameA", ERROR_MOD_NOT_FOUND, [&] { return GetModuleFileNameA(probe(), text, sizeof text) == 0; },
         [&] { return std::strcmp(text, "untouched") == 0; }},
        {"FreeLibrary", ERROR_MOD_NOT_FOUND, [&] { return !FreeLibrary(probe()); }, probeLoaded},
    };
    // Row order matters. Each close row's check really closes its handle, so RegCloseKey follows
    // the other registry rows and FindClose follows FindNextFileA. FreeLibrary comes last, after
    // every row that uses the probe.
    expectEachFailsInItsOwnWay(rows);

    // The one load undone by one free: the failed calls held no reference.
    ASSERT_NE(library, nullptr);
    // One free unloads the probe, so neither the failed LoadLibraryA nor the failed FreeLibrary
    // changed its reference count.
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_FALSE(probeLoaded());
    // The closing handle is not closed here, because the CloseHandle row's check already closed
    // it.
    CloseHandle(reading);
    CloseHandle(writing);
}

} // namespace
