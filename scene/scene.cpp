// The scene's projection, lights, rings and animation step.
#include "scene/scene.h"

#include "facade/facade.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

SceneState sceneState;

namespace {

const float sceneDepth = -20.0f;
const float sceneOuterRadius = 3.0f;
const double sceneRadiusStep = 0.8;
const float sceneAngleStep = 0.628f; // single precision: ten steps reach the bound exactly
const float sceneAngleBound = 6.28f;

struct SceneLight {
    GLfloat diffuse[4];
    GLfloat position[4]; // w = 0: a direction, fixed relative to the viewer
};

const SceneLight sceneLights[3] = {
    {{1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}},
    {{0.0f, 0.3f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
    {{0.0f, 0.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f, 0.0f}},
};

struct SceneRing {
    double sphereRadius;
    float SceneState::*angle;
    GLfloat axis[3];
};

// The middle ring's sphere radius is the single-precision 0.6 widened, so it is
// a different model from a double 0.6.
const SceneRing sceneRings[3] = {
    {1.0, &SceneState::angleZ, {0, 0, 1}},
    {0.6f, &SceneState::angleY, {0, 1, 0}},
    {0.5, &SceneState::angleX, {1, 0, 0}},
};

// Advances one angle, formed in double and stored back in single precision.
float sceneAdvance(float angle, double step)
{
    double sum = angle + step;
    if (sum >= 360.0)
        sum -= 360.0;
    return static_cast<float>(sum);
}

// Draws one ring of spheres at radius r in the current, already turned frame.
void sceneDrawRing(double r, double sphereRadius)
{
    double theta = 0.0f;
    do {
        glPushMatrix();
        glTranslatef(static_cast<GLfloat>(r * std::cos(theta)), static_cast<GLfloat>(r * std::sin(theta)), 0);
        fxSolidSphere(sphereRadius);
        glPopMatrix();
        theta += sceneAngleStep;
    } while (theta < sceneAngleBound);
}

} // namespace

void sceneReshape(int width, int height)
{
    glViewport(0, 0, width, height);
    // Minimised (0 by 0, or one side 0): there is no aspect ratio, and GL must
    // not get an infinite or NaN one; keep the projection until a real size comes.
    if (width <= 0 || height <= 0)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(22.5, static_cast<double>(width) / static_cast<double>(height), 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
}

void sceneDisplay(void)
{
    // All state is set afresh every frame; nothing is set once at start-up.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (int i = 0; i < 3; ++i) {
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, sceneLights[i].diffuse);
        glLightfv(GL_LIGHT0 + i, GL_POSITION, sceneLights[i].position);
    }

    double r = sceneOuterRadius;
    for (const SceneRing &ring : sceneRings) {
        glPushMatrix();
        glTranslatef(0, 0, sceneDepth);
        glRotatef(sceneState.*ring.angle, ring.axis[0], ring.axis[1], ring.axis[2]);
        sceneDrawRing(r, ring.sphereRadius);
        glPopMatrix();
        r -= sceneRadiusStep;
    }

    glPushMatrix();
    glTranslatef(0, 0, sceneDepth);
    fxSolidSphere(1.0);
    glPopMatrix();

    fxSwapBuffers();
}

void sceneIdle(void)
{
    sceneState.angleZ = sceneAdvance(sceneState.angleZ, 2.0);
    sceneState.angleY = sceneAdvance(sceneState.angleY, 3.0);
    sceneState.angleX = sceneAdvance(sceneState.angleX, 1.0);
    sceneDisplay();
}
