// Facade configuration, window opening with the single-buffer fallback,
// default handlers and key bindings.
#include "facade/internal.h"

#include <GL/gl.h>

FxState fxState;

void fxSetDisplayMode(DisplayMode mode)
{
    fxState.modeCopy = mode;
    wtSetDisplayMode(mode);
}

void fxSetWindowRect(int x, int y, int width, int height)
{
    wtSetWindowRect(x, y, width, height);
}

namespace {

// Opens with a double buffer after a single-buffered request failed; true when open.
bool fxOpenDoubleBufferedInstead(const char *title)
{
    // Built from the facade's copy, whatever the toolkit holds now.
    wtSetDisplayMode(fxState.modeCopy | MODE_DOUBLE);
    if (!wtOpenWindow(title, FALSE))
        return false;
    // The failed attempt's teardown queued a quit request; left in the queue it
    // would end the event loop at its first look, and the window just opened
    // would never run. The application asked for a window, not for an exit.
    MSG staleQuit;
    PeekMessageA(&staleQuit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    MessageBoxA(GetFocus(),
                "Can't initialize a single buffer visual. Will use a double buffer visual "
                "instead, only drawing into the front buffer.",
                "Warning", MB_OK);
    fxState.modeCopy |= MODE_DOUBLE;
    return true;
}

} // namespace

int fxOpenWindow(const char *title)
{
    bool fallback = false;
    if (!wtOpenWindow(title, FALSE)) {
        // A double-buffered request that failed has nothing to fall back to: no
        // window and no current context, so no handler and no GL call either.
        if (fxState.modeCopy & MODE_DOUBLE)
            return 0;
        if (!fxOpenDoubleBufferedInstead(title))
            return 0;
        fallback = true;
    }

    wtOnReshape(fxDefaultReshape);
    wtOnMouseUp(fxDispatchMouseUp);
    wtOnMouseDown(fxDispatchMouseDown);
    wtOnMouseMove(fxDispatchMouseMove);
    wtOnKey(fxDispatchKey);
    fxOnKey(27, fxQuit);

    glClearColor(0, 0, 0, 1);
    glClearIndex(0);
    glLoadIdentity(); // the modelview matrix of the fresh context
    if (fallback)
        glDrawBuffer(GL_FRONT); // as the warning says: draw into the visible buffer
    return 1;
}

void fxOnReshape(WtReshapeHandler handler)
{
    wtOnReshape(handler);
}

void fxOnIdle(WtIdleHandler handler)
{
    wtOnIdle(handler);
}

void fxOnKey(int key, FxKeyAction handler)
{
    // The table is fixed; a binding beyond it is dropped rather than written past its end.
    if (fxState.keyCount < 0 || fxState.keyCount >= FX_MAX_KEY_BINDINGS)
        return;
    fxState.keyBindings[fxState.keyCount] = KeyBinding{key, handler};
    ++fxState.keyCount;
}

void fxRun(WtDisplayHandler handler)
{
    wtOnDisplay(handler);
    wtRun();
}

BOOL fxSwapBuffers(void)
{
    return wtSwapBuffers();
}

void fxDefaultReshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, static_cast<double>(width), 0, static_cast<double>(height), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// No mouse bindings exist: the mouse never asks for a redraw.
int fxDispatchMouseUp(int, int, int)
{
    return 0;
}

int fxDispatchMouseDown(int, int, int)
{
    return 0;
}

int fxDispatchMouseMove(int, int, int)
{
    return 0;
}

int fxDispatchKey(int key, int)
{
    int result = 0;
    // The count is read afresh each step: a binding may add bindings.
    for (int i = 0; i < fxState.keyCount; ++i) {
        if (fxState.keyBindings[i].key == key) {
            fxState.keyBindings[i].handler();
            result = 1;
        }
    }
    return result;
}

void fxQuit(void)
{
    wtQuit();
}
