// Fixtures shared by the orbitview tests: a clean toolkit and facade between
// tests, the message-box answerer, and reading GL state.
#ifndef ORBIT_TEST_SUPPORT_H
#define ORBIT_TEST_SUPPORT_H

#include "facade/internal.h"
#include "toolkit/internal.h"

#include <w32test.h>
#include <w32testsupport.h>

#include "common/queue.h"
#include "common/toolkit_reset.h"
#include "common/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orbittest {

using testcommon::dispatchQueued;
using testcommon::dispatchUntil;
using testcommon::resetToolkit;

// Frees the facade's model cache and bindings (the program never does: they
// live as long as the process; tests start each case afresh).
inline void resetFacade()
{
    for (ModelEntry *&head : fxState.models.heads) {
        while (head) {
            ModelEntry *next = head->next;
            std::free(head->params);
            delete head;
            head = next;
        }
    }
    fxState.keyCount = 0;
    fxState.modeCopy = 0;
}

// Boxes shown while the answerer runs: started by the constructor, collected by stop().
class BoxRecorder {
public:
    BoxRecorder() { w32testBoxAnswererStart(); }
    ~BoxRecorder()
    {
        if (!stopped_)
            stop();
    }
    const std::vector<W32TestBox> &stop()
    {
        boxes_.resize(32);
        int total = w32testBoxAnswererStop(boxes_.data(), static_cast<int>(boxes_.size()));
        boxes_.resize(total < 32 ? total : 32);
        stopped_ = true;
        return boxes_;
    }

private:
    std::vector<W32TestBox> boxes_;
    bool stopped_ = false;
};

// Base fixture: every test starts and ends with a clean toolkit and facade.
class OrbitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetToolkit();
        resetFacade();
    }
    void TearDown() override
    {
        resetToolkit();
        resetFacade();
    }
};

// A GL context of the test's own, on a window of its own class, made current so
// that any GL call the code under test makes would leave a trace in it.
class OwnContext {
public:
    OwnContext()
    {
        testcommon::registerTestClass("orbitTestOwnContext", DefWindowProcA);
        window_ = CreateWindowExA(0, "orbitTestOwnContext", "own context", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        dc_ = window_ ? GetDC(window_) : nullptr;
        PIXELFORMATDESCRIPTOR request;
        wtBuildRequest(MODE_DOUBLE, &request);
        int format = dc_ ? ChoosePixelFormat(dc_, &request) : 0;
        if (format && SetPixelFormat(dc_, format, &request))
            context_ = wglCreateContext(dc_);
        if (context_)
            wglMakeCurrent(dc_, context_);
    }
    ~OwnContext()
    {
        if (wglGetCurrentContext() == context_)
            wglMakeCurrent(dc_, nullptr);
        if (context_)
            wglDeleteContext(context_);
        if (dc_)
            ReleaseDC(window_, dc_);
        if (window_)
            DestroyWindow(window_);
    }
    bool ok() const { return context_ != nullptr && wglGetCurrentContext() == context_; }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
};

} // namespace orbittest

#endif
