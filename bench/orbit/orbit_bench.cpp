// Frame rate of orbitview's frame work through the toolkit against the same
// GL work on a window made straight on Xlib and GLX, both on one X server in
// one run, in alternating rounds; then resident memory over many frames
// through the toolkit.
//
//   orbit_bench [seconds per round (1)] [rounds (8)] [memory frames (20000)]
#include "facade/facade.h"
#include "toolkit/internal.h"
#include "scene/scene.h"

#include <glxref.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const int width = 512, height = 384;

struct BenchState {
    Clock::time_point end;
    long frames = 0;
    long frameLimit = 0; // 0: run until `end`
    long rssSampleFrame = 0;
    long rssAtSample = 0;
};

BenchState s_bench;

// Resident memory in kB, from the kernel's process status.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The toolkit's idle handler: one scene frame, then the round's end check.
void benchIdle()
{
    sceneIdle();
    ++s_bench.frames;
    if (s_bench.frames == s_bench.rssSampleFrame)
        s_bench.rssAtSample = residentKb();
    bool done = s_bench.frameLimit ? s_bench.frames >= s_bench.frameLimit : Clock::now() >= s_bench.end;
    if (done)
        PostQuitMessage(0); // ends wtRun; the window stays for the next round
}

// Frames per second through the toolkit's event loop for `seconds`.
double toolkitRound(double seconds)
{
    wglMakeCurrent(wtState.dc, wtState.glContext);
    s_bench.frames = 0;
    s_bench.frameLimit = 0;
    Clock::time_point start = Clock::now();
    s_bench.end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    fxOnIdle(benchIdle);
    wtRun();
    glFinish();
    return s_bench.frames / std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- The reference: the scene's GL work issued directly ----

struct RefState {
    GLuint lists[3] = {}; // spheres of radius 1.0, 0.6 (single) and 0.5
    float angleZ = 0, angleY = 0, angleX = 0;
};

RefState s_ref;

const GLfloat refDiffuse[3][4] = {{1, 0, 0, 1}, {0, 0.3f, 0, 1}, {0, 0, 1, 1}};
const GLfloat refPosition[3][4] = {{1, 1, 1, 0}, {0, 0, 1, 0}, {-1, -1, -1, 0}};

void refRecordSpheres()
{
    const double radii[3] = {1.0, 0.6f, 0.5};
    GLuint base = glGenLists(3);
    for (int i = 0; i < 3; ++i) {
        s_ref.lists[i] = base + i;
        glNewList(base + i, GL_COMPILE);
        GLUquadric *q = gluNewQuadric();
        gluQuadricDrawStyle(q, GLU_FILL);
        gluQuadricNormals(q, GLU_SMOOTH);
        gluSphere(q, radii[i], 16, 16);
        gluDeleteQuadric(q);
        glEndList();
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(22.5, static_cast<double>(width) / height, 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void refFrame()
{
    auto step = [](float a, double s) {
        double sum = a + s;
        return static_cast<float>(sum >= 360.0 ? sum - 360.0 : sum);
    };
    s_ref.angleZ = step(s_ref.angleZ, 2.0);
    s_ref.angleY = step(s_ref.angleY, 3.0);
    s_ref.angleX = step(s_ref.angleX, 1.0);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < 3; ++i) {
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, refDiffuse[i]);
        glLightfv(GL_LIGHT0 + i, GL_POSITION, refPosition[i]);
    }
    const float angles[3] = {s_ref.angleZ, s_ref.angleY, s_ref.angleX};
    const GLfloat axes[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    double r = 3.0f;
    for (int ring = 0; ring < 3; ++ring) {
        glPushMatrix();
        glTranslatef(0, 0, -20.0f);
        glRotatef(angles[ring], axes[ring][0], axes[ring][1], axes[ring][2]);
        double theta = 0.0f;
        do {
            glPushMatrix();
            glTranslatef(static_cast<GLfloat>(r * std::cos(theta)), static_cast<GLfloat>(r * std::sin(theta)), 0);
            glCallList(s_ref.lists[ring]);
            glPopMatrix();
            theta += 0.628f;
        } while (theta < 6.28f);
        glPopMatrix();
        r -= 0.8;
    }
    glPushMatrix();
    glTranslatef(0, 0, -20.0f);
    glCallList(s_ref.lists[0]);
    glPopMatrix();
    glxRefSwap();
}

// Frames per second of the reference loop for `seconds`.
double referenceRound(double seconds)
{
    glxRefMakeCurrent();
    long frames = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        glxRefPump();
        refFrame();
        ++frames;
    }
    glFinish();
    return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 8;
    long memoryFrames = argc > 3 ? std::atol(argv[3]) : 20000;

    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    fxSetWindowRect(0, 0, width, height);
    if (!fxOpenWindow("Raza DO DODEVA"))
        return 1;
    fxOnReshape(sceneReshape);
    wtOnDisplay(sceneDisplay);
    if (!glxRefOpen(600, 0, width, height, 16)) {
        std::fprintf(stderr, "orbit_bench: no GLX reference window\n");
        return 1;
    }
    refRecordSpheres();

    // Warm-up: first recordings, caches, the server's first paints.
    toolkitRound(seconds / 4);
    referenceRound(seconds / 4);

    double toolkitSum = 0, referenceSum = 0;
    for (int i = 0; i < rounds; ++i) {
        double t = toolkitRound(seconds);
        double r = referenceRound(seconds);
        std::printf("round %d: toolkit %.1f fps, reference %.1f fps\n", i + 1, t, r);
        toolkitSum += t;
        referenceSum += r;
    }
    double ratio = toolkitSum / referenceSum;
    std::printf("frame rate ratio toolkit/reference: %.3f (target 0.95 or better: %s)\n", ratio,
                ratio >= 0.95 ? "met" : "NOT met");
    glxRefClose();

    // Memory: many frames through the toolkit, sampled after a warm-up.
    wglMakeCurrent(wtState.dc, wtState.glContext);
    long before = residentKb();
    s_bench.frames = 0;
    s_bench.frameLimit = memoryFrames;
    s_bench.rssSampleFrame = memoryFrames / 10;
    fxOnIdle(benchIdle);
    Clock::time_point start = Clock::now();
    wtRun();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    long after = residentKb();
    std::printf("resident memory over %ld frames (%.1f s): %ld kB at start, %ld kB at frame %ld, %ld kB at the end "
                "(growth after warm-up %+ld kB)\n",
                s_bench.frames, elapsed, before, s_bench.rssAtSample, s_bench.rssSampleFrame, after,
                after - s_bench.rssAtSample);
    wtDestroyWindow(wtState.window);
    return 0;
}
