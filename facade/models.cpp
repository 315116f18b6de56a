// The model cache: one display list per distinct model, keyed by kind and an
// exactly compared parameter vector, recorded on first use and replayed after.
#include "facade/internal.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <new>

unsigned int fxFindModel(int kind, const double *params, int count)
{
    for (ModelEntry *entry = fxState.models.heads[kind]; entry; entry = entry->next) {
        int i = 0;
        while (i < count && entry->params[i] == params[i]) // exact: no tolerance
            ++i;
        if (i == count)
            return entry->list;
    }
    return 0;
}

unsigned int fxAddModel(int kind, double *params, int count)
{
    ModelEntry *entry = new (std::nothrow) ModelEntry;
    if (!entry)
        return 0;
    GLuint list = glGenLists(1);
    if (list == 0) { // 0 also means "no match" to fxFindModel: never cache it
        delete entry;
        return 0;
    }
    entry->list = list;
    entry->count = count;
    entry->params = params;
    entry->next = fxState.models.heads[kind];
    fxState.models.heads[kind] = entry;
    return list;
}

namespace {

// Draws a sphere with the cache's tessellation; records into an open list too.
// False when nothing could be drawn (no quadric).
bool fxDrawSphere(double radius)
{
    GLUquadric *quadric = gluNewQuadric();
    if (!quadric)
        return false;
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluSphere(quadric, radius, 16, 16);
    gluDeleteQuadric(quadric); // it serves this one recording only
    return true;
}

// Takes the newest model of `kind` out of the cache again, with its list:
// its recording failed, and an empty list would stand for it from then on.
void fxDropNewestModel(int kind)
{
    ModelEntry *entry = fxState.models.heads[kind];
    if (!entry)
        return;
    fxState.models.heads[kind] = entry->next;
    glDeleteLists(entry->list, 1);
    std::free(entry->params);
    delete entry;
}

} // namespace

void fxSolidSphere(double radius)
{
    double *params = static_cast<double *>(std::malloc(sizeof(double)));
    if (!params) { // no memory to key the cache: draw without it
        fxDrawSphere(radius);
        return;
    }
    params[0] = radius;

    GLuint list = fxFindModel(MODEL_SOLID_SPHERE, params, 1);
    if (list) {
        glCallList(list);
        std::free(params);
        return;
    }

    list = fxAddModel(MODEL_SOLID_SPHERE, params, 1);
    if (!list) {
        std::free(params);
        fxDrawSphere(radius);
        return;
    }
    glNewList(list, GL_COMPILE_AND_EXECUTE); // this first call draws as well
    bool recorded = fxDrawSphere(radius);
    glEndList();
    if (!recorded) // the next call records again
        fxDropNewestModel(MODEL_SOLID_SPHERE);
}
