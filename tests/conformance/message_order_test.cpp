// The order of the messages that matter while a window is made, shown,
// activated, minimised and destroyed. Win32 sends many more than these
// (WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_NCACTIVATE...), so each case
// compares the subsequence of the messages it is about.
#include "conformance.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using conformance::Received;
using conformance::recorded;
using conformance::recordingAnswer;

// Holds the messages received between the start and the return of the latest createRecorded call;
// SetUp empties it so an earlier test's creation never shows through.
std::vector<UINT> g_duringCreation; // messages received inside the last creation

// CreateWindowExA of the recording class, noting in g_duringCreation the
// messages the window received before the call returned.
HWND createRecorded(const char *title, DWORD style, int x, int y, int width, int height, void *param)
{
    // The record's length before the call marks where this creation's messages begin: if 4 entries
    // were already there and creation adds WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, the loop
    // below copies entries 4 to 6.
    const size_t first = recorded().size();
    HWND window = CreateWindowExA(0, conformance::kRecordingClass, title, style, x, y, width, height, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), param);
    // It is refilled even when creation fails and `window` is null, so it always describes the
    // latest attempt.
    g_duringCreation.clear();
    for (size_t i = first; i < recorded().size(); ++i)
        g_duringCreation.push_back(recorded()[i].message);
    return window;
}

// A message's name, and the states of WM_ACTIVATE, WM_SHOWWINDOW and WM_SIZE
// that the cases tell apart.
std::string nameOf(const Received &r)
{
    // Built once on first use; a message missing from the map is named by its number, so
    // unexpected messages still show up readably in a failed comparison.
    static const std::map<UINT, const char *> names = {
        {WM_NCCREATE, "WM_NCCREATE"},   {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_CREATE, "WM_CREATE"},       {WM_SIZE, "WM_SIZE"},
        {WM_MOVE, "WM_MOVE"},           {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_ACTIVATE, "WM_ACTIVATE"},   {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_CLOSE, "WM_CLOSE"},
        {WM_DESTROY, "WM_DESTROY"},     {WM_NCDESTROY, "WM_NCDESTROY"},
    };
    auto it = names.find(r.message);
    std::string name = it != names.end() ? it->second : "message " + std::to_string(r.message);
    // Only the states the cases compare get a suffix; any other message is named without one.
    switch (r.message) {
    case WM_ACTIVATE:
        // The low word alone is tested because WM_ACTIVATE's high word carries the minimised flag,
        // which would otherwise hide an inactive state.
        return name + (LOWORD(r.wParam) == WA_INACTIVE ? "(inactive)" : "(active)");
    case WM_SHOWWINDOW:
        return name + (r.wParam ? "(shown)" : "(hidden)");
    case WM_SIZE:
        // Only SIZE_MINIMIZED is marked, so restored and maximised sizes both read plain "WM_SIZE"
        // and the expected steps match either.
        return name + (r.wParam == SIZE_MINIMIZED ? "(minimized)" : "");
    default:
        return name;
    }
}

// The messages of `kept` that the named windows received, in order, as
// "name: message" lines.
std::vector<std::string> stepsOf(const std::map<HWND, std::string> &windows, const std::vector<UINT> &kept)
{
    // Walks the whole record in arrival order and keeps an entry only when both its window is
    // named and its message is in `kept`. With {first, second} and {WM_ACTIVATE}, every other
    // window and message is dropped, leaving the subsequence the case is about.
    std::vector<std::string> steps;
    for (const Received &r : recorded()) {
        auto named = windows.find(r.window);
        // The count is used as a truth value: nonzero means the message is one of those kept.
        if (named != windows.end() && std::count(kept.begin(), kept.end(), r.message))
            steps.push_back(named->second + ": " + nameOf(r));
    }
    return steps;
}

using Steps = std::vector<std::string>;

