// orbitview: opens its window and animates the orbit scene until Escape or
// the window's close ends it.
#include "facade/facade.h"
#include "scene/scene.h"

int main(int, char **)
{
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    fxSetWindowRect(0, 0, 512, 384);
    // No window: the toolkit has already shown why. Without a window there is
    // no current GL context, so nothing may draw; end at once with code 1 so
    // that the failure is not reported as success.
    if (!fxOpenWindow("Raza DO DODEVA"))
        return 1;
    fxOnReshape(sceneReshape);
    fxOnIdle(sceneIdle);
    fxRun(sceneDisplay);
    return 0;
}
