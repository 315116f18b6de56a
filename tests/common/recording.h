// A window class whose procedure records every message, and a fixture that
// makes windows of it and cleans up after each case. Win32 calls and
// GoogleTest alone, so the layer's tests and the conformance programs (also
// built as Win32 programs) share it.
#ifndef TESTS_COMMON_RECORDING_H
#define TESTS_COMMON_RECORDING_H

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace testcommon {

// A message as the recording procedure received it.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool valid; // IsWindow(window) while the message was handled
};

// Lets a case answer a message itself: true means handled, with `result`.
using Answer = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT &)>;

// The recording class: its procedure appends every message to recorded(),
// then lets recordingAnswer() answer it, else DefWindowProcA. Registered
// once per program (an arrow cursor, no background, no class style).
extern const char kRecordingClass[];
bool registerRecordingClass();
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<Received> &recorded();
Answer &recordingAnswer();

// The recorded messages of one kind for `window`, in order.
std::vector<Received> recordedOf(HWND window, UINT message);

// The message numbers recorded for `window`, in order, leaving out `ignore`.
std::vector<UINT> messagesOf(HWND window, const std::vector<UINT> &ignore = {});

// A fixture for cases on windows of the recording class: each case starts
// with an empty record and no answer; the windows it kept are destroyed
// after it and the queue emptied, so no case sees another's messages.
class RecordingWindows : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Keeps `window` (null is ignored) for destruction after the case.
    HWND keep(HWND window);
    // A kept window of the recording class.
    HWND createRecording(const char *title, DWORD style, int x, int y, int width, int height, void *param = nullptr);
    // Handles what the destroyed windows left queued; a fixture whose windows
    // hear from a display server lets its late news arrive too.
    virtual void settle();

private:
    std::vector<HWND> kept_;
};

} // namespace testcommon

#endif