// The messages that show a change of visibility, activation or focus, used where a case wants all
// four in one sequence.
const std::vector<UINT> kActivation = {WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS};

// Creates recording windows and destroys what is left of them afterwards.
class MessageOrder : public conformance::RecordingWindows {
protected:
    // The base SetUp runs first, then the creation record is emptied so no earlier test's messages
    // remain.
    void SetUp() override
    {
        RecordingWindows::SetUp();
        g_duringCreation.clear();
    }
    // A hidden captioned, sizable window whose outer rectangle is given.
    HWND create(int x = 100, int y = 80, int width = 520, int height = 411, void *param = nullptr)
    {
        // The defaults give an outer rectangle of 520 by 411; the minimising case expects a
        // restored client area of 512 by 384 from them.
        return keep(createRecorded("Order", WS_OVERLAPPEDWINDOW, x, y, width, height, param));
    }
    // A window shown and active, with the focus; the record starts empty.
    HWND createActive(int x = 100, int y = 80)
    {
        // On a failed creation it answers null at once, and the callers' ASSERTs stop the case.
        HWND window = create(x, y);
        if (!window)
            return nullptr;
        ShowWindow(window, SW_SHOWNORMAL);
        // Showing posts part of the activation, so messages are dispatched until the focus
        // arrives; a timeout is not checked here, and the case's own comparisons then fail
        // instead.
        conformance::dispatchUntil([window] { return GetFocus() == window; });
        // Clearing last means each case's record starts after the window is fully active and holds
        // only what the case itself caused.
        recorded().clear();
        return window;
    }
};

TEST_F(MessageOrder, CreationRunsTheProcedureBeforeCreateWindowExReturns)
{
    int marker = 7;
    CREATESTRUCTA received{};
    std::string name;
    // Answering false leaves each message to the recording procedure's usual handling; the answer
    // only looks at WM_CREATE.
    recordingAnswer() = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT &) {
        if (message == WM_CREATE) {
            // The record and its title are copied while the message is being handled, so the
            // checks below never read through `lParam` after the call.
            received = *reinterpret_cast<CREATESTRUCTA *>(lParam);
            name = received.lpszName ? received.lpszName : "";
        }
        return false;
    };
    HWND window = create(100, 80, 520, 411, &marker);
    ASSERT_NE(window, nullptr);
    // WM_SHOWWINDOW is among the messages kept so that its absence is checked too.
    EXPECT_EQ(stepsOf({{window, "w"}}, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW}),
              (Steps{"w: WM_NCCREATE", "w: WM_NCCALCSIZE", "w: WM_CREATE"}))
        << "a window without WS_VISIBLE stays hidden";
    // The record alone shows order, not timing; the copy taken inside createRecorded proves
    // WM_CREATE came before CreateWindowExA returned.
    EXPECT_EQ(std::count(g_duringCreation.begin(), g_duringCreation.end(), WM_CREATE), 1)
        << "WM_CREATE is sent inside CreateWindowEx";

    // The creation record carries the parameter, the title and the rectangle.
    EXPECT_EQ(received.lpCreateParams, &marker);
    EXPECT_EQ(name, "Order");
    EXPECT_EQ(received.x, 100);
    EXPECT_EQ(received.y, 80);
    EXPECT_EQ(received.cx, 520);
    EXPECT_EQ(received.cy, 411);
    // Masked so that extra style bits the system adds at creation do not matter.
    EXPECT_EQ(static_cast<DWORD>(received.style) & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
}

