// The facade's state and its internal operations, shared by its sources and tests.
#ifndef FX_INTERNAL_H
#define FX_INTERNAL_H

#include "facade/facade.h"

constexpr int FX_MAX_KEY_BINDINGS = 200;
constexpr int FX_MODEL_KINDS = 25;
constexpr int MODEL_SOLID_SPHERE = 10;

struct KeyBinding {
    int key;
    FxKeyAction handler;
};

// One recorded model: a display list identified by its kind and parameters.
struct ModelEntry {
    unsigned int list;
    ModelEntry *next; // the next older entry of the same kind
    int count;
    double *params; // owned by the entry
};

struct ModelCache {
    ModelEntry *heads[FX_MODEL_KINDS]; // newest entry of each kind
};

struct FxState {
    DisplayMode modeCopy = 0; // the facade's own copy of the display mode
    KeyBinding keyBindings[FX_MAX_KEY_BINDINGS] = {};
    int keyCount = 0;
    ModelCache models = {};
};

extern FxState fxState;

// Default handlers installed by fxOpenWindow.
void fxDefaultReshape(int width, int height);
int fxDispatchMouseUp(int x, int y, int button);
int fxDispatchMouseDown(int x, int y, int button);
int fxDispatchMouseMove(int x, int y, int buttons);
int fxDispatchKey(int key, int modifiers);
// The Escape binding: destroys the window and ends the process with exit code 0.
[[noreturn]] void fxQuit(void);

// Display-list name of the model with these exact parameters, 0 when none.
unsigned int fxFindModel(int kind, const double *params, int count);
// Links a new entry that takes over params; its new list name, or 0 (params
// not taken) when no entry or list name could be had.
unsigned int fxAddModel(int kind, double *params, int count);

#endif
