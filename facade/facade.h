// The toolkit facade: the small layer an application is written against. It
// forwards configuration and handlers to the window toolkit, opens the window
// with a single-buffer fallback, installs default handlers with a key-binding
// table (Escape ends the program), and draws solid spheres through a cache of
// display lists.
#ifndef FX_FACADE_H
#define FX_FACADE_H

#include "toolkit/toolkit.h"

typedef void (*FxKeyAction)(void);

void fxSetDisplayMode(DisplayMode mode);
void fxSetWindowRect(int x, int y, int width, int height);
// 1 when the window is open (with its default handlers and GL state), else 0.
int fxOpenWindow(const char *title);
void fxOnReshape(WtReshapeHandler handler);
void fxOnIdle(WtIdleHandler handler);
void fxOnKey(int key, FxKeyAction handler);
void fxRun(WtDisplayHandler handler);
BOOL fxSwapBuffers(void);
void fxSolidSphere(double radius);

#endif