TEST_F(MessageOrder, TheFirstShowingReportsTheClientAreaAfterWmShowWindow)
{
    HWND window = create(100, 80, 520, 411);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(conformance::recordedOf(window, WM_SIZE).empty()) << "a hidden window learns its size when shown";
    EXPECT_TRUE(conformance::recordedOf(window, WM_MOVE).empty());
    ShowWindow(window, SW_SHOWNOACTIVATE);
    conformance::dispatchQueued();
    EXPECT_EQ(stepsOf({{window, "w"}}, {WM_SHOWWINDOW, WM_SIZE, WM_MOVE}),
              (Steps{"w: WM_SHOWWINDOW(shown)", "w: WM_SIZE", "w: WM_MOVE"}));

    // WM_SIZE and WM_MOVE tell the client area of the rectangle it was made with.
    RECT frame{0, 0, 0, 0};
    // Adjusting an empty rectangle yields the frame's extent: a negative left and top and a
    // positive right and bottom. With a frame of {-4, -23, 4, 4}, the client area is 520 - 8 = 512
    // wide and 411 - 27 = 384 high.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    int clientWidth = 520 - (frame.right - frame.left), clientHeight = 411 - (frame.bottom - frame.top);
    auto sizes = conformance::recordedOf(window, WM_SIZE);
    auto moves = conformance::recordedOf(window, WM_MOVE);
    ASSERT_EQ(sizes.size(), 1u);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(clientWidth, clientHeight));
    // WM_MOVE reports the client area's origin, the outer origin minus the frame's left and top:
    // 100 - (-4) = 104 and 80 - (-23) = 103 with the frame above.
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(100 - frame.left, 80 - frame.top));

    // Showing it again changes nothing it would report.
    recorded().clear();
    // A second showing changes neither size nor position, so neither message may be sent again.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    conformance::dispatchQueued();
    EXPECT_TRUE(conformance::recordedOf(window, WM_SIZE).empty());
    EXPECT_TRUE(conformance::recordedOf(window, WM_MOVE).empty());
}

TEST_F(MessageOrder, AVisibleWindowIsShownAndActivatedInsideCreateWindowEx)
{
    // Made through createRecorded rather than create, so the fixture does not hold it and it is
    // destroyed at the end of the case.
    HWND window = createRecorded("Visible", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 300, 200, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(
        stepsOf({{window, "w"}}, {WM_CREATE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS, WM_SIZE}),
        (Steps{"w: WM_CREATE", "w: WM_SHOWWINDOW(shown)", "w: WM_ACTIVATE(active)", "w: WM_SETFOCUS", "w: WM_SIZE"}));
    for (UINT message : {WM_SHOWWINDOW, WM_SETFOCUS, WM_SIZE, WM_MOVE})
        EXPECT_EQ(std::count(g_duringCreation.begin(), g_duringCreation.end(), message), 1)
            << nameOf({window, message, 0, 0, true}) << " is sent inside CreateWindowEx";
    EXPECT_EQ(GetFocus(), window);
    DestroyWindow(window);
}

TEST_F(MessageOrder, ShowWindowShowsThenActivatesThenFocuses)
{
    HWND window = create();
    ASSERT_NE(window, nullptr);
    recorded().clear();
    // ShowWindow answers the earlier visibility, FALSE for a hidden window.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL)) << "it was hidden";
    ASSERT_TRUE(conformance::dispatchUntil([window] { return GetFocus() == window; }));
    EXPECT_EQ(stepsOf({{window, "w"}}, kActivation),
              (Steps{"w: WM_SHOWWINDOW(shown)", "w: WM_ACTIVATE(active)", "w: WM_SETFOCUS"}));
    auto activations = conformance::recordedOf(window, WM_ACTIVATE);
    ASSERT_FALSE(activations.empty());
    // A zero high word means the window was not minimised, and WA_ACTIVE, unlike WA_CLICKACTIVE,
    // means the activation did not come from a mouse click.
    EXPECT_EQ(activations[0].wParam, MAKEWPARAM(WA_ACTIVE, 0));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_NE(ShowWindow(window, SW_SHOWNORMAL), FALSE) << "it was visible";
}

TEST_F(MessageOrder, HidingTheOnlyActiveWindowDeactivatesIt)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    // With no other window of ours, nothing takes the activation, so this window is deactivated
    // and loses the focus.
    EXPECT_NE(ShowWindow(window, SW_HIDE), FALSE);
    conformance::dispatchQueued();
    EXPECT_EQ(stepsOf({{window, "w"}}, kActivation),
              (Steps{"w: WM_SHOWWINDOW(hidden)", "w: WM_ACTIVATE(inactive)", "w: WM_KILLFOCUS"}));
    EXPECT_NE(GetFocus(), window);
    EXPECT_FALSE(ShowWindow(window, SW_HIDE)) << "it was hidden";
}

