/*
 * A window class whose procedure appends each message it receives to one process-wide list, then
 * offers it to a replaceable answer before default handling, plus a fixture built on it. The list
 * and the answer are function-local statics shared by all windows of the class, so SetUp and
 * TearDown clear both around each case. Windows made by createRecording are kept; TearDown
 * destroys them, lets settle dispatch what destruction queued, discards the rest and empties the
 * list.
 */
#include "common/recording.h"

#include "common/queue.h"

#include <algorithm>

namespace testcommon {

const char kRecordingClass[] = "TestRecorder";

std::vector<Received> &recorded()
{
    static std::vector<Received> messages;
    return messages;
}

Answer &recordingAnswer()
{
    static Answer answer;
    return answer;
}

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // IsWindow is taken while the message is being handled.
    recorded().push_back({window, message, wParam, lParam, IsWindow(window) != FALSE});
    LRESULT result = 0;
    // An empty answer counts as false; an answer that returns true bypasses DefWindowProcA.
    if (recordingAnswer() && recordingAnswer()(window, message, wParam, lParam, result))
        return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

bool registerRecordingClass()
{
    // The lambda runs once; a failed registration stays false for the rest of the program.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kRecordingClass;
        return RegisterClassA(&windowClass) != 0;
    }();
    return registered;
}

std::vector<Received> recordedOf(HWND window, UINT message)
{
    std::vector<Received> out;
    for (const Received &each : recorded())
        if (each.window == window && each.message == message)
            out.push_back(each);
    return out;
}

std::vector<UINT> messagesOf(HWND window, const std::vector<UINT> &ignore)
{
    std::vector<UINT> out;
    for (const Received &each : recorded())
        if (each.window == window && std::find(ignore.begin(), ignore.end(), each.message) == ignore.end())
            out.push_back(each.message);
    return out;
}

void RecordingWindows::SetUp()
{
    ASSERT_TRUE(registerRecordingClass());
    recorded().clear();
    recordingAnswer() = nullptr;
}

void RecordingWindows::TearDown()
{
    // Cleared first, so the messages that destruction sends get default handling, not the case's
    // answer.
    recordingAnswer() = nullptr;
    // Windows the case destroyed itself fail IsWindow and are skipped.
    for (HWND window : kept_)
        if (IsWindow(window))
            DestroyWindow(window);
    kept_.clear();
    settle();
    discardQueued();
    recorded().clear();
}

void RecordingWindows::settle()
{
    dispatchQueued();
}

HWND RecordingWindows::keep(HWND window)
{
    // A failed CreateWindowExA returns null, which is not kept.
    if (window)
        kept_.push_back(window);
    return window;
}

HWND RecordingWindows::createRecording(const char *title, DWORD style, int x, int y, int width, int height, void *param)
{
    return keep(CreateWindowExA(0, kRecordingClass, title, style, x, y, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), param));
}

} // namespace testcommon