TEST_F(MessageOrder, HidingTheActiveWindowActivatesAnother)
{
    HWND first = createActive();
    HWND second = createActive(300, 300);
    ASSERT_TRUE(first && second);
    ShowWindow(second, SW_HIDE);
    conformance::dispatchUntil([first] { return GetFocus() == first; });
    // The sequence interleaves the two windows: the activation moves from second to first before
    // the focus does.
    EXPECT_EQ(stepsOf({{first, "first"}, {second, "second"}}, kActivation),
              (Steps{"second: WM_SHOWWINDOW(hidden)", "second: WM_ACTIVATE(inactive)", "first: WM_ACTIVATE(active)",
                     "second: WM_KILLFOCUS", "first: WM_SETFOCUS"}));
    EXPECT_EQ(GetForegroundWindow(), first);
    EXPECT_EQ(GetFocus(), first);
}

TEST_F(MessageOrder, ASecondWindowTakesActivationFromTheFirst)
{
    HWND first = createActive();
    HWND second = create(300, 300, 200, 200);
    ASSERT_TRUE(first && second);
    recorded().clear();
    ShowWindow(second, SW_SHOWNORMAL);
    ASSERT_TRUE(conformance::dispatchUntil([second] { return GetFocus() == second; }));
    // The first is deactivated before the second is activated, and loses the
    // focus before the second gets it.
    EXPECT_EQ(stepsOf({{first, "first"}, {second, "second"}}, {WM_ACTIVATE}),
              (Steps{"first: WM_ACTIVATE(inactive)", "second: WM_ACTIVATE(active)"}));
    // Activation and focus are compared as separate subsequences, because each must keep its own
    // order whatever messages come between them.
    EXPECT_EQ(stepsOf({{first, "first"}, {second, "second"}}, {WM_KILLFOCUS, WM_SETFOCUS}),
              (Steps{"first: WM_KILLFOCUS", "second: WM_SETFOCUS"}));
    EXPECT_EQ(stepsOf({{second, "second"}}, kActivation),
              (Steps{"second: WM_SHOWWINDOW(shown)", "second: WM_ACTIVATE(active)", "second: WM_SETFOCUS"}));
    // Each names the other.
    auto lost = conformance::recordedOf(first, WM_ACTIVATE);
    auto killed = conformance::recordedOf(first, WM_KILLFOCUS);
    auto gained = conformance::recordedOf(second, WM_SETFOCUS);
    ASSERT_EQ(lost.size(), 1u);
    ASSERT_EQ(killed.size(), 1u);
    ASSERT_EQ(gained.size(), 1u);
    // WM_ACTIVATE's lParam names the window gaining activation, WM_KILLFOCUS's wParam names the
    // one gaining the focus, and WM_SETFOCUS's wParam names the one that lost it.
    EXPECT_EQ(reinterpret_cast<HWND>(lost[0].lParam), second);
    EXPECT_EQ(reinterpret_cast<HWND>(killed[0].wParam), second);
    EXPECT_EQ(reinterpret_cast<HWND>(gained[0].wParam), first);
    EXPECT_EQ(GetForegroundWindow(), second);
}

TEST_F(MessageOrder, SetFocusMovesTheFocusAndActivationBetweenOurWindows)
{
    HWND first = createActive();
    HWND second = createActive(300, 300);
    ASSERT_TRUE(first && second);
    // Its answer, the earlier focus, is not compared: Wine answers either
    // window, depending on when it hears of the activation from X.
    SetFocus(first);
    conformance::dispatchQueued();
    EXPECT_EQ(GetFocus(), first);
    EXPECT_EQ(GetForegroundWindow(), first);
    // Focusing a window of ours that is not active also activates it, in the same order as showing
    // one.
    EXPECT_EQ(stepsOf({{first, "first"}, {second, "second"}}, {WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS}),
              (Steps{"second: WM_ACTIVATE(inactive)", "first: WM_ACTIVATE(active)", "second: WM_KILLFOCUS",
                     "first: WM_SETFOCUS"}));
}

TEST_F(MessageOrder, SetForegroundWindowActivatesAndFocusesOurOtherWindow)
{
    HWND first = createActive();
    HWND second = createActive(300, 300);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(SetForegroundWindow(first));
    conformance::dispatchUntil([first] { return GetFocus() == first; });
    EXPECT_EQ(GetForegroundWindow(), first);
    EXPECT_EQ(GetFocus(), first);
    EXPECT_EQ(stepsOf({{first, "first"}, {second, "second"}}, {WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS}),
              (Steps{"second: WM_ACTIVATE(inactive)", "first: WM_ACTIVATE(active)", "second: WM_KILLFOCUS",
                     "first: WM_SETFOCUS"}));
}

TEST_F(MessageOrder, SetFocusNullTakesTheFocusButLeavesTheWindowActive)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    // SetFocus(nullptr) answers the earlier focus and removes it without deactivating, so only
    // WM_KILLFOCUS follows.
    EXPECT_EQ(SetFocus(nullptr), window) << "it answers the earlier focus";
    conformance::dispatchQueued();
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(stepsOf({{window, "w"}}, kActivation), (Steps{"w: WM_KILLFOCUS"}));

    recorded().clear();
    // No window has the focus here, so null is answered; no WM_ACTIVATE follows because the window
    // was still active.
    EXPECT_EQ(SetFocus(window), nullptr);
    conformance::dispatchQueued();
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(stepsOf({{window, "w"}}, kActivation), (Steps{"w: WM_SETFOCUS"})) << "it was active already";
}

TEST_F(MessageOrder, MinimisingReportsAnEmptyClientAreaAndRestoringItsSize)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_MINIMIZE);
    conformance::dispatchQueued();
    auto sizes = conformance::recordedOf(window, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    // A minimised window reports a client area of zero by zero, so the packed lParam is 0.
    EXPECT_EQ(sizes[0].lParam, 0);
    RECT client{-1, -1, -1, -1};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 0);
    EXPECT_EQ(client.bottom, 0);

    recorded().clear();
    ShowWindow(window, SW_RESTORE);
    conformance::dispatchUntil([window] { return GetFocus() == window; });
    sizes = conformance::recordedOf(window, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // Restoring reports the client area of the 520 by 411 outer rectangle made by createActive.
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(512, 384));
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 512);
    EXPECT_EQ(client.bottom, 384);
    EXPECT_EQ(stepsOf({{window, "w"}}, {WM_ACTIVATE}), (Steps{"w: WM_ACTIVATE(active)"}));
    EXPECT_EQ(GetFocus(), window);
}

TEST_F(MessageOrder, MinimisingTakesTheFocus)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_MINIMIZE);
    conformance::dispatchQueued();
    EXPECT_EQ(conformance::recordedOf(window, WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(MessageOrder, MinimisingTheActiveWindowActivatesTheNext)
{
    WINE_DIFFERENCE("Wine (without a window manager) keeps a minimised window active; Win32's "
                    "SW_MINIMIZE activates the next top-level window");
    HWND first = createActive();
    HWND second = createActive(300, 300);
    ASSERT_TRUE(first && second);
    ShowWindow(second, SW_MINIMIZE);
    // Waits longer than the default, since the next window's activation may arrive later.
    conformance::dispatchUntil([first] { return GetFocus() == first; }, 2000);
    EXPECT_EQ(stepsOf({{first, "first"}, {second, "second"}}, {WM_ACTIVATE, WM_SETFOCUS}),
              (Steps{"second: WM_ACTIVATE(inactive)", "first: WM_ACTIVATE(active)", "first: WM_SETFOCUS"}));
    auto lost = conformance::recordedOf(second, WM_ACTIVATE);
    // Guarded so that a missing WM_ACTIVATE fails only the sequence check above rather than
    // indexing an empty vector.
    if (!lost.empty()) {
        EXPECT_NE(HIWORD(lost[0].wParam), 0) << "it says the window is minimised";
    }
    EXPECT_EQ(GetForegroundWindow(), first);
}

TEST_F(MessageOrder, DestroyWindowEndsWithDestroyThenNcDestroy)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(stepsOf({{window, "w"}}, {WM_DESTROY, WM_NCDESTROY}), (Steps{"w: WM_DESTROY", "w: WM_NCDESTROY"}));
    // back() is the last message of any window, so nothing at all may be recorded after
    // WM_NCDESTROY.
    EXPECT_EQ(nameOf(recorded().back()), "WM_NCDESTROY") << "nothing after the end";
    // The handle stays valid through both messages, and not after.
    EXPECT_TRUE(conformance::recordedOf(window, WM_DESTROY).at(0).valid);
    EXPECT_TRUE(conformance::recordedOf(window, WM_NCDESTROY).at(0).valid);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetFocus(), nullptr);
    // A second destruction of the same handle fails and sends no second WM_NCDESTROY, as the count
    // after dispatching confirms.
    EXPECT_FALSE(DestroyWindow(window));
    conformance::dispatchQueued();
    EXPECT_EQ(conformance::recordedOf(window, WM_NCDESTROY).size(), 1u);
}

TEST_F(MessageOrder, DestroyingTheOnlyActiveWindowTakesItsActivationAndFocusFirst)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(stepsOf({{window, "w"}}, {WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}),
              (Steps{"w: WM_ACTIVATE(inactive)", "w: WM_KILLFOCUS", "w: WM_DESTROY", "w: WM_NCDESTROY"}));
}

TEST_F(MessageOrder, DestroyingTheActiveWindowActivatesAnotherFirst)
{
    HWND first = createActive();
    HWND second = createActive(300, 300);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(DestroyWindow(second));
    // The other window is activated and focused before WM_DESTROY reaches the destroyed one.
    EXPECT_EQ(stepsOf({{first, "first"}, {second, "second"}},
                      {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}),
              (Steps{"second: WM_ACTIVATE(inactive)", "first: WM_ACTIVATE(active)", "second: WM_KILLFOCUS",
                     "first: WM_SETFOCUS", "second: WM_DESTROY", "second: WM_NCDESTROY"}));
    EXPECT_EQ(GetFocus(), first);
    EXPECT_EQ(GetForegroundWindow(), first);
}

TEST_F(MessageOrder, WmCloseIsHandledByDestroyingTheWindow)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    // Left to default processing, WM_CLOSE destroys the window before SendMessageA returns 0.
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(stepsOf({{window, "w"}}, {WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
              (Steps{"w: WM_CLOSE", "w: WM_DESTROY", "w: WM_NCDESTROY"}));
}

TEST_F(MessageOrder, AWindowThatAnswersWmCloseItselfStays)
{
    HWND window = createActive();
    ASSERT_NE(window, nullptr);
    // Answering true for WM_CLOSE alone, with a result of 0, skips its default processing; every
    // other message is still handled as usual.
    recordingAnswer() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
        result = 0;
        return message == WM_CLOSE;
    };
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(conformance::recordedOf(window, WM_DESTROY).empty());
}

} // namespace
